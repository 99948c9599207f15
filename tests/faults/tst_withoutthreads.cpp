// The parts that start threads, where the system starts none: each does its work on the calling
// thread, or with the threads it has, and never waits for a thread that was not started. The
// rows read, the damage found, the keys made and the terms found are those made with threads.

#include "db/openstore.h"
#include "db/sqlite/check.h"
#include "faults/refusedthreads.h"
#include "glossaryfixture.h"
#include "sqlitedamage.h"
#include "termlist/prefixindex.h"
#include "termlist/shortkeys.h"

#include <QTemporaryDir>
#include <QTest>

#include <new>
#include <optional>
#include <vector>

namespace {

// The rows of the table: 10,000 terms and their definitions, more than two of the cursor's
// batches, in a b-tree under an interior root.
const QString Schema = QStringLiteral(
    "CREATE TABLE glossary (slovo TEXT, opredelenie TEXT);"
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9999) "
    "INSERT INTO glossary SELECT 'слово ' || i, CASE WHEN i % 7 = 0 THEN NULL ELSE 'определение ' || i END FROM n");

using Rows = std::vector<std::pair<QString, std::optional<QString>>>;

Rows readAll(const QString &path)
{
    db::StoreOptions options;
    options.structureCheck = false;
    const std::unique_ptr<db::StoreDriver> store = db::openStore(path, options);
    const std::unique_ptr<db::RowCursor> cursor = store->openTable(QStringLiteral("glossary"))->scan({0, 1});
    Rows rows;
    while (cursor->advance()) {
        QString term, definition;
        cursor->appendValue(0, term);
        const bool defined = cursor->appendValue(1, definition);
        rows.emplace_back(term, defined ? std::optional(definition) : std::nullopt);
    }
    return rows;
}

// A short key of its own for every text, so that a key missing or misplaced shows.
class HashCollation final : public Collation
{
public:
    int compare(QStringView a, QStringView b) const override { return a.compare(b); }
    std::uint64_t shortKey(QStringView text) const override { return qHash(text) | 1; }
    std::unique_ptr<Collation> clone() const override { return std::make_unique<HashCollation>(); }
};

// A collation that has no memory for a second copy of itself.
class OneCopyCollation final : public Collation
{
public:
    int compare(QStringView a, QStringView b) const override { return a.compare(b); }
    std::unique_ptr<Collation> clone() const override
    {
        if (++m_copies > 1)
            throw std::bad_alloc();
        return std::make_unique<CaseInsensitiveCollation>();
    }

private:
    mutable int m_copies = 0;
};

QString termAt(std::uint32_t i)
{
    return QStringLiteral("термин %1").arg(i, 6, 10, QLatin1Char('0'));
}

} // namespace

class TestWithoutThreads : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void aCursorReadsOnTheCallingThread();
    void aCheckRunsWhenWaitedFor();
    void aCheckWaitingForTheEventLoopStartsItsThreadThere();
    void shortKeysAreMadeByFinish();
    void makersNotAllMadeEndThoseStarted();
    void theFirstSearchMakesTheIndex();

private:
    QTemporaryDir m_dir;
};

void TestWithoutThreads::init()
{
    if (!RefusedThreads::possible())
        QSKIP("this C library has no way to refuse a program's threads");
}

void TestWithoutThreads::aCursorReadsOnTheCallingThread()
{
    const QString path = m_dir.filePath(QStringLiteral("rows.sqlite"));
    fixture::writeSqlite(path, Schema);
    const Rows withThreads = readAll(path);
    QCOMPARE(withThreads.size(), size_t(10'000));
    Rows without;
    {
        const RefusedThreads refusal;
        without = readAll(path);
    }
    QVERIFY(without == withThreads);
}

void TestWithoutThreads::aCheckRunsWhenWaitedFor()
{
    const QString path = m_dir.filePath(QStringLiteral("damaged.sqlite"));
    fixture::writeSqlite(path, Schema);
    fixture::damageSqlite(path, fixture::SqliteDamage::CutLeafCellCount);
    const RefusedThreads refusal;
    {
        db::SqliteCheck check(path, QStringLiteral("glossary"), {});
        const std::optional<EStoreError> finding = check.wait();
        QVERIFY(finding);
        QCOMPARE(finding->fault(), StoreFault::Damaged);
        QVERIFY(!check.wait()); // taken once
    }
    {
        db::SqliteCheck check(path, QStringLiteral("glossary"), {});
        check.dismiss(); // for a reading that failed: not run at all
        QVERIFY(!check.wait());
    }
}

// A check that waits for the event loop starts no thread before it: made while the system starts
// none, it still runs on a thread of its own once the loop runs, and reports from there. Taken or
// dismissed before, it leaves the loop nothing to start.
void TestWithoutThreads::aCheckWaitingForTheEventLoopStartsItsThreadThere()
{
    const QString path = m_dir.filePath(QStringLiteral("damaged.sqlite"));
    fixture::writeSqlite(path, Schema);
    fixture::damageSqlite(path, fixture::SqliteDamage::CutLeafCellCount);
    int reports = 0;
    const auto report = [&reports](const EStoreError &error) {
        QCOMPARE(error.fault(), StoreFault::Damaged);
        ++reports;
    };
    std::optional<RefusedThreads> refusal;
    refusal.emplace();
    db::SqliteCheck started(path, QStringLiteral("glossary"), report, true);
    db::SqliteCheck waited(path, QStringLiteral("glossary"), report, true);
    db::SqliteCheck dismissed(path, QStringLiteral("glossary"), report, true);
    refusal.reset();
    const std::optional<EStoreError> finding = waited.wait(); // on this thread, as none was started
    QVERIFY(finding);
    QCOMPARE(finding->fault(), StoreFault::Damaged);
    dismissed.dismiss();
    QTRY_COMPARE(reports, 1);
    QTest::qWait(50);
    QCOMPARE(reports, 1);
    QVERIFY(!started.wait()); // reported already
}

void TestWithoutThreads::shortKeysAreMadeByFinish()
{
    const HashCollation collation;
    std::optional<RefusedThreads> refusal;
    refusal.emplace();
    ShortKeyMaker maker(collation, 4);
    refusal.reset();
    constexpr std::uint32_t Batches = 6;
    for (std::uint32_t b = 0; b < Batches; ++b)
        maker.add([&](ShortKeyMaker::Texts &texts) {
            std::uint32_t end = 0;
            for (std::uint32_t i = 0; i < ShortKeys::Batch; ++i) {
                const QString text = termAt(b * ShortKeys::Batch + i);
                texts.text.insert(texts.text.end(), text.utf16(), text.utf16() + text.size());
                texts.ends.push_back(end += std::uint32_t(text.size()));
            }
        });
    ShortKeys keys = maker.finish(collation);
    // With no maker, the queue holds as many batches as there were to be makers: finish made
    // their keys, and the sort makes those of the batches declined.
    QCOMPARE(keys.made.size(), size_t(Batches));
    for (std::uint32_t b = 0; b < Batches; ++b) {
        QCOMPARE(bool(keys.made[b]), b < 4);
        if (keys.made[b])
            for (std::uint32_t i = b * ShortKeys::Batch; i < (b + 1) * ShortKeys::Batch; ++i)
                QCOMPARE(keys(i), collation.shortKey(termAt(i)));
    }
}

void TestWithoutThreads::makersNotAllMadeEndThoseStarted()
{
    // The first maker starts, the second cannot be made: the first must end with the
    // constructor, not wait for batches that never come.
    const OneCopyCollation collation;
    QVERIFY_THROWS_EXCEPTION(std::bad_alloc, ShortKeyMaker(collation, 3));
}

void TestWithoutThreads::theFirstSearchMakesTheIndex()
{
    constexpr std::uint32_t Count = 20'000;
    std::vector<QString> texts;
    texts.reserve(Count);
    for (std::uint32_t i = 0; i < Count; ++i)
        texts.push_back(termAt(Count - 1 - i)); // the last position holds the first term
    PrefixSearch search([&](std::uint32_t position) { return QStringView(texts[position]); });
    {
        const RefusedThreads refusal;
        search.prepare(Count);
        QCOMPARE(search.find(QStringLiteral("ТЕРМИН 000000"), Count), int(Count - 1));
        QCOMPARE(search.find(QStringLiteral("термин 0199"), Count), int(Count - 1 - 19'999));
        QCOMPARE(search.find(QStringLiteral("нет"), Count), -1);
    }
    search.reset();
}

QTEST_GUILESS_MAIN(TestWithoutThreads)
#include "tst_withoutthreads.moc"
