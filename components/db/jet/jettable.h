#pragma once

// Reading a table's rows: all of them in file order, or one by where it lies, and the
// catalog (MSysObjects) read as an ordinary table to find user tables by name.

#include "db/jet/jettabledef.h"
#include "db/jet/jetusagemap.h"
#include "db/jet/jetvalue.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace db::jet {

// One open file and what reading it takes; shared by the tables and cursors made from it.
struct Database
{
    Database(const QString &path, platform::ReadOnlyFile opened, const QByteArray &page0, const Header &header,
             std::shared_ptr<const PageCipher> cipher = nullptr)
        : file(path, std::move(opened), page0, header, std::move(cipher))
        , text(file)
    {}

    JetFile file;
    TextDecoder text;
};

// A table ready to read: its definition and the map of its pages.
struct TableSource
{
    TableSource(JetFile &file, TableDef definition)
        : def(std::move(definition))
        , pages(file, def.usageMap)
    {}

    TableDef def;
    UsageMap pages;
};

// The live rows of a table in the order they lie in the file: its pages in ascending
// order, each page's rows in slot order. Holds one page at a time.
class TableWalk
{
public:
    TableWalk(JetFile &file, const TableSource &table)
        : m_file(&file)
        , m_table(&table)
        , m_pages(table.pages.pages())
    {}

    // The next live row and its key; false after the last. Throws Corrupt.
    bool next(std::int64_t &key, RowBytes &row);

private:
    JetFile *m_file;
    const TableSource *m_table;
    UsageMap::Cursor m_pages;
    PagePtr m_page;
    int m_rows = 0;
    int m_next = 0;
};

// The live row the key names, if it is one of this table's. Throws Corrupt when the row is
// there but cannot be read.
std::optional<RowBytes> rowAt(JetFile &file, const TableSource &table, std::int64_t key);

struct CatalogEntry
{
    QString name;
    std::uint32_t page = 0; // its definition page
};

// The user tables the catalog lists. Throws Corrupt.
QList<CatalogEntry> readUserTables(Database &db);

} // namespace db::jet
