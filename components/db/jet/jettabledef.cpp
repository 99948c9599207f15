#include "db/jet/jettabledef.h"

#include "db/jet/jetmdb.h"
#include "db/jet/jetvalue.h"
#include "db/store.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

namespace db::jet {

namespace {

struct TableDefFree
{
    void operator()(MdbTableDef *table) const { mdb_free_tabledef(table); }
};

// Offsets in a table definition; Jet 3 packs the same fields tighter. After the fixed header
// come an entry per real index, an entry per column, then the column names, each after its
// length in bytes.
struct DefLayout
{
    int varColumns, columns, realIndexes, usageMap, freeMap;
    int columnsStart, indexEntry, columnEntry, columnNumber, nameLength;
};
constexpr DefLayout Jet4Def{43, 45, 51, 55, 59, 63, 12, 25, 5, 2};
constexpr DefLayout Jet3Def{23, 25, 31, 35, 39, 43, 8, 18, 1, 1};

// A definition page opens with its type, a byte, 2 bytes of free space and the next page of
// the definition; a continuation page adds what follows its 8-byte header.
constexpr int DefPageHeader = 8;
constexpr int NextDefPage = 4;
// A column entry's second byte of flags (Jet 4 and later); these bits mark a calculated
// column (Access 2010 and later), whose values lie inside a wrapper.
constexpr int ExtraFlags = 16;
constexpr int CalculatedFlags = 0xC0;

// Access allows 255 columns and 32 indexes a table; anything far beyond is no definition.
constexpr int MaxColumns = 256;
constexpr std::uint32_t MaxRealIndexes = 256;
// Access allows 64 characters in a column name: 128 bytes of UTF-16, or 2 more with the
// compressed form's marker.
constexpr int MaxNameBytes = 130;
// 255 columns, their names and the indexes take a few pages; a longer chain is a loop.
constexpr int MaxDefPages = 64;

// Throws Corrupt naming the definition and what is wrong with it.
using Bad = std::function<void(const QString &)>;

struct DefBytes
{
    QByteArray bytes;
    const unsigned char *data() const { return reinterpret_cast<const unsigned char *>(bytes.constData()); }
};

// The whole definition, its pages joined. Throws Corrupt when the chain leaves the file,
// meets a page of another kind or does not end.
DefBytes definitionBytes(JetFile &file, const Page &first, const Bad &bad)
{
    DefBytes def;
    def.bytes.append(reinterpret_cast<const char *>(first.data()), first.size());
    std::uint32_t next = le32(first.data() + NextDefPage);
    for (int pages = 1; next != 0; ++pages) {
        if (pages == MaxDefPages)
            bad(QStringLiteral("цепочка его страниц не кончается"));
        if (next >= file.pageCount())
            bad(QStringLiteral("его продолжение за концом файла"));
        const PagePtr page = file.page(next);
        if (page->type() != TableDefinitionPage)
            bad(QStringLiteral("его продолжение на странице %1 другого вида").arg(next));
        def.bytes.append(reinterpret_cast<const char *>(page->data()) + DefPageHeader, page->size() - DefPageHeader);
        next = le32(page->data() + NextDefPage);
    }
    return def;
}

struct ColumnEntries
{
    QList<int> calculated;        // the numbers of the calculated columns
    std::map<int, QString> names; // by column number
};

// Checks that the column entries and names fit inside the definition, and returns which
// column numbers are calculated columns and each column's name. libmdb reads the same entries,
// but a name that runs past the definition leaves it an empty name, and the column would then
// seem missing; and its names are converted by the C library's locale, which not every system
// has for UTF-8: the names are decoded here as every other text of the file is.
ColumnEntries columnEntries(const JetFile &file, const DefBytes &def, const DefLayout &at, int columns,
                            std::uint32_t realIndexes, const Bad &bad)
{
    const bool jet3 = file.jet3();
    const TextDecoder decoder(file);
    const qsizetype size = def.bytes.size();
    const qsizetype entries = at.columnsStart + qsizetype(realIndexes) * at.indexEntry;
    qsizetype names = entries + qsizetype(columns) * at.columnEntry;
    if (names > size)
        bad(QStringLiteral("описания его столбцов не умещаются на его страницах"));
    ColumnEntries found;
    for (int i = 0; i < columns; ++i) {
        const unsigned char *entry = def.data() + entries + qsizetype(i) * at.columnEntry;
        if (!jet3 && (entry[ExtraFlags] & CalculatedFlags))
            found.calculated.append(entry[at.columnNumber]);
    }
    for (int i = 0; i < columns; ++i) {
        if (names + at.nameLength > size)
            bad(QStringLiteral("имена его столбцов не умещаются на его страницах"));
        const int length = at.nameLength == 1 ? def.data()[names] : le16(def.data() + names);
        if (length == 0 || length > MaxNameBytes || names + at.nameLength + length > size)
            bad(QStringLiteral("имя столбца %1 длиной %2 байт не умещается в нём").arg(i + 1).arg(length));
        const unsigned char *entry = def.data() + entries + qsizetype(i) * at.columnEntry;
        found.names[entry[at.columnNumber]] = decoder.decode(def.data() + names + at.nameLength, length);
        names += at.nameLength + length;
    }
    return found;
}

// The checks a definition's first page must pass before libmdb reads it: the kind of page, the
// counts of columns and indexes, and maps that lie inside the file.
struct DefHeader
{
    int columns = 0;
    std::uint32_t realIndexes = 0;
};

DefHeader checkedHeader(JetFile &file, const Page &page, const DefLayout &at, TableDef &def, const Bad &bad)
{
    if (page.type() != TableDefinitionPage)
        bad(QStringLiteral("это не страница описания таблицы"));
    const unsigned char *p = page.data();
    const int varColumns = le16(p + at.varColumns);
    DefHeader header{le16(p + at.columns), le32(p + at.realIndexes)};
    def.usageMap = le32(p + at.usageMap);
    const std::uint32_t freeMap = le32(p + at.freeMap);
    def.hasVarColumns = varColumns > 0;

    // The count of variable-length columns is a high-water mark: Access does not lower it when
    // such a column is deleted, so it may exceed the columns there are.
    if (header.columns > MaxColumns || varColumns > MaxColumns)
        bad(QStringLiteral("столбцов %1, из них переменной длины %2").arg(header.columns).arg(varColumns));
    if (header.realIndexes > MaxRealIndexes)
        bad(QStringLiteral("индексов %1").arg(header.realIndexes));
    // libmdb copies both maps; a pointer out of the file must stop here, not inside it.
    for (std::uint32_t map : {def.usageMap, freeMap}) {
        const std::uint32_t mapPage = rowPointer(map).page;
        if (mapPage == 0 || mapPage >= file.pageCount())
            bad(QStringLiteral("карта страниц за пределами файла"));
    }
    return header;
}

// The definition as libmdb reads it, with its column entries and names, following the
// definition onto its continuation pages. The catalog entry is ours and carries no properties,
// so libmdb's property parser never runs.
struct LibmdbTable
{
    std::unique_ptr<MdbTableDef, TableDefFree> table;
    GPtrArray *columns = nullptr; // owned by table
};

LibmdbTable libmdbColumns(JetFile &file, std::uint32_t pageNumber, int columns, const Bad &bad)
{
    MdbCatalogEntry entry;
    std::memset(&entry, 0, sizeof entry);
    entry.mdb = file.mdb().handle;
    entry.object_type = MDB_TABLE;
    entry.table_pg = pageNumber;
    LibmdbTable read;
    int readError = 0;
    {
        QuietStderr quiet;
        read.table.reset(mdb_read_table(&entry));
        if (read.table)
            read.columns = mdb_read_columns(read.table.get());
        readError = errno;
    }
    if (!read.table || !read.columns || read.columns->len != guint(columns)) {
        file.throwIfLibmdbReadFailed(readError);
        bad(QStringLiteral("столбцы не читаются"));
    }
    return read;
}

ColumnDef columnDef(const MdbColumn &c, const ColumnEntries &entries, const Bad &bad)
{
    ColumnDef col;
    const auto named = entries.names.find(c.col_num);
    if (named == entries.names.end())
        bad(QStringLiteral("столбец номер %1 не назван").arg(c.col_num));
    col.name = named->second;
    col.type = c.col_type;
    col.number = c.col_num;
    col.varIndex = int(c.var_col_num);
    col.fixedOffset = c.fixed_offset;
    col.size = c.col_size;
    col.fixed = c.is_fixed;
    col.calculated = entries.calculated.contains(col.number);
    // A calculated text column whose result is a memo is declared as text of no length;
    // its values are long values, as a memo's are.
    col.memo = col.type == MDB_MEMO || (col.calculated && col.type == MDB_TEXT && col.size == 0);
    if (col.varIndex >= MaxColumns)
        bad(QStringLiteral("столбец «%1» ссылается на несуществующее смещение").arg(col.name));
    return col;
}

} // namespace

TableDef readTableDef(JetFile &file, std::uint32_t pageNumber, const QString &name)
{
    const Bad bad = [&](const QString &why) {
        corrupt(QStringLiteral("описание таблицы «%1» (страница %2) испорчено: %3").arg(name).arg(pageNumber).arg(why));
    };
    if (pageNumber == 0)
        bad(QStringLiteral("указывает на заголовок файла"));
    const PagePtr page = file.page(pageNumber);
    const DefLayout &at = file.jet3() ? Jet3Def : Jet4Def;
    TableDef def;
    def.name = name;
    def.page = pageNumber;
    const DefHeader header = checkedHeader(file, *page, at, def, bad);
    const ColumnEntries entries =
        columnEntries(file, definitionBytes(file, *page, bad), at, header.columns, header.realIndexes, bad);
    const LibmdbTable read = libmdbColumns(file, pageNumber, header.columns, bad);
    for (guint i = 0; i < read.columns->len; ++i)
        def.columns.append(
            columnDef(*static_cast<const MdbColumn *>(g_ptr_array_index(read.columns, i)), entries, bad));
    return def;
}

int columnIndex(const TableDef &table, const QString &name)
{
    return indexOfName(table.columns, name, [](const ColumnDef &column) { return column.name; });
}

} // namespace db::jet
