// The short keys a sorted list sorts by: made on other threads while the items are added, and
// made by the sort for the batches those threads had no time for.

#include "termlist/itemstore.h"
#include "termlist/shortkeys.h"

#include <QHash>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>

namespace {

// A gate the makers' collation waits at, so that a test decides when they may go on.
struct Gate
{
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;

    void pass()
    {
        std::unique_lock lock(mutex);
        opened.wait(lock, [&] { return open; });
    }
    void release()
    {
        {
            const std::scoped_lock lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
};

// A short key every text has of its own; with a gate, each key waits for it.
class HashCollation final : public Collation
{
public:
    explicit HashCollation(std::shared_ptr<Gate> gate = nullptr)
        : m_gate(std::move(gate))
    {}
    int compare(QStringView a, QStringView b) const override { return a.compare(b); }
    std::uint64_t shortKey(QStringView text) const override
    {
        if (m_gate)
            m_gate->pass();
        return std::uint64_t(qHash(text, 7)) << 8 | std::uint64_t(text.size() & 0xFF);
    }
    std::unique_ptr<Collation> clone() const override { return std::make_unique<HashCollation>(m_gate); }

private:
    std::shared_ptr<Gate> m_gate;
};

// A collation whose short keys cannot be made: memory runs out. It says when a maker has met that.
class FailingCollation final : public Collation
{
public:
    explicit FailingCollation(std::shared_ptr<std::atomic<bool>> met)
        : m_met(std::move(met))
    {}
    int compare(QStringView a, QStringView b) const override { return a.compare(b); }
    std::uint64_t shortKey(QStringView) const override
    {
        *m_met = true;
        throw std::bad_alloc();
    }
    std::unique_ptr<Collation> clone() const override { return std::make_unique<FailingCollation>(m_met); }

private:
    std::shared_ptr<std::atomic<bool>> m_met;
};

// Hands the batches of items to maker as a list hands them while it fills.
void addBatches(ShortKeyMaker &maker, const ItemStore &items)
{
    for (std::uint32_t first = 0; first + ShortKeys::Batch <= items.size(); first += ShortKeys::Batch) {
        QCOMPARE(maker.next(), first);
        maker.add([&](ShortKeyMaker::Texts &texts) {
            texts.ends.resize(ShortKeys::Batch);
            std::uint32_t end = 0;
            for (std::uint32_t i = 0; i < ShortKeys::Batch; ++i)
                texts.ends[i] = end += items.lengthOf(first + i);
            const char16_t *start = items.chars() + items.startOf(first);
            texts.text.assign(start, start + end);
        });
    }
}

} // namespace

class TestShortKeys : public QObject
{
    Q_OBJECT
private slots:
    void makersFallingBehind_data();
    void makersFallingBehind();
    void aMakersFailureIsThrownByFinish();
};

void TestShortKeys::makersFallingBehind_data()
{
    QTest::addColumn<int>("makers");
    QTest::addColumn<int>("batches");
    QTest::addColumn<int>("tail"); // items after the last whole batch
    QTest::newRow("one maker") << 1 << 8 << 0;
    QTest::newRow("three makers, a part batch after") << 3 << 12 << 1000;
    QTest::newRow("more makers than batches wait") << 4 << 9 << 1;
}

void TestShortKeys::makersFallingBehind()
{
    QFETCH(int, makers);
    QFETCH(int, batches);
    QFETCH(int, tail);
    ItemStore items;
    const auto n = std::uint32_t(batches) * ShortKeys::Batch + std::uint32_t(tail);
    for (std::uint32_t i = 0; i < n; ++i)
        items.append(QStringLiteral("термин %1").arg(i * 7919 % 100'003), i);

    // The makers are held at the gate, each with the batch it took: every batch beyond those and
    // the ones waiting for them is declined, however the threads are scheduled.
    const auto gate = std::make_shared<Gate>();
    const HashCollation plain;
    ShortKeys keys;
    {
        const HashCollation gated(gate);
        ShortKeyMaker maker(gated, size_t(makers));
        addBatches(maker, items);
        gate->release();
        keys = maker.finish(plain);
    }
    QCOMPARE(keys.made.size(), size_t(batches));
    qsizetype declined = 0;
    for (const bool made : keys.made)
        declined += made ? 0 : 1;
    QVERIFY2(declined >= batches - 2 * makers, qPrintable(QString::number(declined)));

    keys.complete(n, plain,
                  [&](std::uint32_t from, std::uint32_t to, const auto &visit) { items.forEachText(from, to, visit); });
    for (std::uint32_t i = 0; i < n; ++i)
        if (keys(i) != plain.shortKey(items.text(i)))
            QFAIL(qPrintable(QStringLiteral("item %1 has a wrong key").arg(i)));
}

// A maker that fails ends its thread, not the program: finish() throws its failure on the adding
// thread, which tells it as it tells its own.
void TestShortKeys::aMakersFailureIsThrownByFinish()
{
    ItemStore items;
    for (std::uint32_t i = 0; i < ShortKeys::Batch; ++i)
        items.append(QStringLiteral("термин %1").arg(i), i);
    const auto met = std::make_shared<std::atomic<bool>>(false);
    const FailingCollation failing(met);
    const HashCollation plain;
    ShortKeyMaker maker(failing, 2);
    addBatches(maker, items);
    QTRY_VERIFY_WITH_TIMEOUT(met->load(), 10'000);
    QVERIFY_THROWS_EXCEPTION(std::bad_alloc, maker.finish(plain));
}

QTEST_GUILESS_MAIN(TestShortKeys)
#include "tst_shortkeys.moc"
