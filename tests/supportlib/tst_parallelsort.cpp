// The parallel sort and the bucket sort against std::stable_sort: from no items to a few hundred
// thousand, with keys all different, few and all equal, on one thread to many, each thread with a
// comparison of its own; and parallelFor, which runs every part even where the system starts no
// thread for it.

#include "faults/refusedthreads.h"
#include "support/parallelsort.h"

#include <QTest>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <numeric>
#include <optional>
#include <random>
#include <thread>
#include <vector>

namespace {

enum class Keys { Different, Few, Equal, Ascending, Descending, SmallBuckets };

std::vector<std::uint64_t> keysOf(Keys kind, size_t n)
{
    std::mt19937_64 random(n);
    std::vector<std::uint64_t> keys(n);
    for (size_t i = 0; i < n; ++i) {
        switch (kind) {
        case Keys::Different: keys[i] = random(); break;
        case Keys::Few: keys[i] = random() % 3 << 62 | random() % 2; break; // in few buckets, too
        case Keys::Equal: keys[i] = 42; break;
        case Keys::Ascending: keys[i] = i / 2; break;
        case Keys::Descending: keys[i] = n - i / 3; break;
        case Keys::SmallBuckets: keys[i] = random() % 2000 << 48 | random() % 4; break; // ties in each
        }
    }
    return keys;
}

// What std::stable_sort makes of the items by their keys alone.
std::vector<std::uint32_t> stableOrder(const std::vector<std::uint64_t> &keys)
{
    std::vector<std::uint32_t> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
    return order;
}

// By key, then by item: the strict total order the sorts require, which std::stable_sort by key
// alone gives too. Each comparison counts it when it is used on a thread other than its first.
struct Less
{
    const std::vector<std::uint64_t> *keys;
    std::atomic<int> *shared;
    mutable std::thread::id user;

    bool operator()(std::uint32_t a, std::uint32_t b) const
    {
        if (user == std::thread::id())
            user = std::this_thread::get_id();
        else if (user != std::this_thread::get_id())
            ++*shared;
        return (*keys)[a] != (*keys)[b] ? (*keys)[a] < (*keys)[b] : a < b;
    }
};

void addCases()
{
    QTest::addColumn<Keys>("kind");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("threads");
    const struct
    {
        const char *name;
        Keys kind;
    } kinds[] = {{"different", Keys::Different},
                 {"few", Keys::Few},
                 {"equal", Keys::Equal},
                 {"ascending", Keys::Ascending},
                 {"descending", Keys::Descending}};
    for (const auto &kind : kinds)
        for (const int n : {0, 1, 2, 5, 1000, 10'001, 65'537, 300'000})
            for (const int threads : {1, 2, 3, 7, 16, 33})
                if (n >= 1000 || kind.kind == Keys::Different)
                    QTest::addRow("%s %d on %d", kind.name, n, threads) << kind.kind << n << threads;
}

} // namespace

class TestParallelSort : public QObject
{
    Q_OBJECT

private slots:
    void parallelSortIsStable_data() { addCases(); }
    void parallelSortIsStable();
    void bucketSortIsStable_data();
    void bucketSortIsStable();
    void parallelForRunsEveryPart_data();
    void parallelForRunsEveryPart();
    void sortsWithThreadsRefused();
};

void TestParallelSort::parallelSortIsStable()
{
    QFETCH(Keys, kind);
    QFETCH(int, n);
    QFETCH(int, threads);
    const std::vector<std::uint64_t> keys = keysOf(kind, size_t(n));
    std::vector<std::uint32_t> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    std::atomic<int> shared{0};
    parallelSort(
        order.data(), order.size(),
        [&] {
            return Less{&keys, &shared, {}};
        },
        size_t(threads));
    QCOMPARE(shared.load(), 0);
    QVERIFY(order == stableOrder(keys));
}

void TestParallelSort::bucketSortIsStable_data()
{
    QTest::addColumn<Keys>("kind");
    QTest::addColumn<int>("n");
    for (const auto &[name, kind] :
         {std::pair{"different", Keys::Different}, std::pair{"few", Keys::Few}, std::pair{"equal", Keys::Equal},
          std::pair{"ascending", Keys::Ascending}, std::pair{"small buckets", Keys::SmallBuckets}})
        for (const int n : {0, 1, 3, 10'000, 300'000})
            QTest::addRow("%s %d", name, n) << kind << n;
}

void TestParallelSort::bucketSortIsStable()
{
    QFETCH(Keys, kind);
    QFETCH(int, n);
    const std::vector<std::uint64_t> keys = keysOf(kind, size_t(n));
    std::vector<std::uint32_t> order(keys.size(), 0);
    std::atomic<int> shared{0};
    bucketSort(
        order.data(), order.size(), [&](size_t i) { return std::uint16_t(keys[i] >> 48); },
        [&](std::uint32_t i) { return keys[i]; },
        [&] {
            return Less{&keys, &shared, {}};
        });
    QCOMPARE(shared.load(), 0);
    QVERIFY(order == stableOrder(keys));
}

void TestParallelSort::parallelForRunsEveryPart_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("refused");
    for (const int count : {0, 1, 2, 9})
        for (const bool refused : {false, true})
            QTest::addRow("%d parts%s", count, refused ? ", no thread started" : "") << count << refused;
}

void TestParallelSort::parallelForRunsEveryPart()
{
    QFETCH(int, count);
    QFETCH(bool, refused);
    if (refused && !RefusedThreads::possible())
        QSKIP("this C library has no way to refuse a program's threads");
    std::vector<std::atomic<int>> runs(static_cast<size_t>(count));
    std::atomic<int> onThisThread{0};
    const std::thread::id self = std::this_thread::get_id();
    {
        std::optional<RefusedThreads> refusal;
        if (refused)
            refusal.emplace();
        parallelFor(size_t(count), [&](size_t part) {
            ++runs[part];
            if (std::this_thread::get_id() == self)
                ++onThisThread;
        });
    }
    for (const auto &r : runs)
        QCOMPARE(r.load(), 1);
    QCOMPARE(onThisThread.load(), refused ? count : std::min(count, 1));
}

void TestParallelSort::sortsWithThreadsRefused()
{
    if (!RefusedThreads::possible())
        QSKIP("this C library has no way to refuse a program's threads");
    const std::vector<std::uint64_t> keys = keysOf(Keys::Few, 50'000);
    std::vector<std::uint32_t> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    std::reverse(order.begin(), order.end());
    std::atomic<int> shared{0};
    {
        const RefusedThreads refusal;
        parallelSort(
            order.data(), order.size(),
            [&] {
                return Less{&keys, &shared, {}};
            },
            8);
    }
    QVERIFY(order == stableOrder(keys));
}

QTEST_GUILESS_MAIN(TestParallelSort)
#include "tst_parallelsort.moc"
