// The SQLite driver on its own: rows keyed so that a lookup reads them again, the structural check
// beside the enumeration, and damage it finds reaching the error box with the window still up.

#include "db/sqlite/check.h"
#include "db/sqlite/connection.h"
#include "db/openstore.h"
#include "sqlitedamage.h"
#include "testkit.h"
#include "unit1.h"
#include "widgets/tlistbox.h"

#include <QScopeGuard>
#include <QTest>

#include <sqlite3.h>

using fixture::Entry;
using fixture::SqliteDamage;

Q_DECLARE_METATYPE(std::optional<SqliteDamage>)
Q_DECLARE_METATYPE(db::sqlite::Connection::Locks)

namespace {

// Enough rows for a b-tree of several leaves under an interior root; every 250th term repeats.
QString manyRows(int count = 300, const QString &table = QStringLiteral("glossary"))
{
    return "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " + QString::number(count - 1)
           + ") INSERT INTO " + table
           + " SELECT 'слово ' || (i % 250), 'определение ' || i || hex(zeroblob(50)) FROM n";
}

void setJournal(const QString &path, const char *mode)
{
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    const int rc =
        sqlite3_exec(db, (QByteArray("PRAGMA journal_mode = ") + mode).constData(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    QCOMPARE(rc, SQLITE_OK);
}

// The rows SQLite itself counts in the table.
qsizetype rowsIn(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *count = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM glossary", -1, &count, nullptr);
    const qsizetype rows = sqlite3_step(count) == SQLITE_ROW ? qsizetype(sqlite3_column_int64(count, 0)) : -1;
    sqlite3_finalize(count);
    sqlite3_close(db);
    return rows;
}

const QString PlainTable = QStringLiteral("CREATE TABLE glossary (slovo TEXT, opredelenie TEXT)");

} // namespace

class TestSqliteStore : public QObject
{
    Q_OBJECT

private slots:
    void rowKeysReadTheRowsAgain_data();
    void rowKeysReadTheRowsAgain();
    void structuralCheckFindsDamage_data();
    void structuralCheckFindsDamage();
    void damageFoundBesideTheFillIsShownAndTheWindowStays_data();
    void damageFoundBesideTheFillIsShownAndTheWindowStays();
    void aWriteLeftHalfDoneIsRefusedAndLeftAlone();
    void aReadLeftPartWayHoldsNothing();
    void aReadOverlappedByAWriterNeverListsAMix();
    void aGlossaryRemovedIsMissedAtTheNextRead();
    void walGlossaryInAReadOnlyFolder_data();
    void walGlossaryInAReadOnlyFolder();
    void anUnlockedReadKnowsWhenTheFileChangedUnderIt_data();
    void anUnlockedReadKnowsWhenTheFileChangedUnderIt();
    void aConnectionSeesWhatWasCommittedBetweenItsReads_data();
    void aConnectionSeesWhatWasCommittedBetweenItsReads();
};

void TestSqliteStore::rowKeysReadTheRowsAgain_data()
{
    QTest::addColumn<QString>("schema");
    QTest::newRow("rowid table") << PlainTable + ";" + manyRows(50);
    QTest::newRow("rowids with gaps") << "CREATE TABLE glossary (id INTEGER PRIMARY KEY, slovo TEXT, opredelenie TEXT);"
                                         "INSERT INTO glossary VALUES (-7, 'а', '1'), (3, 'б', '2'), (1000, 'в', '3')";
    // An index on the term could serve the scan in term order; the rows still come in rowid order.
    // The rows are read ahead in batches: values, NULLs and empty texts stay with their rows across them.
    QTest::newRow("thousands of rows, NULLs and empty texts")
        << PlainTable
               + "; WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9000) "
                 "INSERT INTO glossary SELECT CASE WHEN i % 7 = 0 THEN NULL WHEN i % 11 = 0 THEN '' "
                 "ELSE 'слово ' || i END, CASE WHEN i % 5 = 0 THEN NULL WHEN i % 3 = 0 THEN '' "
                 "ELSE 'определение ' || i END FROM n";
    QTest::newRow("an index on the term") << PlainTable + "; CREATE INDEX terms ON glossary (slovo);" + manyRows(50);
    QTest::newRow("without rowid, text key")
        << "CREATE TABLE glossary (slovo TEXT PRIMARY KEY, opredelenie TEXT) WITHOUT ROWID;"
           "INSERT INTO glossary VALUES ('в', '3'), ('а', '1'), ('б', '2'), ('O''Brien', 'фамилия')";
    QTest::newRow("without rowid, two-column descending key, repeated terms")
        << "CREATE TABLE glossary (slovo TEXT, n INT, opredelenie TEXT, PRIMARY KEY (slovo DESC, n)) WITHOUT ROWID;"
           "CREATE INDEX defs ON glossary (opredelenie);"
           "INSERT INTO glossary VALUES ('ключ', 2, 'от замка'), ('ключ', 1, 'родник'), ('а', 5, 'буква')";
}

void TestSqliteStore::rowKeysReadTheRowsAgain()
{
    QFETCH(QString, schema);
    testkit::WorkingFolder folder;
    fixture::writeSqlite(folder.path("glos"), schema);
    auto store = db::openStore(folder.path("glos"));
    auto table = store->openTable("glossary");
    QList<int> both; // slovo, opredelenie
    for (const char *name : {"slovo", "opredelenie"})
        for (int c = 0; c < table->columns().size(); ++c)
            if (table->columns().at(c).name == QLatin1String(name))
                both.append(c);
    QCOMPARE(both.size(), 2);

    QList<db::Row> rows;
    auto cursor = table->scan(both);
    db::Row row;
    while (cursor->next(row))
        rows.append(row);
    QCOMPARE(rows.size(), rowsIn(folder.path("glos")));
    QSet<db::RowKey> keys;
    for (const db::Row &r : rows) {
        keys.insert(r.key);
        const std::optional<db::Row> again = table->fetch(r.key, both);
        QVERIFY2(again, qPrintable(QStringLiteral("no row at key %1").arg(r.key)));
        QCOMPARE(again->values, r.values);
    }
    QCOMPARE(keys.size(), rows.size());
    QVERIFY(!table->fetch(-1, both));
    QVERIFY(!table->fetch(*std::max_element(keys.begin(), keys.end()) + 1, both));
}

void TestSqliteStore::structuralCheckFindsDamage_data()
{
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("tree"); // the b-tree damaged: the table or one of its indexes
    QTest::addColumn<std::optional<SqliteDamage>>("damage");
    QTest::addColumn<bool>("found");

    const QString withIndex = PlainTable + "; CREATE INDEX terms ON glossary (slovo);" + manyRows();
    const QString withOther = PlainTable
                              + "; INSERT INTO glossary VALUES ('кот', 'зверь');"
                                "CREATE TABLE other (a TEXT, b TEXT);"
                              + manyRows(300, "other");
    QTest::newRow("sound") << withIndex << "glossary" << std::optional<SqliteDamage>() << false;
    QTest::newRow("sound, without rowid")
        << "CREATE TABLE glossary (slovo TEXT PRIMARY KEY, opredelenie TEXT) WITHOUT ROWID;" + manyRows(250)
        << "glossary" << std::optional<SqliteDamage>() << false;
    QTest::newRow("a leaf's cell count cut")
        << withIndex << "glossary" << std::optional(SqliteDamage::CutLeafCellCount) << true;
    QTest::newRow("a child page named twice")
        << withIndex << "glossary" << std::optional(SqliteDamage::RepeatedChildPage) << true;
    QTest::newRow("the term index's leaf cut")
        << withIndex << "terms" << std::optional(SqliteDamage::CutLeafCellCount) << true;
    // Only what the glossary's reads can reach is checked.
    QTest::newRow("another table damaged")
        << withOther << "other" << std::optional(SqliteDamage::RepeatedChildPage) << false;
}

void TestSqliteStore::structuralCheckFindsDamage()
{
    QFETCH(QString, schema);
    QFETCH(QString, tree);
    QFETCH(std::optional<SqliteDamage>, damage);
    QFETCH(bool, found);
    testkit::WorkingFolder folder;
    const QString glos = folder.path("glos");
    fixture::writeSqlite(glos, schema);
    if (damage)
        fixture::damageSqlite(glos, *damage, tree);

    for (const char *journal : {"DELETE", "WAL"}) {
        setJournal(glos, journal);
        db::SqliteCheck check(glos, QStringLiteral("glossary"), {});
        const std::optional<EStoreError> finding = check.wait();
        QCOMPARE(finding.has_value(), found);
        if (found) {
            QCOMPARE(finding->fault(), StoreFault::Damaged);
            QCOMPARE(finding->path(), QFileInfo(glos).absoluteFilePath());
            QCOMPARE(finding->detail(), QStringLiteral("проверка нашла ошибки в строении таблицы «glossary»"));
            QCOMPARE(finding->doubt(), StoreDoubt::IncompleteOrWrong);
        }
    }
}

void TestSqliteStore::damageFoundBesideTheFillIsShownAndTheWindowStays_data()
{
    QTest::addColumn<SqliteDamage>("damage");
    QTest::addColumn<bool>("wal");
    QTest::newRow("a leaf's cell count cut") << SqliteDamage::CutLeafCellCount << false;
    QTest::newRow("a child page named twice") << SqliteDamage::RepeatedChildPage << false;
    QTest::newRow("a child page named twice, WAL file") << SqliteDamage::RepeatedChildPage << true;
}

void TestSqliteStore::damageFoundBesideTheFillIsShownAndTheWindowStays()
{
    QFETCH(SqliteDamage, damage);
    QFETCH(bool, wal);
    testkit::WorkingFolder folder;
    const QString glos = folder.path("glos");
    QList<Entry> rows;
    for (int i = 0; i < 300; ++i)
        rows.append({QStringLiteral("слово %1").arg(i), QStringLiteral("определение %1").arg(i).repeated(10)});
    fixture::writeGlossary(glos, fixture::Store::Sqlite, rows);
    if (wal)
        setJournal(glos, "WAL");
    fixture::damageSqlite(glos, damage);

    testkit::BoxCloser boxes;
    TForm1 form;
    form.show();
    QTRY_COMPARE(boxes.seen().size(), 1);
    QCOMPARE(boxes.seen().first().text,
             QStringLiteral("Файл глоссария «%1» повреждён: проверка нашла ошибки в строении таблицы «glossary», "
                            "список терминов может быть неполным или неверным.")
                 .arg(QDir::toNativeSeparators(glos)));
    QVERIFY(form.isVisible());
    // The read itself noticed nothing: the list is what the damaged tree yields.
    const int listed = form.ListBox1->items().Count();
    QVERIFY(listed > 0);
    QSet<QString> distinct;
    for (int i = 0; i < listed; ++i)
        distinct.insert(form.ListBox1->items().Strings(i));
    QVERIFY(listed < rows.size() || distinct.size() < listed);
}

void TestSqliteStore::aWriteLeftHalfDoneIsRefusedAndLeftAlone()
{
    // What a writer that stopped mid-transaction leaves: pages already changed in the file and the
    // journal that undoes them. Only a writer may roll it back; the viewer refuses and writes nothing.
    testkit::WorkingFolder writerFolder;
    const QString original = writerFolder.path("glos");
    fixture::writeSqlite(original, PlainTable + ";" + manyRows());
    sqlite3 *writer = nullptr;
    QCOMPARE(sqlite3_open(original.toUtf8().constData(), &writer), SQLITE_OK);
    const auto closeWriter = qScopeGuard([&] { sqlite3_close(writer); });
    QCOMPARE(sqlite3_exec(writer,
                          "PRAGMA cache_size = 1; BEGIN; UPDATE glossary SET opredelenie = 'новое ' || opredelenie",
                          nullptr, nullptr, nullptr),
             SQLITE_OK);

    testkit::WorkingFolder folder;
    for (const char *name : {"glos", "glos-journal"})
        QVERIFY(QFile::copy(writerFolder.path(name), folder.path(name)));
    sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
    const auto before = folder.snapshot();

    testkit::BoxCloser boxes;
    QString error;
    try {
        TForm1 form;
    } catch (const EStoreError &e) {
        error = e.message();
    }
    QCOMPARE(error, QStringLiteral("Файл глоссария «%1» не удаётся прочитать: другая программа прервала запись в "
                                   "него, файл нужно восстановить программой, которая может его изменять")
                        .arg(QDir::toNativeSeparators(folder.path("glos"))));
    QCOMPARE(folder.snapshot(), before);
}

void TestSqliteStore::aReadLeftPartWayHoldsNothing()
{
    // A reading given up after a few rows, with many more still to come, ends at once and keeps no
    // read transaction open: a writer gets its lock without waiting.
    testkit::WorkingFolder folder;
    const QString glos = folder.path("glos");
    fixture::writeSqlite(glos, PlainTable + ";" + manyRows(100'000));
    auto store = db::openStore(glos);
    {
        auto cursor = store->openTable("glossary")->scan({0});
        for (int i = 0; i < 10; ++i)
            QVERIFY(cursor->advance());
    }
    sqlite3 *writer = nullptr;
    sqlite3_open(glos.toUtf8().constData(), &writer);
    const int rc = sqlite3_exec(writer, "BEGIN EXCLUSIVE; DELETE FROM glossary WHERE rowid = 1; COMMIT", nullptr,
                                nullptr, nullptr);
    sqlite3_close(writer);
    QCOMPARE(rc, SQLITE_OK);
}

void TestSqliteStore::aReadOverlappedByAWriterNeverListsAMix()
{
    // A WAL file without its WAL is read without locks. A writer that starts meanwhile and, on
    // exit, copies its changes into the file changes pages under the reading: the reading must end
    // in an error, not in a list mixed of two states of the file.
    testkit::WorkingFolder folder;
    const QString glos = folder.path("glos");
    fixture::writeSqlite(glos, PlainTable + ";" + manyRows(2000));
    setJournal(glos, "WAL");
    QTest::qSleep(20); // the writer's change must fall in a later tick of the file times
    auto store = db::openStore(glos);
    auto cursor = store->openTable("glossary")->scan({0});
    for (int i = 0; i < 100; ++i)
        QVERIFY(cursor->advance());

    sqlite3 *writer = nullptr;
    sqlite3_open(glos.toUtf8().constData(), &writer);
    const int rc = sqlite3_exec(writer, "DELETE FROM glossary WHERE rowid % 2 = 0", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
    QCOMPARE(rc, SQLITE_OK);
    QVERIFY(!QFile::exists(glos + "-wal"));

    try {
        while (cursor->advance()) {}
        QFAIL("the reading ended without an error");
    } catch (const EStoreError &error) {
        QCOMPARE(error.fault(), StoreFault::Unreadable);
        QCOMPARE(error.detail(), QStringLiteral("другая программа изменила его во время чтения"));
        QCOMPARE(error.doubt(), StoreDoubt::Incomplete);
        QVERIFY2(error.message().endsWith(QStringLiteral("прочитанное может быть неполным")),
                 qPrintable(error.message()));
    }
}

void TestSqliteStore::aGlossaryRemovedIsMissedAtTheNextRead()
{
    testkit::WorkingFolder folder;
    fixture::writeSqlite(folder.path("glos"), PlainTable + "; INSERT INTO glossary VALUES ('кот', 'зверь')");
    auto store = db::openStore(folder.path("glos"));
    auto table = store->openTable("glossary");
    QVERIFY(table->fetch(1, {1}));
    QVERIFY(QFile::remove(folder.path("glos")));
    for (const auto &read : std::initializer_list<std::function<void()>>{
             [&] { table->fetch(1, {1}); }, [&] { table->scan({0}); }, [&] { store->openTable("glossary"); }}) {
        try {
            read();
            QFAIL("a removed glossary was read");
        } catch (const EStoreError &error) {
            QCOMPARE(error.fault(), StoreFault::NotFound);
            QCOMPARE(error.path(), QFileInfo(folder.path("glos")).absoluteFilePath());
        }
    }
}

void TestSqliteStore::walGlossaryInAReadOnlyFolder_data()
{
    QTest::addColumn<QStringList>("copied"); // what a writer left, copied into the read-only folder
    QTest::addColumn<QString>("expected");   // the definition read, or the error; %1: the file
    QTest::newRow("no WAL: the file alone") << QStringList({"glos"}) << "старое";
    QTest::newRow("WAL and its index: the WAL's newest text")
        << QStringList({"glos", "glos-wal", "glos-shm"}) << "новое";
    QTest::newRow("WAL without its index")
        << QStringList({"glos", "glos-wal"})
        << "Файл «%1» не удаётся прочитать: его журнал WAL читается только через файл «glos-shm», а его нет "
           "и создать его в этой папке нельзя";
}

void TestSqliteStore::walGlossaryInAReadOnlyFolder()
{
    QFETCH(QStringList, copied);
    QFETCH(QString, expected);
    // A writer keeps the WAL open with the newest text in it, as a crash would leave it.
    testkit::WorkingFolder writerFolder;
    fixture::writeSqlite(writerFolder.path("glos"), PlainTable + "; INSERT INTO glossary VALUES ('кот', 'старое')");
    setJournal(writerFolder.path("glos"), "WAL");
    sqlite3 *writer = nullptr;
    sqlite3_open(writerFolder.path("glos").toUtf8().constData(), &writer);
    const auto closeWriter = qScopeGuard([&] { sqlite3_close(writer); });
    if (copied.contains("glos-wal"))
        QCOMPARE(sqlite3_exec(writer, "PRAGMA wal_autocheckpoint = 0; UPDATE glossary SET opredelenie = 'новое'",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
    testkit::WorkingFolder folder;
    for (const QString &name : copied)
        QVERIFY(QFile::copy(writerFolder.path(name), folder.path(name)));
    const auto before = folder.snapshot();

    testkit::PermissionBitsApply permissions;
    if (!permissions)
        QSKIP("permission bits cannot be made to apply to this process");
    QVERIFY(QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const auto restore = qScopeGuard([&] {
        QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    });
    QString read;
    try {
        auto store = db::openStore(folder.path("glos"));
        auto table = store->openTable("glossary");
        read = table->fetch(1, {1}).value_or(db::Row()).values.value(0).value_or("(none)");
    } catch (const EStoreError &error) {
        read = error.message();
    }
    QCOMPARE(read, expected.arg(QDir::toNativeSeparators(folder.path("glos"))));
    // The glossary and its WAL are as they were; the index is shared memory every WAL reader writes.
    auto after = folder.snapshot();
    QCOMPARE(after.keys(), before.keys());
    after.remove(folder.path("glos-shm"));
    auto unchanged = before;
    unchanged.remove(folder.path("glos-shm"));
    QCOMPARE(after, unchanged);
}

void TestSqliteStore::anUnlockedReadKnowsWhenTheFileChangedUnderIt_data()
{
    using Locks = db::sqlite::Connection::Locks;
    QTest::addColumn<QByteArray>("journal");
    QTest::addColumn<Locks>("locks");
    QTest::addColumn<bool>("writerStays"); // keeps its connection, and so the WAL, open
    QTest::addColumn<bool>("trusted");     // what unchanged() says after another program's write
    QTest::newRow("WAL without its WAL: read unlocked") << QByteArray("WAL") << Locks::AsNeeded << false << false;
    QTest::newRow("WAL with its WAL: read through it") << QByteArray("WAL") << Locks::AsNeeded << true << true;
    QTest::newRow("rollback journal: read with locks") << QByteArray("DELETE") << Locks::AsNeeded << false << true;
    QTest::newRow("rollback journal: read unlocked for a check")
        << QByteArray("DELETE") << Locks::AvoidWhereDetectable << false << false;
}

void TestSqliteStore::anUnlockedReadKnowsWhenTheFileChangedUnderIt()
{
    QFETCH(QByteArray, journal);
    QFETCH(db::sqlite::Connection::Locks, locks);
    QFETCH(bool, writerStays);
    QFETCH(bool, trusted);
    testkit::WorkingFolder folder;
    const QString glos = folder.path("glos");
    fixture::writeSqlite(glos, PlainTable + ";" + manyRows(50));
    setJournal(glos, journal.constData());
    sqlite3 *writer = nullptr;
    const auto closeWriter = qScopeGuard([&] { sqlite3_close(writer); });
    if (writerStays) {
        sqlite3_open(glos.toUtf8().constData(), &writer);
        QCOMPARE(
            sqlite3_exec(writer, "UPDATE glossary SET opredelenie = 'а' WHERE rowid = 1", nullptr, nullptr, nullptr),
            SQLITE_OK);
    }

    // File times advance in clock ticks of a few milliseconds: the write below must fall in a later
    // tick than the writes that made the file.
    QTest::qSleep(20);
    db::sqlite::Connection reader(glos, locks);
    reader.exec("SELECT count(*) FROM glossary");
    QVERIFY(reader.unchanged());
    const QByteArray update = "UPDATE glossary SET opredelenie = 'б' WHERE rowid = 2";
    if (writerStays) {
        QCOMPARE(sqlite3_exec(writer, update.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    } else {
        sqlite3 *other = nullptr;
        sqlite3_open(glos.toUtf8().constData(), &other);
        QCOMPARE(sqlite3_exec(other, update.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(other);
    }
    QCOMPARE(reader.unchanged(), trusted);
}

void TestSqliteStore::aConnectionSeesWhatWasCommittedBetweenItsReads_data()
{
    QTest::addColumn<QByteArray>("journal");
    QTest::newRow("rollback journal") << QByteArray("DELETE");
    // Checkpointed at once, so that the second read finds the new pages in the file itself.
    QTest::newRow("WAL") << QByteArray("WAL");
}

void TestSqliteStore::aConnectionSeesWhatWasCommittedBetweenItsReads()
{
    // Pages read ahead of SQLite within one read must not outlive it: a second read on the same
    // connection gets what another program committed in between, page for page in place.
    QFETCH(QByteArray, journal);
    testkit::WorkingFolder folder;
    const QString glos = folder.path("glos");
    // Pages of another table before and after the glossary's, so that none of its pages is read
    // right after the file's first (where a read from the start goes on) or among the file's last.
    const QString pad = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 20) "
                                       "INSERT INTO pad SELECT zeroblob(3000) FROM n;");
    fixture::writeSqlite(glos, "CREATE TABLE pad (x);" + pad + PlainTable + ";" + manyRows(2000) + ";" + pad);
    setJournal(glos, journal.constData());
    sqlite3 *writer = nullptr;
    const auto closeWriter = qScopeGuard([&] { sqlite3_close(writer); });
    sqlite3_open(glos.toUtf8().constData(), &writer);
    // A WAL file is read through its WAL while that is there.
    QCOMPARE(sqlite3_exec(writer, "SELECT count(*) FROM glossary", nullptr, nullptr, nullptr), SQLITE_OK);

    db::sqlite::Connection reader(glos);
    auto read = [&](const char *sql) {
        db::sqlite::Statement stmt = reader.prepare(QString::fromLatin1(sql));
        return reader.step(stmt.get()) ? db::sqlite::textOf(stmt.get(), 0) : QString();
    };
    const char *all = "SELECT group_concat(opredelenie, '|') FROM glossary";
    // The last row first: its page is among those read last, and ahead, before.
    const char *last = "SELECT opredelenie FROM glossary WHERE rowid = (SELECT max(rowid) FROM glossary)";
    const QString before = read(all);
    QVERIFY(before.startsWith(QStringLiteral("определение 0")));
    // Same lengths, so every row is rewritten where it stands.
    QCOMPARE(sqlite3_exec(writer,
                          "UPDATE glossary SET opredelenie = 'ОПРЕДЕЛЕНИЕ ' || substr(opredelenie, 13);"
                          "PRAGMA wal_checkpoint(TRUNCATE)",
                          nullptr, nullptr, nullptr),
             SQLITE_OK);
    QString after = before;
    after.replace(QStringLiteral("определение "), QStringLiteral("ОПРЕДЕЛЕНИЕ "));
    QCOMPARE(read(last), after.section(QLatin1Char('|'), -1));
    QCOMPARE(read(all), after);
}

VEDARY_TEST_MAIN(TestSqliteStore)
#include "tst_sqlitestore.moc"
