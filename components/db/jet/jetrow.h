#pragma once

// Rows on data pages: the offset table at the top of a page, the row layout of Jet 4
// (and Jet 3, with its jump table), rows moved to another page when they grew. Every
// offset read from the file is checked against the row and the page before it is used.

#include "db/jet/jetfile.h"

#include <QString>
#include <QVarLengthArray>

#include <cstdint>
#include <optional>

namespace db::jet {

// Where a row lies, as Jet's own row pointers (and this driver's row keys) say it:
// page << 8 | row.
struct RowPointer
{
    std::uint32_t page = 0;
    int row = 0;
};

inline RowPointer rowPointer(std::uint64_t pointer)
{
    return {std::uint32_t(pointer >> 8), int(pointer & 0xFF)};
}

inline std::int64_t rowKey(std::uint32_t page, int row)
{
    return (std::int64_t(page) << 8) | row;
}

// A column as the table definition lays it out in each row.
struct ColumnDef
{
    QString name;
    int type = 0;        // MDB_TEXT, MDB_MEMO, ...
    int number = 0;      // its bit in a row's null mask
    int varIndex = 0;    // its entry in a row's variable-offset table
    int fixedOffset = 0; // where its value lies in a row's fixed-width area
    int size = 0;        // bytes, for fixed-width values
    bool fixed = false;
    bool memo = false;       // its values are long values: a memo header, the data elsewhere
    bool calculated = false; // its values lie inside the wrapper calculated columns use
};

// Whether the page is a data page of the table defined at ownerPage.
bool isDataPageOf(const Page &page, std::uint32_t ownerPage);

// The number of row slots on a data page. Throws Corrupt when the offset table cannot fit.
int rowsOnPage(const JetFile &file, const Page &page);

struct RowBytes
{
    PagePtr page;
    int start = 0; // first byte of the row in the page
    int end = 0;   // one past its last byte
};

// Where the live row in slot `row` (below rowsOnPage) keeps its data: in place, or on the
// page its moved-row pointer leads to, which must belong to the same table. std::nullopt
// for a deleted slot and for the far half of a moved row, which a scan meets on its own
// page and must not count twice. Throws Corrupt on bounds or pointers that make no sense.
std::optional<RowBytes> locateRow(JetFile &file, std::uint32_t ownerPage, const PagePtr &page, int row);
// The same into found, whose page is replaced only where the row lies on another; false where
// the other gives std::nullopt (found then as it was).
bool locateRow(JetFile &file, std::uint32_t ownerPage, const PagePtr &page, int row, RowBytes &found);

struct Field
{
    bool null = true;
    int start = 0; // in the row's page
    int length = 0;
};

// The values of one row, found through its null mask and offset tables.
class RowView
{
public:
    // Throws Corrupt when the row's trailer does not fit inside the row. The view keeps no
    // reference to the row's page, which must outlive it: a scan makes a view of every row, and
    // every count of a reference shows at that pace.
    RowView(const RowBytes &row, bool jet3, bool hasVarColumns);

    const Page &page() const { return *m_page; }
    // Throws Corrupt when the column's value would lie outside the row's data.
    Field field(const ColumnDef &column) const;

private:
    const Page *m_page;
    int m_start = 0;                       // the row's first byte in the page
    int m_countSize = 2;                   // bytes of the column count that opens the row
    int m_columns = 0;                     // columns the row was written with
    int m_maskStart = 0;                   // the null mask, one bit per column, ends the row
    int m_dataEnd = 0;                     // values end here; the offset tables follow
    QVarLengthArray<int, 32> m_varOffsets; // from the row's start; one more than the values
};

} // namespace db::jet
