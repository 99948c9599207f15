// Writes the seed corpora of the fuzz targets:
//   makeseeds <store folder> <skin folder> <skin dictionary>
// Glossaries of both stores as the fixture writers make them (every memo storage, plain and
// compressed text, NULLs, repeated terms), SQLite files of other shapes (small pages, no
// rowid, a view, wrong column types, overflow pages, WAL), and damaged copies of them cut
// short, with a header field broken or with their b-tree damaged; the internal skin's members
// handed over each way.

#include "glossaryfixture.h"
#include "internalskin.h"
#include "sqlitedamage.h"
#include "jetwriter.h"
#include "skininput.h"

#include "skin/skinarchive.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <sqlite3.h>

#include <cstdio>
#include <stdexcept>

namespace {

using Rows = QList<fixture::Entry>;

QByteArray load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

void save(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// An SQLite file made by the statements alone, so that pragmas such as the page size apply.
void writeSqlite(const QString &path, const char *statements)
{
    QFile::remove(path);
    sqlite3 *db = nullptr;
    const int opened = sqlite3_open(QFile::encodeName(path).constData(), &db);
    char *message = nullptr;
    const int done = opened == SQLITE_OK ? sqlite3_exec(db, statements, nullptr, nullptr, &message) : opened;
    const std::string why = message ? message : sqlite3_errstr(done);
    sqlite3_free(message);
    sqlite3_close(db);
    if (done != SQLITE_OK)
        throw std::runtime_error(path.toStdString() + ": " + why);
}

const Rows Sample{
    {QStringLiteral("абажур"), QStringLiteral("Колпак светильника.")},
    {QStringLiteral("Ёлка"), QStringLiteral("Хвойное дерево.")},
    {QStringLiteral("ёлка"), QStringLiteral("То же, со строчной.")},
    {QStringLiteral("абажур"), QStringLiteral("Второе значение того же слова.")},
    {QStringLiteral(""), QStringLiteral("Пустой термин.")},
    {std::nullopt, QStringLiteral("Термин NULL.")},
    {QStringLiteral("без определения"), std::nullopt},
    {QStringLiteral("word"), QStringLiteral("Latin text, \u00e9t\u00e9, \U0001F600.")},
};

class StoreSeeds
{
public:
    explicit StoreSeeds(const QString &folder)
        : m_dir(folder)
    {}

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // The sound file, and damaged copies of it: cut to whole pages and mid-page, and with
    // the header's page size or count broken.
    void withDamage(const QString &name, int pageSize, qsizetype pageCountAt)
    {
        const QByteArray whole = load(path(name));
        const qsizetype pages = whole.size() / pageSize;
        if (pages > 1) {
            save(path(name + QStringLiteral(".cut-last-page")), whole.left((pages - 1) * pageSize));
            save(path(name + QStringLiteral(".cut-half")), whole.left(pages / 2 * pageSize));
        }
        save(path(name + QStringLiteral(".cut-mid-page")), whole.left(whole.size() - pageSize / 2));
        if (pageCountAt >= 0 && pageCountAt + 4 <= whole.size()) {
            QByteArray more = whole;
            more[pageCountAt] = char(0x7f); // a page count far beyond the file
            save(path(name + QStringLiteral(".page-count")), more);
        }
    }

private:
    QDir m_dir;
};

void writeStoreSeeds(const QString &folder)
{
    QDir().mkpath(folder);
    StoreSeeds seeds(folder);

    fixture::writeGlossary(seeds.path("sample.sqlite"), fixture::Store::Sqlite, Sample);
    fixture::writeGlossary(seeds.path("empty.sqlite"), fixture::Store::Sqlite, {});
    fixture::writeGlossary(seeds.path("sample.mdb"), fixture::Store::Jet, Sample);
    fixture::writeGlossary(seeds.path("empty.mdb"), fixture::Store::Jet, {});
    seeds.withDamage("sample.sqlite", 4096, 28);
    seeds.withDamage("sample.mdb", 4096, -1);

    // Every memo storage and the compressed text form of the Access writer.
    QList<QPair<jetwriter::Cell, jetwriter::Cell>> cells;
    for (const fixture::Entry &e : Sample)
        cells.append({e.term, e.definition});
    const struct
    {
        const char *name;
        jetwriter::MemoStorage storage;
        bool compress;
        int longDefinition; // characters of one more definition; 0: none
    } jetShapes[] = {
        {"inline.mdb", jetwriter::MemoStorage::Inline, false, 0},
        {"single-page.mdb", jetwriter::MemoStorage::SinglePage, false, 1500},
        {"chain.mdb", jetwriter::MemoStorage::Chain, false, 3000},
        {"compressed.mdb", jetwriter::MemoStorage::Auto, true, 1500},
    };
    for (const auto &shape : jetShapes) {
        auto rows = cells;
        if (shape.longDefinition > 0)
            rows.append({QStringLiteral("длинное"), QString(shape.longDefinition, QChar(u'я'))});
        jetwriter::Table table = jetwriter::glossaryTable(rows);
        table.memoStorage = shape.storage;
        table.compressText = shape.compress;
        jetwriter::write(seeds.path(shape.name), {table});
    }
    seeds.withDamage("chain.mdb", 4096, -1);

    // Calculated columns (Access 2010 and later), whose values are stored in a wrapper.
    jetwriter::Table calculated = jetwriter::glossaryTable(cells.mid(0, 4));
    for (jetwriter::Column &column : calculated.columns)
        column.calculated = true;
    jetwriter::write(seeds.path("calculated.mdb"), {calculated});

    // A glossary beside other tables, and one whose columns are of the wrong kinds.
    jetwriter::Table other{QStringLiteral("notes"), {{QStringLiteral("n"), jetwriter::ColumnType::Long}}, {}};
    other.rows = {{QStringLiteral("1")}, {QStringLiteral("2")}};
    jetwriter::write(seeds.path("two-tables.mdb"), {other, jetwriter::glossaryTable(cells.mid(0, 3))});
    jetwriter::Table wrong{QStringLiteral("glossary"),
                           {{QStringLiteral("slovo"), jetwriter::ColumnType::Memo},
                            {QStringLiteral("opredelenie"), jetwriter::ColumnType::Long}},
                           {{QStringLiteral("a"), QStringLiteral("1")}}};
    jetwriter::write(seeds.path("wrong-kinds.mdb"), {wrong});

    // SQLite files of other shapes; small pages keep the seeds small.
    const struct
    {
        const char *name;
        const char *sql;
    } sqliteShapes[] = {
        {"small-pages.sqlite", "PRAGMA page_size=512; CREATE TABLE glossary(slovo VARCHAR(255), opredelenie TEXT);"
                               "INSERT INTO glossary VALUES('абажур','Колпак.'),('ёлка','Дерево.'),('абажур','Ещё.'),"
                               "(NULL,'NULL'),('','пусто'),('x',NULL);"},
        {"indexed.sqlite", "PRAGMA page_size=512; CREATE TABLE glossary(slovo TEXT, opredelenie TEXT);"
                           "CREATE INDEX bySlovo ON glossary(slovo);"
                           "INSERT INTO glossary VALUES('б','2'),('а','1'),('б','3');"},
        {"without-rowid.sqlite", "PRAGMA page_size=512; CREATE TABLE glossary(slovo TEXT PRIMARY KEY, opredelenie "
                                 "TEXT) WITHOUT ROWID; INSERT INTO glossary VALUES('а','1'),('б','2');"},
        {"view.sqlite", "PRAGMA page_size=512; CREATE TABLE t(slovo TEXT, opredelenie TEXT);"
                        "INSERT INTO t VALUES('а','1'); CREATE VIEW glossary AS SELECT * FROM t;"},
        {"typed.sqlite", "PRAGMA page_size=512; CREATE TABLE glossary(slovo INTEGER, opredelenie BLOB, extra REAL);"
                         "INSERT INTO glossary VALUES(1, x'00ff', 1.5),('а','б',NULL);"},
        {"values-of-every-kind.sqlite", "PRAGMA page_size=512; CREATE TABLE glossary(slovo, opredelenie);"
                                        "INSERT INTO glossary VALUES(42,4.5),(x'd0b0',x'ff00'),('а',NULL);"},
        {"no-definition.sqlite", "PRAGMA page_size=512; CREATE TABLE glossary(slovo TEXT);"
                                 "INSERT INTO glossary VALUES('а');"},
        {"overflow.sqlite", "PRAGMA page_size=512; CREATE TABLE glossary(slovo TEXT, opredelenie TEXT);"
                            "INSERT INTO glossary VALUES('длинное', printf('%.3000c', 'я')),('к','о');"},
        {"auto-vacuum.sqlite", "PRAGMA page_size=512; PRAGMA auto_vacuum=FULL;"
                               "CREATE TABLE glossary(slovo TEXT, opredelenie TEXT);"
                               "INSERT INTO glossary VALUES('а','1'),('б','2'); DELETE FROM glossary WHERE slovo='а';"},
        {"wal.sqlite", "PRAGMA page_size=512; PRAGMA journal_mode=WAL;"
                       "CREATE TABLE glossary(slovo TEXT, opredelenie TEXT); INSERT INTO glossary VALUES('а','1');"},
        {"no-table.sqlite", "PRAGMA page_size=512; CREATE TABLE words(slovo TEXT, opredelenie TEXT);"},
    };
    for (const auto &shape : sqliteShapes) {
        writeSqlite(seeds.path(shape.name), shape.sql);
        QFile::remove(seeds.path(shape.name) + QStringLiteral("-wal"));
        QFile::remove(seeds.path(shape.name) + QStringLiteral("-shm"));
    }
    seeds.withDamage("small-pages.sqlite", 512, 28);

    // A table of a few pages, so that its root is an interior page, damaged the ways the tests
    // damage one: a leaf's cell count cut, a child page named twice, an overflow link broken.
    const char *const pages = "PRAGMA page_size=512; CREATE TABLE glossary(slovo TEXT, opredelenie TEXT);"
                              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40)"
                              "INSERT INTO glossary SELECT 'слово ' || i, 'определение ' || i FROM n;"
                              "INSERT INTO glossary VALUES('длинное', printf('%.1200c', 'я'));";
    writeSqlite(seeds.path("pages.sqlite"), pages);
    const struct
    {
        const char *name;
        fixture::SqliteDamage damage;
    } damages[] = {
        {"pages.sqlite.cut-cell-count", fixture::SqliteDamage::CutLeafCellCount},
        {"pages.sqlite.repeated-child", fixture::SqliteDamage::RepeatedChildPage},
        {"pages.sqlite.broken-overflow", fixture::SqliteDamage::BrokenOverflowLink},
    };
    for (const auto &d : damages) {
        save(seeds.path(d.name), load(seeds.path("pages.sqlite")));
        fixture::damageSqlite(seeds.path(d.name), d.damage);
    }
    seeds.withDamage("overflow.sqlite", 512, 28);

    // Neither store: the first bytes of each, and nothing at all.
    save(seeds.path("sqlite-signature"), QByteArrayLiteral("SQLite format 3\0"));
    save(seeds.path("jet-signature"), load(seeds.path("empty.mdb")).left(64));
    save(seeds.path("nothing"), QByteArray());
}

// The internal skin's members, handed to the manager every way.
void writeSkinSeeds(const QString &folder, const QString &dictionary)
{
    QDir().mkpath(folder);
    const QByteArray golden = internalGoldenArchive();
    if (golden.isEmpty())
        throw std::runtime_error("the internal skin is not compiled in");
    QString error;
    const std::optional<SkinData::Files> files = SkinArchive::read(golden, &error);
    if (!files)
        throw std::runtime_error("the internal skin does not read: " + error.toStdString());

    using skinfuzz::SkinInput;
    const std::uint8_t flagSets[] = {
        0,
        SkinInput::Deflate,
        SkinInput::InSubfolder | SkinInput::UpperCaseNames,
        1 << 3,                               // the folder alone
        (1 << 3) | SkinInput::UpperCaseNames, // the folder, names in upper case
        (2 << 3) | SkinInput::Deflate,        // an internal skin
        (3 << 3) | SkinInput::Deflate,        // the archive alone
        (3 << 3) | (1 << 5),                  // an archive without its option file
        (0 << 3) | (2 << 5),                  // archive and folder without Master.bmp
    };
    for (std::uint8_t flags : flagSets) {
        SkinInput input;
        input.flags = flags;
        input.files = *files;
        save(QDir(folder).filePath(QStringLiteral("golden-%1").arg(flags, 2, 16, QLatin1Char('0'))), input.serialize());
    }

    // The internal skin's archive itself, for the archive reader's own checks.
    SkinInput raw;
    raw.flags = SkinInput::RawArchive;
    raw.files.options = golden;
    save(QDir(folder).filePath(QStringLiteral("golden-raw-archive")), raw.serialize());
    raw.flags |= 1 << 3; // the folder alone, from that archive
    save(QDir(folder).filePath(QStringLiteral("golden-raw-folder")), raw.serialize());

    // The option file's section names and keys, for the mutator to put where it likes.
    QSet<QString> tokens{QStringLiteral("Master: "), QStringLiteral("ButtonHuge: "), QStringLiteral(".Hot"),
                         QStringLiteral(".Pressed"), QStringLiteral(".Disabled"),    QStringLiteral(".Focused")};
    static const QRegularExpression token(QStringLiteral(R"(^\s*(\[[A-Z0-9_]+\]|[A-Za-z0-9]+)(?=[=\s\]]))"),
                                          QRegularExpression::MultilineOption);
    for (auto it = token.globalMatch(QString::fromUtf8(files->options)); it.hasNext();)
        tokens.insert(it.next().captured(1));
    QStringList sorted(tokens.cbegin(), tokens.cend());
    sorted.sort();
    QByteArray dict;
    for (const QString &t : sorted)
        dict += '"' + t.toUtf8() + "\"\n";
    save(dictionary, dict);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: makeseeds <store folder> <skin folder> <skin dictionary>\n");
        return 2;
    }
    try {
        writeStoreSeeds(QString::fromLocal8Bit(argv[1]));
        writeSkinSeeds(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "makeseeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
