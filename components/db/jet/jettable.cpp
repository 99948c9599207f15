#include "db/jet/jettable.h"

#include "db/jet/jetmdb.h"

namespace db::jet {

namespace {

// The catalog's definition is always on page 2.
constexpr std::uint32_t CatalogPage = 2;
constexpr int TableObject = 1;
// Flags that mark system tables (MSys*) and hidden system objects.
constexpr std::uint32_t SystemFlags = 0x80000002;
// The low 24 bits of an object's Id are its definition page.
constexpr std::uint32_t IdPageMask = 0x00FFFFFF;

std::int64_t fixedInt(const RowView &view, const ColumnDef &column)
{
    const Field f = view.field(column);
    if (f.null)
        return 0;
    const unsigned char *p = view.page().data() + f.start;
    if (column.type == MDB_INT && f.length == 2)
        return std::int16_t(le16(p));
    if (column.type == MDB_LONGINT && f.length == 4)
        return std::int32_t(le32(p));
    corrupt(QStringLiteral("столбец «%1» каталога базы данных не целое число").arg(column.name));
}

} // namespace

bool TableWalk::next(std::int64_t &key, RowBytes &row)
{
    for (;;) {
        if (!m_page || m_next >= m_rows) {
            m_page.reset();
            const std::optional<std::uint32_t> number = m_pages.next();
            if (!number)
                return false;
            PagePtr page = m_file->page(*number);
            // A page the map lists must be a data page: anything else in its place is damage.
            if (page->type() != DataPage || le16(page->data() + 2) > page->size())
                corrupt(QStringLiteral("карта страниц таблицы называет страницу %1, но это не страница данных")
                            .arg(*number));
            // A data page of another table is a stale entry of the map, as Access leaves them:
            // its rows are not this table's.
            if (!isDataPageOf(*page, m_table->def.page))
                continue;
            m_rows = rowsOnPage(*m_file, *page);
            m_next = 0;
            m_page = std::move(page);
            continue;
        }
        const int slot = m_next++;
        if (locateRow(*m_file, m_table->def.page, m_page, slot, row)) {
            key = rowKey(m_page->number, slot);
            return true;
        }
    }
}

std::optional<RowBytes> rowAt(JetFile &file, const TableSource &table, std::int64_t key)
{
    if (key < 0 || key > 0xFFFFFFFFLL)
        return std::nullopt;
    const RowPointer at = rowPointer(std::uint64_t(key));
    if (at.page == 0 || at.page >= file.pageCount() || !table.pages.contains(at.page))
        return std::nullopt;
    PagePtr page = file.page(at.page);
    if (!isDataPageOf(*page, table.def.page) || at.row >= rowsOnPage(file, *page))
        return std::nullopt;
    return locateRow(file, table.def.page, page, at.row);
}

QList<CatalogEntry> readUserTables(Database &db)
{
    const TableSource catalog(db.file, readTableDef(db.file, CatalogPage, QStringLiteral("MSysObjects")));
    const int id = columnIndex(catalog.def, QStringLiteral("Id"));
    const int name = columnIndex(catalog.def, QStringLiteral("Name"));
    const int type = columnIndex(catalog.def, QStringLiteral("Type"));
    const int flags = columnIndex(catalog.def, QStringLiteral("Flags"));
    if (id < 0 || name < 0 || type < 0 || flags < 0 || catalog.def.columns[name].type != MDB_TEXT)
        corrupt(QStringLiteral("каталог базы данных (MSysObjects) без нужных столбцов"));
    const ColumnDef &idColumn = catalog.def.columns[id];
    const ColumnDef &nameColumn = catalog.def.columns[name];
    const ColumnDef &typeColumn = catalog.def.columns[type];
    const ColumnDef &flagsColumn = catalog.def.columns[flags];

    // The catalog's own recorded count of objects is often stale and is not looked at: its
    // rows are those its pages hold, read with every check a table's rows get.
    QList<CatalogEntry> tables;
    TableWalk walk(db.file, catalog);
    std::int64_t key = 0;
    RowBytes bytes;
    while (walk.next(key, bytes)) {
        const RowView row(bytes, db.file.jet3(), catalog.def.hasVarColumns);
        if (fixedInt(row, typeColumn) != TableObject)
            continue;
        if (std::uint32_t(fixedInt(row, flagsColumn)) & SystemFlags)
            continue;
        const Field nameField = row.field(nameColumn);
        if (nameField.null)
            continue;
        CatalogEntry entry;
        entry.name = db.text.decode(row.page().data() + nameField.start, nameField.length);
        entry.page = std::uint32_t(fixedInt(row, idColumn)) & IdPageMask;
        tables.append(entry);
    }
    return tables;
}

} // namespace db::jet
