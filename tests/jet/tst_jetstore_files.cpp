// The Access store driver against files nobody here wrote (compared with what mdbtools'
// mdb-json prints), and against damaged files: our own broken on purpose one way at a
// time, and the shared damaged ones. A damaged file ends in an error naming it, or, where
// the damage lies in what the driver never reads, in exactly the rows of the sound file.

#include "tst_jetstore.h"

#include "db/jet/jetstore.h"
#include "db/storemessages.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using jetwriter::MemoStorage;
using namespace jettest;

namespace {

constexpr std::uint16_t DeletedSlot = 0xC000; // as Access marks a deleted row
constexpr std::uint16_t MovedSlot = 0x4000;   // the slot holds a pointer to the row's data
constexpr std::uint16_t FarHalf = 0x8000;     // the moved row's data, passed by a scan

struct Opened
{
    std::unique_ptr<db::StoreDriver> store;
    std::unique_ptr<db::StoreTable> table;
};

Opened open(const QString &path, const QString &table = QStringLiteral("glossary"))
{
    Opened o;
    o.store = db::openJetStore(path);
    o.table = o.store->openTable(table);
    return o;
}

} // namespace

void TestJetStore::accessFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("table");
    QTest::newRow("Access 97 (Jet 3)") << "jet/test2V1997.mdb"
                                       << "MSP_PROJECTS";
    QTest::newRow("Access 2000 (Jet 4)") << "jet/test2V2000.mdb"
                                         << "MSP_PROJECTS";
    QTest::newRow("Access 2003 (Jet 4)") << "jet/test2V2003.mdb"
                                         << "MSP_PROJECTS";
    QTest::newRow("Access 2003, compressed text") << "jet/testUnicodeCompV2003.mdb"
                                                  << "Table";
    QTest::newRow("Access 2007 (ACE 12)") << "jet/test2V2007.accdb"
                                          << "MSP_PROJECTS";
    QTest::newRow("Access 2010 (ACE 14), emoji") << "jet/testEmoticonsV2010.accdb"
                                                 << "data";
    QTest::newRow("Access 2016 (ACE 16), a large number") << "jet/bigintV2016.accdb"
                                                          << "Table";
    QTest::newRow("Access 2016 (ACE 16), from a test suite") << "jet/functionsV2016.accdb"
                                                             << "t_funcs";
    QTest::newRow("a deleted column's high-water mark") << "jet/deletedColumnLongtext.accdb"
                                                        << "Table1";
    QTest::newRow("the catalog counts one object too many") << "jet/staleCatalogCount.accdb"
                                                            << "MSysAccessStorage";
}

namespace {

// Each row's values by column name as compact JSON, sorted: rows compared as sets, since
// a row that Access moved to another page comes where it was first written here and where
// it lies now in the other readers. A value for which valueOf gives nothing is left out.
QStringList rowSet(const QStringList &names, qsizetype rows,
                   const std::function<std::optional<QString>(qsizetype row, qsizetype column)> &valueOf)
{
    QStringList set;
    for (qsizetype r = 0; r < rows; ++r) {
        QJsonObject object;
        for (qsizetype c = 0; c < names.size(); ++c) {
            if (const std::optional<QString> value = valueOf(r, c))
                object[names[c]] = *value;
        }
        set.append(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
    }
    set.sort();
    return set;
}

} // namespace

// Every row of an Access-made file is read, and every text and memo value equals what
// mdb-json prints, except that characters outside the BMP come out whole where mdbtools prints
// '?' for each half, and equals exactly what mdb-reader reads where it is installed.
void TestJetStore::accessFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, table);
    const QString path = sharedFile(file);
    if (path.isEmpty())
        QSKIP(NoSharedData);
    if (const auto why = mdbJsonMissing())
        QSKIP(qPrintable(*why));

    const Opened o = open(path, table);
    QList<int> wanted;
    QStringList names;
    for (int i = 0; i < o.table->columns().size(); ++i) {
        const db::ColumnKind kind = o.table->columns()[i].kind;
        if (kind == db::ColumnKind::Text || kind == db::ColumnKind::Memo) {
            wanted.append(i);
            names.append(o.table->columns()[i].name);
        }
    }
    const auto cursor = o.table->scan(wanted);
    QList<db::Row> rows;
    for (db::Row row; cursor->next(row);)
        rows.append(row);
    const auto ours = [&](bool asMdbtools) {
        return rowSet(names, rows.size(), [&](qsizetype r, qsizetype c) -> std::optional<QString> {
            const db::Value &value = rows[r].values[c];
            if (!asMdbtools)
                return value;
            if (!value || value->isEmpty()) // mdb-json leaves out NULL and "" alike
                return std::nullopt;
            return asMdbtoolsPrints(*value);
        });
    };

    const QList<QJsonObject> printed = mdbJson(path, table);
    QCOMPARE(rows.size(), printed.size());
    QCOMPARE(ours(true), rowSet(names, printed.size(), [&](qsizetype r, qsizetype c) -> std::optional<QString> {
                 if (!printed[r].contains(names[c]))
                     return std::nullopt;
                 return printed[r][names[c]].toString();
             }));
    for (qsizetype r = 0; r < rows.size(); ++r) {
        // Each key of this table is the code point of the emoji between two "a"s.
        if (table == QLatin1String("data")) {
            const char32_t emoji = char32_t(printed[r][QLatin1String("key")].toInteger());
            QCOMPARE(rows[r].values[0], QStringLiteral("a") + QString::fromUcs4(&emoji, 1) + QStringLiteral("a"));
        }
        const auto again = o.table->fetch(rows[r].key, wanted);
        QVERIFY(again);
        QCOMPARE(again->values, rows[r].values);
    }

    if (const auto why = mdbReaderMissing())
        QSKIP(qPrintable(*why));
    // mdb-reader lists user tables only.
    if (table.startsWith(QLatin1String("MSys")))
        return;
    const QJsonObject read = mdbReader(path)[QLatin1String("data")][table].toObject();
    QStringList readNames;
    for (const auto &column : read[QLatin1String("columns")].toArray())
        readNames.append(column[QLatin1String("name")].toString());
    const QJsonArray readRows = read[QLatin1String("rows")].toArray();
    QCOMPARE(readRows.size(), rows.size());
    QCOMPARE(ours(false), rowSet(names, readRows.size(), [&](qsizetype r, qsizetype c) -> std::optional<QString> {
                 const QJsonValue value = readRows[r].toArray()[readNames.indexOf(names[c])];
                 if (value.isNull())
                     return std::nullopt;
                 return value.toString();
             }));
}

// A deleted row is skipped by the scan and not found by its key; the others are unaffected.
void TestJetStore::deletedRow()
{
    const Pairs rows{{"один", "1"}, {"два", "2"}, {"три", "3"}, {"четыре", "4"}};
    QTemporaryDir dir;
    const QString path = writeGlossary(dir, rows);
    const QList<db::Row> before = scanAll(*open(path).table);
    const db::RowKey victim = before[1].key;
    QByteArray bytes = load(path);
    const qsizetype slot = slotAt(pageOf(victim), rowOf(victim));
    put16(bytes, slot, get16(bytes, slot) | DeletedSlot);
    const qsizetype count = rowCountAt(bytes, pageOf(victim));
    put32(bytes, count, get32(bytes, count) - 1);
    save(path, bytes);

    const Opened o = open(path);
    QList<db::Row> expected = before;
    expected.removeAt(1);
    const QList<db::Row> after = scanAll(*o.table);
    QCOMPARE(pairsOf(after), pairsOf(expected));
    for (qsizetype i = 0; i < after.size(); ++i)
        QCOMPARE(after[i].key, expected[i].key);
    QVERIFY(!o.table->fetch(victim, {0, 1}));
}

// A row that grew out of its place keeps its key; its data is read where the pointer in its
// slot leads, and that far half is not read a second time as a row of its own.
void TestJetStore::movedRow()
{
    const Pairs rows{{"перенесённая", "старое"}, {"на новом месте", "новое"}, {"после", "x"}};
    QTemporaryDir dir;
    const QString path = writeGlossary(dir, rows);
    const QList<db::Row> before = scanAll(*open(path).table);
    const db::RowKey moved = before[0].key;
    const db::RowKey target = before[1].key;
    QByteArray bytes = load(path);
    const qsizetype movedSlot = slotAt(pageOf(moved), rowOf(moved));
    const qsizetype targetSlot = slotAt(pageOf(target), rowOf(target));
    put32(bytes, pageStart(pageOf(moved)) + (get16(bytes, movedSlot) & 0x1FFF), std::uint32_t(target));
    put16(bytes, movedSlot, get16(bytes, movedSlot) | MovedSlot);
    put16(bytes, targetSlot, get16(bytes, targetSlot) | FarHalf);
    const qsizetype count = rowCountAt(bytes, pageOf(moved));
    put32(bytes, count, get32(bytes, count) - 1);
    save(path, bytes);

    const Opened o = open(path);
    const QList<db::Row> after = scanAll(*o.table);
    QCOMPARE(pairsOf(after), (Pairs{rows[1], rows[2]}));
    QCOMPARE(after[0].key, moved);
    QCOMPARE(o.table->fetch(moved, {0, 1})->values, (QList<db::Value>{rows[1].first, rows[1].second}));
    QVERIFY(!o.table->fetch(target, {0, 1}));
}

void TestJetStore::accessLeftovers_data()
{
    QTest::addColumn<int>("tableSkew");   // rows the table's definition records beyond those it holds
    QTest::addColumn<int>("catalogSkew"); // the same for the catalog's objects
    QTest::addColumn<int>("deletedColumns");
    QTest::addColumn<bool>("calculated"); // both columns calculated, their values in wrappers
    QTest::newRow("the table's count one too high") << 1 << 0 << 0 << false;
    QTest::newRow("the table's count three too high") << 3 << 0 << 0 << false;
    QTest::newRow("the table's count one too low") << -1 << 0 << 0 << false;
    QTest::newRow("the table's count three too low") << -3 << 0 << 0 << false;
    QTest::newRow("the table's count zero") << -5 << 0 << 0 << false;
    QTest::newRow("the catalog's count two too high") << 0 << 2 << 0 << false;
    QTest::newRow("the catalog's count two too low") << 0 << -2 << 0 << false;
    QTest::newRow("two variable columns deleted") << 0 << 0 << 2 << false;
    QTest::newRow("calculated columns") << 0 << 0 << 0 << true;
    QTest::newRow("all of them") << -2 << 3 << 1 << true;
}

// What Access leaves in a file until it is compacted is no damage: the rows are those the
// table's pages hold, the row count is theirs, and every value reads whole.
void TestJetStore::accessLeftovers()
{
    QFETCH(int, tableSkew);
    QFETCH(int, catalogSkew);
    QFETCH(int, deletedColumns);
    QFETCH(bool, calculated);
    const Pairs rows{{"кот", "зверь"},
                     {std::nullopt, "без термина"},
                     {"пустое", QString()},
                     {QString(), std::nullopt},
                     {"длинное", repeated(QStringLiteral("ш"), 9000)}};
    jetwriter::Table table = jetwriter::glossaryTable(rows);
    table.recordedRowsSkew = tableSkew;
    table.deletedVariableColumns = deletedColumns;
    for (jetwriter::Column &column : table.columns)
        column.calculated = calculated;
    jetwriter::Options options;
    options.catalogRowsSkew = catalogSkew;
    QTemporaryDir dir;
    const QString path = writeFile(dir, {table}, options);

    const Opened o = open(path);
    QCOMPARE(o.table->columns()[1].kind, db::ColumnKind::Memo);
    const auto cursor = o.table->scan({0, 1});
    QList<db::Row> read;
    for (db::Row row; cursor->next(row);)
        read.append(row);
    QCOMPARE(pairsOf(read), rows);
    for (const db::Row &row : read)
        QCOMPARE(o.table->fetch(row.key, {0, 1})->values, row.values);
}

void TestJetStore::calculatedUnreadable_data()
{
    QTest::addColumn<int>("lengthChange"); // of the wrapper's own record of the value's length
    QTest::newRow("the wrapper's length one too long") << 1;
    QTest::newRow("the wrapper's length one too short") << -1;
    QTest::newRow("the wrapper's length far beyond it") << 4000;
}

// A calculated term that is not in the wrapper's known form is refused by name, never read
// as some other text.
void TestJetStore::calculatedUnreadable()
{
    QFETCH(int, lengthChange);
    const QString term = QStringLiteral("вычисленный");
    jetwriter::Table table = jetwriter::glossaryTable({{term, "x"}});
    table.columns[0].calculated = true;
    QTemporaryDir dir;
    const QString path = writeFile(dir, {table});
    QByteArray bytes = load(path);
    const QByteArray stored = jetwriter::encodeText(term, false);
    const qsizetype at = bytes.indexOf(stored);
    QVERIFY(at >= 4);
    QCOMPARE(get32(bytes, at - 4), std::uint32_t(stored.size()));
    put32(bytes, at - 4, std::uint32_t(stored.size() + lengthChange));
    save(path, bytes);

    const std::optional<QString> error = storeError([&] { scanAll(*open(path).table); });
    QVERIFY(error);
    QVERIFY2(namesFile(*error, path) && error->contains(QStringLiteral("«slovo»")), qPrintable(*error));
}

void TestJetStore::fetchMisses_data()
{
    QTest::addColumn<QString>("where");
    for (const char *where : {"the header page", "the catalog's definition", "beyond the file", "a slot the page lacks",
                              "another table's row", "a negative key", "a key wider than a row pointer"})
        QTest::newRow(where) << QString::fromLatin1(where);
}

// A key that names no live row of this table finds nothing.
void TestJetStore::fetchMisses()
{
    QFETCH(QString, where);
    jetwriter::Table other = jetwriter::glossaryTable({{"чужая", "строка"}});
    other.name = QStringLiteral("other");
    QTemporaryDir dir;
    const QString path = writeFile(dir, {jetwriter::glossaryTable({{"своя", "строка"}}), other});
    const Opened o = open(path);
    const db::RowKey own = scanAll(*o.table)[0].key;
    const db::RowKey foreign = scanAll(*o.store->openTable(QStringLiteral("other")))[0].key;
    const qint64 pages = load(path).size() / PageSize;

    db::RowKey key = 0;
    if (where == QLatin1String("the header page"))
        key = rowOf(own);
    else if (where == QLatin1String("the catalog's definition"))
        key = 2 << 8;
    else if (where == QLatin1String("beyond the file"))
        key = (pages + 10) << 8;
    else if (where == QLatin1String("a slot the page lacks"))
        key = (db::RowKey(pageOf(own)) << 8) | 250;
    else if (where == QLatin1String("another table's row"))
        key = foreign;
    else if (where == QLatin1String("a negative key"))
        key = -1;
    else
        key = own | (db::RowKey(1) << 40);
    QVERIFY(!o.table->fetch(key, {0, 1}));
    QVERIFY(o.table->fetch(own, {0, 1}));
}

void TestJetStore::changedWhileOpen_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("removed") << "remove";
    QTest::newRow("cut short in place to its first pages") << "cut";
    QTest::newRow("cut by a page in place") << "cut a page";
    QTest::newRow("grown by part of a page") << "grow a part";
}

// A glossary removed, cut short or left with a partial page while the store has it open: the
// next read says so of the file; it never reads what the file held before.
void TestJetStore::changedWhileOpen()
{
    QFETCH(QString, change);
#ifdef Q_OS_WIN
    if (change == QLatin1String("remove"))
        QSKIP("under Wine a file deleted while open stays readable through the open handle, and "
              "the store does not see that it is gone");
#endif
    Pairs rows;
    for (int i = 0; i < 2000; ++i)
        rows.append({QStringLiteral("термин %1").arg(i), QStringLiteral("определение %1").arg(i)});
    QTemporaryDir dir;
    const QString path = writeGlossary(dir, rows);
    const auto store = db::openJetStore(path);
    const QList<db::Row> before = scanAll(*store->openTable(QStringLiteral("glossary")));
    QCOMPARE(pairsOf(before), rows);

    if (change == QLatin1String("remove")) {
        QVERIFY(QFile::remove(path));
    } else {
        QFile file(path);
        const qint64 size = change == QLatin1String("cut")          ? 4 * PageSize
                            : change == QLatin1String("cut a page") ? file.size() - PageSize
                                                                    : file.size() + 100;
        QVERIFY(file.resize(size));
    }
    const std::optional<QString> error = storeError([&] {
        const auto table = store->openTable(QStringLiteral("glossary"));
        for (const db::Row &row : before)
            table->fetch(row.key, {0, 1});
        scanAll(*table);
    });
    QVERIFY(error);
    QVERIFY2(namesFile(*error, path), qPrintable(*error));
}

void TestJetStore::truncated_data()
{
    QTest::addColumn<int>("keepPercent"); // of the file; 0: keep bytesOrCut bytes
    QTest::addColumn<int>("bytesOrCut");  // with a percentage, bytes cut from the end when negative
    QTest::newRow("a hundred bytes") << 0 << 100;
    QTest::newRow("the header page") << 0 << PageSize;
    QTest::newRow("three pages") << 0 << 3 * PageSize;
    QTest::newRow("a quarter") << 25 << 0;
    QTest::newRow("half") << 50 << 0;
    QTest::newRow("nine tenths") << 90 << 0;
    QTest::newRow("all but the last page") << 100 << -PageSize;
    QTest::newRow("all but the last byte") << 100 << -1;
}

// A file cut short fails to open or to read; it never reads as fewer rows or other values.
// Only a cut that takes nothing the rows need (a page map the driver has no use for) may
// leave a file that reads, and then it reads whole.
void TestJetStore::truncated()
{
    QFETCH(int, keepPercent);
    QFETCH(int, bytesOrCut);
    Pairs rows;
    for (int i = 0; i < 2000; ++i)
        rows.append({QStringLiteral("термин %1").arg(i), repeated(QStringLiteral("д"), (i * 37) % 3000)});
    QTemporaryDir dir;
    const QByteArray whole = load(writeGlossary(dir, rows));
    qsizetype keep =
        keepPercent == 0 ? bytesOrCut : whole.size() * keepPercent / 100 + (bytesOrCut < 0 ? bytesOrCut : 0);
    if (keepPercent != 0 && keepPercent != 100)
        keep -= keep % PageSize; // whole pages, so the cut is found by what is missing, not by the length
    const QString path = dir.filePath(QStringLiteral("cut.mdb"));
    save(path, whole.left(keep));

    QList<db::Row> read;
    const std::optional<QString> error = storeError([&] { read = scanAll(*open(path).table); });
    if (error)
        QVERIFY2(namesFile(*error, path), qPrintable(*error));
    else
        QCOMPARE(pairsOf(read), rows);
}

void TestJetStore::brokenMemoChain_data()
{
    QTest::addColumn<QString>("fault");
    for (const char *fault :
         {"the second link leads back to the first", "the first link leads to itself",
          "the next to last link leads to itself", "the chain ends early", "a link leads beyond the file"})
        QTest::newRow(fault) << QString::fromLatin1(fault);
}

// A memo's chain of pages is walked with a guard: a loop, an early end or a pointer out of the
// file is an error, never a hang or a shortened memo.
void TestJetStore::brokenMemoChain()
{
    QFETCH(QString, fault);
    QTemporaryDir dir;
    const QString path = writeGlossary(dir, {{"длинное", repeated(QStringLiteral("ц"), 10000)}}, MemoStorage::Chain);
    QByteArray bytes = load(path);
    const QList<MemoLink> links = memoLinks(bytes);
    // The links in chain order: the first is the one no other link leads to.
    QList<MemoLink> chain;
    for (const MemoLink &link : links) {
        if (std::none_of(links.begin(), links.end(), [&](const MemoLink &l) { return l.next == link.pointer(); }))
            chain.append(link);
    }
    QCOMPARE(chain.size(), 1);
    while (chain.last().next != 0) {
        const auto next = std::find_if(links.begin(), links.end(),
                                       [&](const MemoLink &l) { return l.pointer() == chain.last().next; });
        QVERIFY(next != links.end() && chain.size() <= links.size());
        chain.append(*next);
    }
    QVERIFY(chain.size() >= 3);

    if (fault.startsWith(QLatin1String("the second")))
        put32(bytes, chain[1].start, chain[0].pointer());
    else if (fault.startsWith(QLatin1String("the first")))
        put32(bytes, chain[0].start, chain[0].pointer());
    else if (fault.startsWith(QLatin1String("the next to last"))) // read twice, it would fill the value
        put32(bytes, chain[chain.size() - 2].start, chain[chain.size() - 2].pointer());
    else if (fault.contains(QLatin1String("early")))
        put32(bytes, chain[1].start, 0);
    else
        put32(bytes, chain[1].start, std::uint32_t((bytes.size() / PageSize + 3) << 8));
    save(path, bytes);

    const std::optional<QString> error = storeError([&] { scanAll(*open(path).table); });
    QVERIFY(error);
    QVERIFY2(namesFile(*error, path), qPrintable(*error));
}

void TestJetStore::mappedPageNotData_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("damaged"); // else the page is passed over
    QTest::newRow("an index page") << "index" << true;
    QTest::newRow("a page of zeros") << "zeros" << true;
    QTest::newRow("a page of 0xFF") << "ones" << true;
    QTest::newRow("a data page whose free space exceeds the page") << "free space" << true;
    QTest::newRow("a data page of another table") << "owner" << false;
}

// A page the table's usage map lists is its data page; another table's data page there is a stale
// entry and is passed over; anything else is damage, told as such, never rows silently missing.
void TestJetStore::mappedPageNotData()
{
    QFETCH(QString, fault);
    QFETCH(bool, damaged);
    Pairs rows;
    for (int i = 0; i < 2000; ++i)
        rows.append({QStringLiteral("термин %1").arg(i), QStringLiteral("определение %1").arg(i)});
    QTemporaryDir dir;
    const QString path = writeGlossary(dir, rows);
    const QList<db::Row> whole = scanAll(*open(path).table);
    // A data page in the middle of the table's, and the rows it holds.
    const std::uint32_t page = pageOf(whole[whole.size() / 2].key);
    const qsizetype onPage =
        std::count_if(whole.begin(), whole.end(), [&](const db::Row &row) { return pageOf(row.key) == page; });
    QByteArray bytes = load(path);
    const qsizetype at = pageStart(page);
    if (fault == QLatin1String("index"))
        bytes[at] = char(0x04);
    else if (fault == QLatin1String("zeros"))
        bytes.replace(at, PageSize, QByteArray(PageSize, '\0'));
    else if (fault == QLatin1String("ones"))
        bytes.replace(at, PageSize, QByteArray(PageSize, '\xFF'));
    else if (fault == QLatin1String("free space"))
        put16(bytes, at + 2, PageSize + 1);
    else
        put32(bytes, at + 4, 2); // the catalog's
    save(path, bytes);

    QList<db::Row> read;
    const std::optional<QString> error = storeError([&] { read = scanAll(*open(path).table); });
    if (damaged) {
        QVERIFY(error);
        QVERIFY2(namesFile(*error, path) && error->contains(QStringLiteral("повреждён"))
                     && error->contains(QStringLiteral("страницу %1, но это не страница данных").arg(page)),
                 qPrintable(*error));
    } else {
        QVERIFY2(!error, qPrintable(error.value_or(QString())));
        QCOMPARE(read.size(), whole.size() - onPage);
    }
}

// A damaged page three quarters of the way through a large table ends the read at its first row,
// after every row before it and with the message a walk meets it with, and the read is over then.
void TestJetStore::damagedPageInLargeTable()
{
    Pairs rows;
    for (int i = 0; i < 100'000; ++i)
        rows.append({QStringLiteral("термин %1").arg(i), QStringLiteral("определение %1").arg(i)});
    QTemporaryDir dir;
    const QString path = writeGlossary(dir, rows);
    const QList<db::Row> whole = scanAll(*open(path).table);
    QCOMPARE(whole.size(), rows.size());
    const std::uint32_t page = pageOf(whole[whole.size() * 3 / 4].key);
    const auto first =
        std::find_if(whole.begin(), whole.end(), [&](const db::Row &row) { return pageOf(row.key) == page; });
    const qsizetype before = first - whole.begin();
    QByteArray bytes = load(path);
    bytes[pageStart(page)] = char(0x04);
    save(path, bytes);

    const Opened o = open(path);
    const auto cursor = o.table->scan({0, 1});
    QList<db::Row> read;
    db::Row row;
    const std::optional<QString> error = storeError([&] {
        while (cursor->next(row))
            read.append(row);
    });
    QVERIFY(error);
    QVERIFY2(namesFile(*error, path) && error->contains(QStringLiteral("повреждён"))
                 && error->contains(QStringLiteral("страницу %1, но это не страница данных").arg(page)),
             qPrintable(*error));
    QCOMPARE(read.size(), before);
    QCOMPARE(pairsOf(read), pairsOf(whole.mid(0, before)));
    for (qsizetype i = 0; i < before; ++i)
        QCOMPARE(read[i].key, whole[i].key);
    QVERIFY(!cursor->next(row));
}

void TestJetStore::damagedDefinition_data()
{
    QTest::addColumn<QString>("fault");
    for (const char *fault : {"a column name of 65,535 bytes", "a column name longer than Access allows",
                              "more column entries than the page holds", "the definition goes on into itself",
                              "the definition goes on onto a data page"})
        QTest::newRow(fault) << QString::fromLatin1(fault);
}

// A table definition that does not fit its pages is damage, said of the file, not a table
// whose columns seem to be missing.
void TestJetStore::damagedDefinition()
{
    QFETCH(QString, fault);
    QTemporaryDir dir;
    const QString path = writeGlossary(dir, {{"термин", "определение"}});
    QByteArray bytes = load(path);
    // The user table's definition: type 02 01, table type 0x4E at 40.
    std::uint32_t definition = 0;
    for (std::uint32_t page = 3; pageStart(page) < bytes.size(); ++page) {
        if (get16(bytes, pageStart(page)) == 0x0102 && quint8(bytes[pageStart(page) + 40]) == 0x4E)
            definition = page;
    }
    QVERIFY(definition != 0);
    const qsizetype at = pageStart(definition);
    const qsizetype firstName = at + 63 + 2 * 25;            // no indexes; two column entries
    QCOMPARE(get16(bytes, firstName), std::uint16_t(2 * 5)); // "slovo"
    if (fault.contains(QLatin1String("65,535")))
        put16(bytes, firstName, 0xFFFF);
    else if (fault.contains(QLatin1String("longer")))
        put16(bytes, firstName, 2 * 65);
    else if (fault.contains(QLatin1String("entries")))
        put16(bytes, at + 45, 200);
    else if (fault.contains(QLatin1String("itself")))
        put32(bytes, at + 4, definition);
    else
        put32(bytes, at + 4, pageOf(scanAll(*open(path).table)[0].key));
    save(path, bytes);

    const std::optional<QString> error = storeError([&] { open(path); });
    QVERIFY(error);
    QVERIFY2(namesFile(*error, path) && error->contains(QStringLiteral("описание таблицы «glossary»")),
             qPrintable(*error));
}

void TestJetStore::hostileFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("sound"); // the file it was made from
    QTest::newRow("property chain loop") << "hostile/crafted_lvprop_cycle.mdb"
                                         << "MSP_PROJECTS"
                                         << "jet/test2V2003.mdb";
    QTest::newRow("test2V2003_001") << "hostile/test2V2003_001.mdb"
                                    << "MSP_PROJECTS"
                                    << "jet/test2V2003.mdb";
    QTest::newRow("test2V2003_038") << "hostile/test2V2003_038.mdb"
                                    << "MSP_PROJECTS"
                                    << "jet/test2V2003.mdb";
    QTest::newRow("testUnicodeCompV2003_022") << "hostile/testUnicodeCompV2003_022.mdb"
                                              << "Table"
                                              << "jet/testUnicodeCompV2003.mdb";
}

// The files that make libmdb's catalog reader loop forever end here, with an error that names
// the file or with the very rows of the file they were made from.
void TestJetStore::hostileFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, table);
    QFETCH(QString, sound);
    const QString path = sharedFile(file);
    const QString soundPath = sharedFile(sound);
    if (path.isEmpty() || soundPath.isEmpty())
        QSKIP(NoSharedData);

    TableRead read;
    const std::optional<QString> error = storeError([&] { read = readTable(path, table); });
    if (error) {
        QVERIFY2(namesFile(*error, path), qPrintable(*error));
        return;
    }
    const TableRead expected = readTable(soundPath, table);
    QCOMPARE(read.rows.size(), expected.rows.size());
    for (qsizetype i = 0; i < read.rows.size(); ++i)
        QCOMPARE(read.rows[i].values, expected.rows[i].values);
}

// Access 2010's calculated text columns, one with a text result and one with a memo result,
// read as jackcess reads them; the table's definition records 3 rows for the 4 it holds.
void TestJetStore::calculatedAccessFile()
{
    const QString path = sharedFile(QStringLiteral("jet/calcFieldTestV2010.accdb"));
    if (path.isEmpty())
        QSKIP(NoSharedData);
    const Opened o = open(path, QStringLiteral("Table1"));
    const QStringList names{"FirstName", "LastFirst", "AllNames"};
    QList<int> wanted;
    for (const QString &name : names)
        wanted.append(db::indexOfName(o.table->columns(), name, [](const db::ColumnInfo &c) { return c.name; }));
    QCOMPARE(o.table->columns()[wanted[1]].kind, db::ColumnKind::Text);
    QCOMPARE(o.table->columns()[wanted[2]].kind, db::ColumnKind::Memo);
    const auto cursor = o.table->scan(wanted);
    QList<QList<db::Value>> read;
    for (db::Row row; cursor->next(row);)
        read.append(row.values);
    const QList<QList<db::Value>> expected{
        {"Bruce", "Wayne, Bruce", "Wayne, Bruce=Wayne, Bruce"},
        {"Bart", "Simpson, Bart", "Simpson, Bart=Simpson, Bart"},
        {"John", "Doe, John", "Doe, John=Doe, John"},
        {"Test", "User, Test", "User, Test=User, Test"},
    };
    QCOMPARE(read, expected);
}
