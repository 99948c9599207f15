// The queue between threads: push waits for room and offer declines without it, close lets the
// takers empty what waits, stop drops it and releases everyone waiting, and batches given back
// are filled again.

#include "support/batchqueue.h"

#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Batch = std::vector<int>;

std::vector<int> takeAll(BatchQueue<Batch> &queue)
{
    std::vector<int> taken;
    while (std::optional<Batch> batch = queue.take())
        taken.insert(taken.end(), batch->begin(), batch->end());
    return taken;
}

} // namespace

class TestBatchQueue : public QObject
{
    Q_OBJECT

private slots:
    void takesInOrderAndEmptiesOnceClosed();
    void offerDeclinesWhenFullOrStopped();
    void pushWaitsForRoom();
    void stopDropsWhatWaitsAndReleasesWaiters();
    void closeReleasesATakerWaiting();
    void batchesGivenBackAreFilledAgain();
    void manyProducersAndTakers();
};

void TestBatchQueue::takesInOrderAndEmptiesOnceClosed()
{
    BatchQueue<Batch> queue(3, 0);
    QVERIFY(queue.push({1, 2}));
    QVERIFY(queue.offer([](Batch &b) { b = {3}; }));
    QVERIFY(queue.push({4}));
    queue.close();
    QCOMPARE(takeAll(queue), (std::vector<int>{1, 2, 3, 4}));
    QVERIFY(!queue.take());
}

void TestBatchQueue::offerDeclinesWhenFullOrStopped()
{
    BatchQueue<Batch> queue(2, 0);
    int fills = 0;
    const auto fill = [&](Batch &b) {
        ++fills;
        b = {fills};
    };
    QVERIFY(queue.offer(fill));
    QVERIFY(queue.offer(fill));
    QVERIFY(!queue.offer(fill)); // full: declined, and not filled
    QCOMPARE(fills, 2);
    QCOMPARE(queue.take().value(), Batch{1});
    QVERIFY(queue.offer(fill)); // room again
    QCOMPARE(fills, 3);
    queue.stop();
    QVERIFY(!queue.offer(fill));
    QCOMPARE(fills, 3);
}

void TestBatchQueue::pushWaitsForRoom()
{
    BatchQueue<Batch> queue(1, 0);
    QVERIFY(queue.push({1}));
    std::atomic<int> pushed{-1};
    std::jthread producer([&] { pushed = queue.push({2}) ? 1 : 0; });
    // A push that did not wait would have returned long before this.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    QCOMPARE(pushed.load(), -1);
    QCOMPARE(queue.take().value(), Batch{1});
    producer.join();
    QCOMPARE(pushed.load(), 1);
    QCOMPARE(queue.take().value(), Batch{2});
}

void TestBatchQueue::stopDropsWhatWaitsAndReleasesWaiters()
{
    {
        // A full queue: one push waits for room, and what waits is dropped by the stop.
        BatchQueue<Batch> queue(1, 0);
        QVERIFY(queue.push({1}));
        std::atomic<int> pushResult{-1};
        std::jthread producer([&] { pushResult = queue.push({2}) ? 1 : 0; });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        queue.stop();
        producer.join();
        QCOMPARE(pushResult.load(), 0);
        QVERIFY(!queue.take());
        QVERIFY(!queue.push({3}));
    }
    {
        // The batches dropped go at once, with what they hold.
        BatchQueue<std::vector<std::shared_ptr<int>>> queue(2, 0);
        const auto held = std::make_shared<int>(1);
        QVERIFY(queue.push({held}));
        QVERIFY(queue.push({held, held}));
        QCOMPARE(held.use_count(), 4);
        queue.stop();
        QCOMPARE(held.use_count(), 1);
    }
    {
        // An empty queue: the takers waiting return with nothing.
        BatchQueue<Batch> queue(1, 0);
        std::atomic<int> released{0};
        std::vector<std::jthread> takers;
        takers.reserve(3);
        for (int t = 0; t < 3; ++t)
            takers.emplace_back([&] {
                if (!queue.take())
                    ++released;
            });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        queue.stop();
        takers.clear();
        QCOMPARE(released.load(), 3);
    }
}

void TestBatchQueue::closeReleasesATakerWaiting()
{
    BatchQueue<Batch> queue(2, 0);
    std::vector<int> taken;
    std::jthread taker([&] { taken = takeAll(queue); });
    QVERIFY(queue.push({7}));
    queue.close();
    taker.join();
    QCOMPARE(taken, std::vector<int>{7});
}

void TestBatchQueue::batchesGivenBackAreFilledAgain()
{
    BatchQueue<Batch> queue(4, 1);
    Batch first;
    first.reserve(1000);
    const int *memory = first.data();
    queue.giveBack(std::move(first));
    Batch second;
    second.reserve(10);
    queue.giveBack(std::move(second)); // beyond the one spare kept: dropped
    // offer fills the batch given back, with its memory.
    QVERIFY(queue.offer([&](Batch &b) {
        QCOMPARE(b.data(), memory);
        b.push_back(1);
    }));
    QCOMPARE(queue.take()->data(), memory);
    QCOMPARE(queue.spare().capacity(), size_t(0)); // none kept: a new one
    Batch third;
    third.reserve(5);
    const int *thirdMemory = third.data();
    queue.giveBack(std::move(third));
    QCOMPARE(queue.spare().data(), thirdMemory);
}

void TestBatchQueue::manyProducersAndTakers()
{
    constexpr int Producers = 3, Takers = 4, PerProducer = 2000;
    BatchQueue<Batch> queue(2, 4);
    std::vector<std::vector<int>> taken(Takers);
    std::atomic<int> refused{0};
    {
        std::vector<std::jthread> takers;
        takers.reserve(Takers);
        for (int t = 0; t < Takers; ++t)
            takers.emplace_back([&, t] {
                while (std::optional<Batch> batch = queue.take()) {
                    taken[size_t(t)].insert(taken[size_t(t)].end(), batch->begin(), batch->end());
                    batch->clear();
                    queue.giveBack(std::move(*batch));
                }
            });
        {
            std::vector<std::jthread> producers;
            producers.reserve(Producers);
            for (int p = 0; p < Producers; ++p)
                producers.emplace_back([&, p] {
                    for (int i = 0; i < PerProducer; i += 2) {
                        Batch batch = queue.spare();
                        batch.push_back(p * PerProducer + i);
                        batch.push_back(p * PerProducer + i + 1);
                        if (!queue.push(std::move(batch)))
                            ++refused;
                    }
                });
        }
        queue.close();
    }
    QCOMPARE(refused.load(), 0);
    std::vector<int> all;
    for (const auto &t : taken)
        all.insert(all.end(), t.begin(), t.end());
    std::sort(all.begin(), all.end());
    QCOMPARE(all.size(), size_t(Producers * PerProducer));
    for (size_t i = 0; i < all.size(); ++i)
        QCOMPARE(all[i], int(i));
}

QTEST_GUILESS_MAIN(TestBatchQueue)
#include "tst_batchqueue.moc"
