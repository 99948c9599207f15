#include "db/jet/jettabledef.h"

#include "db/jet/jetmdb.h"
#include "db/store.h"

#include <cstring>
#include <memory>

namespace db::jet {

namespace {

struct TableDefFree
{
    void operator()(MdbTableDef *table) const { mdb_free_tabledef(table); }
};

// Offsets in a table definition page; Jet 3 packs the same fields tighter.
struct DefLayout
{
    int rowCount, varColumns, columns, realIndexes, usageMap, freeMap;
};
constexpr DefLayout Jet4Def{16, 43, 45, 51, 55, 59};
constexpr DefLayout Jet3Def{12, 23, 25, 31, 35, 39};

// Access allows 255 columns and 32 indexes a table; anything far beyond is no definition.
constexpr int MaxColumns = 256;
constexpr std::uint32_t MaxRealIndexes = 256;

} // namespace

TableDef readTableDef(JetFile &file, std::uint32_t pageNumber, const QString &name)
{
    const auto bad = [&](const QString &why) {
        corrupt(QStringLiteral("описание таблицы «%1» (страница %2) испорчено: %3").arg(name).arg(pageNumber).arg(why));
    };
    if (pageNumber == 0)
        bad(QStringLiteral("указывает на заголовок файла"));
    const PagePtr page = file.page(pageNumber);
    if (page->type() != TableDefinitionPage)
        bad(QStringLiteral("это не страница описания таблицы"));

    const DefLayout &at = file.jet3() ? Jet3Def : Jet4Def;
    const unsigned char *p = page->data();
    TableDef def;
    def.name = name;
    def.page = pageNumber;
    def.rowCount = le32(p + at.rowCount);
    const int varColumns = le16(p + at.varColumns);
    const int columns = le16(p + at.columns);
    const std::uint32_t realIndexes = le32(p + at.realIndexes);
    def.usageMap = le32(p + at.usageMap);
    const std::uint32_t freeMap = le32(p + at.freeMap);
    def.hasVarColumns = varColumns > 0;

    if (columns > MaxColumns || varColumns > columns)
        bad(QStringLiteral("столбцов %1, из них переменной длины %2").arg(columns).arg(varColumns));
    if (realIndexes > MaxRealIndexes)
        bad(QStringLiteral("индексов %1").arg(realIndexes));
    // libmdb copies both maps; a pointer out of the file must stop here, not inside it.
    for (std::uint32_t map : {def.usageMap, freeMap}) {
        const std::uint32_t mapPage = rowPointer(map).page;
        if (mapPage == 0 || mapPage >= file.pageCount())
            bad(QStringLiteral("карта страниц за пределами файла"));
    }

    // libmdb reads the column entries and names, following the definition onto its
    // continuation pages. The catalog entry is ours and carries no properties, so libmdb's
    // property parser never runs.
    MdbCatalogEntry entry;
    std::memset(&entry, 0, sizeof entry);
    entry.mdb = file.mdb().handle;
    entry.object_type = MDB_TABLE;
    entry.table_pg = pageNumber;
    std::unique_ptr<MdbTableDef, TableDefFree> table;
    GPtrArray *mdbColumns = nullptr;
    {
        QuietStderr quiet;
        table.reset(mdb_read_table(&entry));
        if (table)
            mdbColumns = mdb_read_columns(table.get());
    }
    if (!table || !mdbColumns || mdbColumns->len != guint(columns))
        bad(QStringLiteral("столбцы не читаются"));

    for (guint i = 0; i < mdbColumns->len; ++i) {
        const auto *c = static_cast<const MdbColumn *>(g_ptr_array_index(mdbColumns, i));
        ColumnDef col;
        col.name = QString::fromUtf8(c->name, int(strnlen(c->name, sizeof c->name)));
        col.type = c->col_type;
        col.number = c->col_num;
        col.varIndex = int(c->var_col_num);
        col.fixedOffset = c->fixed_offset;
        col.size = c->col_size;
        col.fixed = c->is_fixed;
        if (col.varIndex >= MaxColumns)
            bad(QStringLiteral("столбец «%1» ссылается на несуществующее смещение").arg(col.name));
        def.columns.append(col);
    }
    return def;
}

int columnIndex(const TableDef &table, const QString &name)
{
    return indexOfName(table.columns, name, [](const ColumnDef &column) { return column.name; });
}

} // namespace db::jet
