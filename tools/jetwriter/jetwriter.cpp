// The file as a whole: page 0 (header), page 1 (page maps), page 2 (the catalog's
// definition), one definition page per table, then data, memo and map pages as they fill.

#include "jetwriter.h"

#include "jetwriter_tables.h"

#include <QSaveFile>
#include <QSet>

#include <cstring>
#include <optional>
#include <stdexcept>

namespace jetwriter {

namespace {

using namespace detail;

constexpr std::uint32_t kCatalogPage = 2; // readers look for MSysObjects here
constexpr std::uint32_t kMapsPage = 1;    // row 0: the database's own map of free pages
constexpr int kMaxNameChars = 64;
constexpr const char *kTablesId = "251658241";      // 0x0F000001, the "Tables" container
constexpr const char *kTopId = "251658240";         // 0x0F000000
constexpr const char *kSystemFlags = "-2147483648"; // 0x80000000
constexpr double kFixedCreationDate = 45292.5;      // 2024-01-01 12:00

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

// Jet's compressed form: after FF FE, runs of one-byte characters (high byte 0) and of
// two-byte ones, each switch marked by a 00 byte. A character whose low byte is 0 would
// read as a switch, so such a text has no compressed form.
std::optional<QByteArray> compressed(const QString &text)
{
    QByteArray out("\xFF\xFE", 2);
    bool oneByte = true;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u & 0xFF) == 0)
            return std::nullopt;
        const bool fits = u < 0x100;
        // The marker goes before the first character of the new run. "aж" (U+0061, U+0436) becomes
        // FF FE 61 00 36 04: one byte for the first letter, the switch, then low and high byte of
        // the second.
        if (fits != oneByte) {
            out.append('\0');
            oneByte = fits;
        }
        out.append(char(u & 0xFF));
        if (!oneByte)
            out.append(char(u >> 8));
    }
    return out;
}

std::uint8_t jetType(ColumnType type)
{
    switch (type) {
    case ColumnType::Text: return kText;
    case ColumnType::Memo: return kMemo;
    case ColumnType::Long: return kLong;
    case ColumnType::Double: return kDouble;
    case ColumnType::Boolean: return kBoolean;
    case ColumnType::LargeInt: return kLargeInt;
    case ColumnType::ExtendedDateTime: return kExtendedDateTime;
    }
    return kText;
}

// The size counts UTF-16 units, so a character outside the Basic Multilingual Plane takes two of
// the 64.
void checkName(const QString &name, const QString &what)
{
    if (name.isEmpty() || name.size() > kMaxNameChars)
        fail(what + " \"" + name + "\": a name has 1 to 64 characters");
}

TableLayout userSpec(const Table &table)
{
    checkName(table.name, "table");
    if (table.columns.isEmpty())
        fail("table \"" + table.name + "\" has no columns");
    // The values are matched to the fields by position, so their order matters. The columns start
    // empty and are filled below, once each has passed its checks.
    TableLayout layout{table.name,
                       false,
                       {},
                       table.rows,
                       table.memoStorage,
                       table.compressText,
                       table.recordedRowsSkew,
                       table.deletedVariableColumns};
    QSet<QString> seen;
    for (const Column &column : table.columns) {
        checkName(column.name, "column");
        // Case folding makes "Name" and "NAME" the same column.
        if (seen.contains(column.name.toCaseFolded()))
            fail("table \"" + table.name + "\" has two columns named \"" + column.name + "\"");
        seen.insert(column.name.toCaseFolded());
        if (column.type == ColumnType::Text && (column.textChars < 1 || column.textChars > 255))
            fail("column \"" + column.name + "\": a Text column holds 1 to 255 characters");
        if (column.calculated && column.type != ColumnType::Text && column.type != ColumnType::Memo)
            fail("column \"" + column.name + "\": only Text and Memo columns are written as calculated");
        layout.columns.append({column.name, jetType(column.type),
                               column.type == ColumnType::Text ? column.textChars : 0, column.calculated});
    }
    return layout;
}

// MSysObjects as Access lays it out, less the columns no reader needs. Readers bind Id,
// Name, Type, Flags and LvProp by name; ParentId ties a table to the "Tables" container.
TableLayout catalogSpec(const QList<Table> &tables, const std::vector<std::uint32_t> &definitionPages,
                        const Options &options, double created)
{
    TableLayout layout;
    layout.name = "MSysObjects";
    layout.system = true;
    layout.recordedRowsSkew = options.catalogRowsSkew;
    layout.columns = {{"Id", kLong},
                      {"ParentId", kLong},
                      {"Name", kText, 255},
                      {"Type", kInteger},
                      {"DateCreate", kDateTime},
                      {"DateUpdate", kDateTime},
                      {"Flags", kLong},
                      {"Database", kMemo},
                      {"Connect", kMemo},
                      {"ForeignName", kText, 255},
                      {"LvProp", kOle}};
    // Cells are passed as text, and 17 significant digits are enough for a double to be read back
    // unchanged.
    const QString date = QString::number(created, 'g', 17);
    // The eleven cells must follow the order of the columns above; the last four, Database to
    // LvProp, are null in each row.
    auto row = [&](const QString &id, const QString &parent, const QString &name, const char *type, const char *flags) {
        layout.rows.append({id, parent, name, QString(type), date, date, QString(flags), std::nullopt, std::nullopt,
                            std::nullopt, std::nullopt});
    };
    row(kTablesId, kTopId, "Tables", "3", kSystemFlags);
    row("251658242", kTopId, "Databases", "3", kSystemFlags);
    // The catalog lists itself as a table too. A table's Id is the number of its definition page,
    // which is how a reader gets from a name to the table.
    row(QString::number(kCatalogPage), kTablesId, layout.name, "1", kSystemFlags);
    for (qsizetype i = 0; i < tables.size(); ++i)
        row(QString::number(definitionPages[size_t(i)]), kTablesId, tables[i].name, "1", "0");
    return layout;
}

} // namespace

// Compression is used only when it saves bytes: "ab" takes 4 bytes either way and stays plain,
// while "abc" shrinks from 6 to 5.
QByteArray encodeText(const QString &text, bool compress)
{
    QByteArray plain;
    plain.reserve(text.size() * 2);
    for (QChar c : text)
        append16(plain, c.unicode());
    // Stored plain, such a text would begin with the bytes FF FE and be taken for a compressed
    // one. It is therefore compressed even when that is longer or compress is false, and refused
    // when it has no compressed form.
    const bool marked = text.startsWith(QChar(0xFEFF));
    if (compress || marked) {
        const std::optional<QByteArray> packed = compressed(text);
        if (packed && (marked || packed->size() < plain.size()))
            return *packed;
        if (marked)
            fail("a text that begins with U+FEFF and has a character ending in a 00 byte cannot be stored");
    }
    return plain;
}

// Builds all pages in memory and saves them at the end. The order follows from what each part
// refers to: the catalog's rows need the definition page numbers, the maps need the pages the rows
// took, and the definitions need the places of the maps.
void write(const QString &path, const QList<Table> &tables, const Options &options)
{
    std::vector<TableLayout> layouts;
    // Seeded with the catalog's own name, case folded, so that no table can take it in any
    // spelling.
    QSet<QString> names{QStringLiteral("msysobjects")};
    for (const Table &table : tables) {
        if (names.contains(table.name.toCaseFolded()))
            fail("two tables named \"" + table.name + "\"");
        names.insert(table.name.toCaseFolded());
        layouts.push_back(userSpec(table));
    }
    if (options.version < kJet4 || options.version > kAce17)
        fail("version " + QString::number(options.version) + ": the writer writes Jet 4 and ACE 12 to ACE 17");
    // With no valid date given, the fixed one keeps the stored date the same from run to run. The
    // catalog and the header share this value.
    const double created = options.createdAt.isValid() ? oleDate(options.createdAt) : kFixedCreationDate;

    PageFile file;
    // These three must come before any other allocation: they take pages 0, 1 and 2, which the
    // header, kMapsPage and kCatalogPage rely on. The first table's definition then gets page 3.
    file.allocate();
    file.allocate();
    file.allocate();
    std::vector<std::uint32_t> definitionPages{kCatalogPage};
    for (size_t i = 0; i < layouts.size(); ++i)
        definitionPages.push_back(file.allocate());
    // Goes in front so that layouts[i] belongs to definitionPages[i]. The catalog is given the
    // pages without the first, which is its own.
    layouts.insert(layouts.begin(),
                   catalogSpec(tables, {definitionPages.begin() + 1, definitionPages.end()}, options, created));

    std::vector<TablePages> laidOut;
    for (size_t i = 0; i < layouts.size(); ++i)
        laidOut.push_back(layOutRows(file, definitionPages[i], layouts[i]));

    RowAppender maps(file, 0);
    maps.adoptPage(kMapsPage);
    // Must be the first row appended, since the database's own map is expected in row 0.
    maps.append(pageMap(file, {})); // no free pages
    // Appends two maps, one of the given pages and an empty one for free space, and returns where
    // they went. Used for a table's data pages and again for each list of its long value pages.
    auto mapsFor = [&](const std::vector<std::uint32_t> &pages) {
        MapPointers pointers;
        pointers.owned = maps.append(pageMap(file, pages));
        pointers.free = maps.append(pageMap(file, {}));
        return pointers;
    };
    for (size_t i = 0; i < layouts.size(); ++i) {
        const MapPointers tableMaps = mapsFor(laidOut[i].data);
        std::vector<MapPointers> memoMaps;
        for (const std::vector<std::uint32_t> &pages : laidOut[i].longValues)
            memoMaps.push_back(mapsFor(pages));
        const QByteArray definition = tableDefinition(layouts[i], tableMaps, memoMaps);
        // Fills the page reserved earlier, whose number the catalog row already carries.
        std::memcpy(file.page(definitionPages[i]).data(), definition.constData(), size_t(definition.size()));
    }
    writeHeader(file.page(0), options.version, created, options.databasePassword);

    // QSaveFile writes to a temporary file and replaces the target only on commit. The chain stops
    // at the first failure, a short write included, and the file already at the path then stays
    // untouched.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(file.bytes()) != qint64(file.count()) * kPageSize || !out.commit())
        fail(path + ": " + out.errorString());
}

Table glossaryTable(const QList<QPair<Cell, Cell>> &rows)
{
    // Each row's two cells must keep this column order, the term first.
    Table table{"glossary", {{"slovo", ColumnType::Text, 255}, {"opredelenie", ColumnType::Memo}}, {}};
    for (const auto &[term, definition] : rows)
        table.rows.append({term, definition});
    return table;
}

} // namespace jetwriter
