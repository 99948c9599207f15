#pragma once

// The table level of the Jet 4 writer: column kinds as Jet numbers them, rows and memo
// values laid out on pages, table definition pages, and the header page.

#include "jetwriter.h"
#include "jetwriter_pages.h"

#include <cstdint>
#include <vector>

namespace jetwriter::detail {

enum JetType : std::uint8_t {
    kBoolean = 0x01,
    kInteger = 0x03,
    kLong = 0x04,
    kDouble = 0x07,
    kDateTime = 0x08,
    kText = 0x0A,
    kOle = 0x0B,
    kMemo = 0x0C,
    kLargeInt = 0x13,
    kExtendedDateTime = 0x14,
};

// The catalog needs kinds the public API leaves out (Integer, DateTime, OLE), so tables are
// described here by Jet's own type numbers.
struct ColumnSpec
{
    QString name;
    std::uint8_t type = kText;
    int textChars = 0; // Text only
    bool calculated = false;
};

struct TableLayout
{
    QString name;
    bool system = false;
    QList<ColumnSpec> columns;
    QList<QList<Cell>> rows;
    MemoStorage memoStorage = MemoStorage::Auto;
    bool compressText = false;
    int recordedRowsSkew = 0;
    int deletedVariableColumns = 0;
};

bool isLongValue(std::uint8_t type);

// Where a table's rows went, for its page maps: its data pages, and the memo pages of each
// Memo or OLE column in column order.
struct TablePages
{
    std::vector<std::uint32_t> data;
    std::vector<std::vector<std::uint32_t>> longValues;
};

TablePages layOutRows(PageFile &file, std::uint32_t definitionPage, const TableLayout &table);

// Row pointers of a pair of page maps: pages owned, pages with free space.
struct MapPointers
{
    std::uint32_t owned = 0;
    std::uint32_t free = 0;
};

// The table definition, one page long. longValues follows the order of TablePages::longValues.
QByteArray tableDefinition(const TableLayout &table, MapPointers maps, const std::vector<MapPointers> &longValues);

// The OLE date Jet keeps: days since 1899-12-30.
double oleDate(const QDateTime &when);

void writeHeader(Page &page, int version, double created, const QString &password);

} // namespace jetwriter::detail
