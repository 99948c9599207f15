// One result made on a thread of its own: taken once it is there, waited for, stopped (the job
// told through its stop token, its result dropped), its job's exception thrown where it is taken,
// and delivered to the owner's thread from its event loop unless taken or stopped first, or
// another job started since. A thread the system will not start is said at once.

#include "faults/refusedthreads.h"
#include "support/backgroundresult.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>

namespace {

// A gate a job waits at until the test opens it, or until the job is stopped (so that a test that
// fails before it opens the gate does not keep the job waiting).
struct Gate
{
    std::mutex mutex;
    std::condition_variable_any opened;
    bool open = false;

    void pass(const std::stop_token &stop)
    {
        std::unique_lock lock(mutex);
        opened.wait(lock, stop, [&] { return open; });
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

// Runs the events posted to this thread so far.
void deliverPosted()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace

class TestBackgroundResult : public QObject
{
    Q_OBJECT

private slots:
    void takesTheResultOnce();
    void takeWaitsForTheJob();
    void stopAsksTheJobToStopAndDropsItsResult();
    void aFailingJobsExceptionIsThrownWhereTaken();
    void deliversOnTheOwnersThread_data();
    void deliversOnTheOwnersThread();
    void noDeliveryOnceTakenOrStopped_data();
    void noDeliveryOnceTakenOrStopped();
    void aNewJobDropsTheOldOnesDelivery();
    void goingStopsTheJobAndDropsItsDelivery();
    void aThreadNotStartedIsSaid();
};

void TestBackgroundResult::takesTheResultOnce()
{
    BackgroundResult<std::string> result;
    QVERIFY(!result.pending());
    QVERIFY(!result.take());
    QVERIFY(result.start([](const std::stop_token &) { return std::string("made"); }));
    QVERIFY(result.pending());
    QCOMPARE(result.take().value(), std::string("made"));
    QVERIFY(!result.pending());
    QVERIFY(!result.take());
    // Started again, it makes another.
    QVERIFY(result.start([](const std::stop_token &) { return std::string("again"); }));
    result.wait();
    QVERIFY(result.pending());
    QCOMPARE(result.take().value(), std::string("again"));
}

void TestBackgroundResult::takeWaitsForTheJob()
{
    Gate gate;
    std::atomic<bool> ended{false};
    BackgroundResult<int> result;
    QVERIFY(result.start([&](const std::stop_token &stop) {
        gate.pass(stop);
        ended = true;
        return 7;
    }));
    std::jthread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        gate.release();
    });
    QCOMPARE(result.take().value(), 7);
    QVERIFY(ended);
}

void TestBackgroundResult::stopAsksTheJobToStopAndDropsItsResult()
{
    BackgroundResult<int> result;
    std::atomic<bool> running{false};
    QVERIFY(result.start([&](const std::stop_token &stop) {
        running = true;
        while (!stop.stop_requested())
            std::this_thread::yield();
        return 1;
    }));
    QTRY_VERIFY(running);
    result.stop();
    QVERIFY(!result.pending());
    result.wait(); // a job never told to stop would keep this waiting
    QVERIFY(!result.take());
}

void TestBackgroundResult::aFailingJobsExceptionIsThrownWhereTaken()
{
    BackgroundResult<int> result;
    QVERIFY(result.start([](const std::stop_token &) -> int { throw std::runtime_error("no room"); }));
    try {
        (void)result.take();
        QFAIL("the job's exception was not thrown");
    } catch (const std::runtime_error &error) {
        QCOMPARE(error.what(), std::string("no room"));
    }
    QVERIFY(!result.take()); // thrown once
}

void TestBackgroundResult::deliversOnTheOwnersThread_data()
{
    QTest::addColumn<bool>("fails");
    QTest::newRow("a value") << false;
    QTest::newRow("an exception") << true;
}

void TestBackgroundResult::deliversOnTheOwnersThread()
{
    QFETCH(bool, fails);
    BackgroundResult<int> result;
    int deliveries = 0;
    QThread *deliveredOn = nullptr;
    std::string delivered;
    QVERIFY(result.start(
        [fails](const std::stop_token &) {
            if (fails)
                throw std::runtime_error("failed");
            return 5;
        },
        [&] {
            ++deliveries;
            deliveredOn = QThread::currentThread();
            try {
                delivered = std::to_string(result.take().value());
            } catch (const std::runtime_error &error) {
                delivered = error.what();
            }
        }));
    QTRY_COMPARE(deliveries, 1);
    QCOMPARE(deliveredOn, QThread::currentThread());
    QCOMPARE(delivered, std::string(fails ? "failed" : "5"));
    QVERIFY(!result.pending());
    deliverPosted();
    QCOMPARE(deliveries, 1);
}

void TestBackgroundResult::noDeliveryOnceTakenOrStopped_data()
{
    QTest::addColumn<bool>("stopped");
    QTest::newRow("taken") << false;
    QTest::newRow("stopped") << true;
}

void TestBackgroundResult::noDeliveryOnceTakenOrStopped()
{
    QFETCH(bool, stopped);
    BackgroundResult<int> result;
    int deliveries = 0;
    QVERIFY(result.start([](const std::stop_token &) { return 3; }, [&] { ++deliveries; }));
    if (stopped) {
        result.stop();
        result.wait();
    } else {
        QCOMPARE(result.take().value(), 3);
    }
    // The job has ended, its delivery posted before that.
    deliverPosted();
    QCOMPARE(deliveries, 0);
}

void TestBackgroundResult::aNewJobDropsTheOldOnesDelivery()
{
    BackgroundResult<int> result;
    int first = 0, second = 0;
    QVERIFY(result.start([](const std::stop_token &) { return 1; }, [&] { ++first; }));
    result.wait(); // ended, its delivery posted
    Gate gate;
    QVERIFY(result.start(
        [&](const std::stop_token &stop) {
            gate.pass(stop);
            return 2;
        },
        [&] { ++second; }));
    deliverPosted();
    QCOMPARE(first, 0);
    QCOMPARE(second, 0);
    gate.release();
    QTRY_COMPARE(second, 1);
    QCOMPARE(first, 0);
    QCOMPARE(result.take().value(), 2);
}

void TestBackgroundResult::goingStopsTheJobAndDropsItsDelivery()
{
    auto deliveries = std::make_shared<int>(0);
    std::atomic<bool> told{false};
    {
        BackgroundResult<int> result;
        QVERIFY(result.start(
            [&](const std::stop_token &stop) {
                while (!stop.stop_requested())
                    std::this_thread::yield();
                told = true;
                return 0;
            },
            [deliveries] { ++*deliveries; }));
    }
    QVERIFY(told);
    deliverPosted();
    QCOMPARE(*deliveries, 0);
}

void TestBackgroundResult::aThreadNotStartedIsSaid()
{
    if (!RefusedThreads::possible())
        QSKIP("this C library has no way to refuse a program's threads");
    BackgroundResult<int> result;
    std::atomic<bool> ran{false};
    int deliveries = 0;
    {
        const RefusedThreads refusal;
        QVERIFY(!result.start(
            [&](const std::stop_token &) {
                ran = true;
                return 1;
            },
            [&] { ++deliveries; }));
    }
    QVERIFY(!result.pending());
    result.wait(); // at once: there is no thread to wait for
    QVERIFY(!result.take());
    deliverPosted();
    QVERIFY(!ran);
    QCOMPARE(deliveries, 0);
    // Threads again: the same result starts a job.
    QVERIFY(result.start([](const std::stop_token &) { return 2; }));
    QCOMPARE(result.take().value(), 2);
}

QTEST_GUILESS_MAIN(TestBackgroundResult)
#include "tst_backgroundresult.moc"
