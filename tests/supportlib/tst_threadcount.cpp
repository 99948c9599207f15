// How many threads a piece of work takes: in proportion to its items, one for small work, and
// never more than the cores the process may run on, however large the work.

#include "support/threadcount.h"

#include <QTest>

#include <limits>

#ifdef Q_OS_LINUX
#include <sched.h>
#endif

class TestThreadCount : public QObject
{
    Q_OBJECT
private slots:
    void inProportionToTheWork_data();
    void inProportionToTheWork();
    void neverMoreThanTheCoresAllowed();
};

void TestThreadCount::inProportionToTheWork_data()
{
    QTest::addColumn<qulonglong>("items");
    QTest::addColumn<qulonglong>("threads"); // on as many cores as there are
    constexpr qulonglong per = ItemsPerThread;
    QTest::newRow("none") << 0ULL << 1ULL;
    QTest::newRow("ten thousand") << 10'000ULL << 1ULL;
    QTest::newRow("one short of two threads' work") << 2 * per - 1 << 1ULL;
    QTest::newRow("two threads' work") << 2 * per << 2ULL;
    QTest::newRow("five threads' work and some") << 5 * per + 100 << 5ULL;
    QTest::newRow("no end") << qulonglong(std::numeric_limits<std::size_t>::max()) << 16ULL;
}

void TestThreadCount::inProportionToTheWork()
{
    QFETCH(qulonglong, items);
    QFETCH(qulonglong, threads);
    const std::size_t cores = coresAvailable();
    const std::size_t expected = std::min<std::size_t>(threads, std::min<std::size_t>(cores, 16));
    QCOMPARE(threadsFor(items), expected);
    QCOMPARE(helperThreads(items), expected - 1);
}

// Pinned to two cores (as taskset pins it), the largest work takes two threads: one helper.
void TestThreadCount::neverMoreThanTheCoresAllowed()
{
#ifdef Q_OS_LINUX
    cpu_set_t saved;
    QVERIFY(sched_getaffinity(0, sizeof saved, &saved) == 0);
    if (CPU_COUNT(&saved) < 2)
        QSKIP("this process may run on one core only");
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
        if (CPU_ISSET(cpu, &saved)) {
            CPU_SET(cpu, &two);
            ++taken;
        }
    QVERIFY(sched_setaffinity(0, sizeof two, &two) == 0);
    const std::size_t cores = coresAvailable(), threads = threadsFor(std::numeric_limits<std::size_t>::max()),
                      helpers = helperThreads(100 * ItemsPerThread);
    sched_setaffinity(0, sizeof saved, &saved);
    QCOMPARE(cores, std::size_t(2));
    QCOMPARE(threads, std::size_t(2));
    QCOMPARE(helpers, std::size_t(1));
#else
    QSKIP("the affinity is set here through Linux's call");
#endif
}

QTEST_GUILESS_MAIN(TestThreadCount)
#include "tst_threadcount.moc"
