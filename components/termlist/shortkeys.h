#pragma once

// The short keys of a list's items (Collation::shortKey: the first eight bytes of each sort key),
// which settle most comparisons of a sort without the collation, and their making on other cores
// while the items are still being added. The sort (tstrings.cpp) makes the keys the makers did
// not, and sorts by them.

#include "support/batchqueue.h"
#include "termlist/collation.h"
#include "support/parallelsort.h"

#include <QStringView>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The short keys by item, in blocks of many batches, each block taken from the system and given
// back to it whole; and which batches have theirs.
struct ShortKeys
{
    static constexpr std::uint32_t Batch = 4096;
    static constexpr std::uint32_t BlockItems = Batch * 16;

    std::vector<std::unique_ptr<std::uint64_t[]>> blocks;
    std::vector<bool> made; // by batch

    // Where the keys of batch go; the block they lie in is made when first needed.
    std::uint64_t *batch(size_t b);
    std::uint64_t &operator()(std::uint32_t item) const { return blocks[item / BlockItems][item % BlockItems]; }

    // Makes the keys of every batch of the first n items that has none yet, on every core, each
    // thread with a collation of its own. forEachText(from, to, visit) calls visit(item, text) for
    // the items from up to to.
    template <class ForEachText> void complete(size_t n, const Collation &collation, const ForEachText &forEachText);
};

// Makes the short keys of the items a list adds, a batch at a time, on threads of their own while
// the adding thread goes on. Each batch's texts are copied for it, so that the list's own arrays
// may grow meanwhile; the keys are written where only that batch writes. A batch the makers have
// no time for is declined and left to the sort: the texts waiting are copies, and there are never
// more of them than the makers are about to take.
class ShortKeyMaker
{
public:
    // Starts threads makers (none: grow() starts them later), each with a copy of collation,
    // which outlives this object (fewer where the system will not start as many threads).
    ShortKeyMaker(const Collation &collation, size_t threads);
    // Stops the makers at once and waits for them; their keys are dropped.
    ~ShortKeyMaker();
    ShortKeyMaker(const ShortKeyMaker &) = delete;
    ShortKeyMaker &operator=(const ShortKeyMaker &) = delete;

    // Starts makers until threads run, each with a collation of its own (fewer where the system
    // will not start as many threads); never stops one.
    void grow(size_t threads);

    // The first item of the batch expected next.
    std::uint32_t next() const { return std::uint32_t(m_keys.made.size()) * ShortKeys::Batch; }

    // The texts of a batch, one after another, and where each ends.
    struct Texts
    {
        std::vector<char16_t> text;
        std::vector<std::uint32_t> ends;
    };

    // Hands over the next batch, its texts put by fill(Texts &) into buffers used before where
    // there are some; or declines it when every maker has a batch waiting already.
    template <class Fill> void add(const Fill &fill)
    {
        m_keys.made.reserve(m_keys.made.size() + 1);
        const size_t b = m_keys.made.size();
        const bool queued = m_queue.offer([&](Task &task) {
            fill(task.texts);
            task.keys = m_keys.batch(b);
        });
        m_keys.made.push_back(queued);
    }

    // Every batch handed over, its keys made (none for a batch declined); this thread makes them
    // too, with collation. What failed on a maker's thread (memory) is thrown here.
    ShortKeys finish(const Collation &collation);

private:
    struct Task
    {
        Texts texts;
        std::uint64_t *keys = nullptr;
    };
    void make(Task &task, const Collation &collation);
    void failed(std::exception_ptr failure);

    ShortKeys m_keys;             // touched by the adding thread only
    const Collation &m_collation; // what each maker's collation is copied from
    std::mutex m_failureMutex;
    std::exception_ptr m_failure; // the first a maker met: it ended, its batch without keys
    BatchQueue<Task> m_queue;
    bool m_refused = false;              // the system would not start a maker
    std::vector<std::jthread> m_workers; // last, so that they end before the rest goes
};

template <class ForEachText>
void ShortKeys::complete(size_t n, const Collation &collation, const ForEachText &forEachText)
{
    std::vector<size_t> missing;
    for (size_t b = 0; b * Batch < n; ++b)
        if (b >= made.size() || !made[b]) {
            batch(b);
            missing.push_back(b);
        }
    std::atomic<size_t> taken{0};
    parallelFor(threadsFor(missing.size() * Batch), [&](size_t) {
        const std::unique_ptr<Collation> own = collation.clone(); // ICU collators are not shared
        for (size_t m = taken++; m < missing.size(); m = taken++) {
            const auto first = std::uint32_t(missing[m] * Batch);
            forEachText(first, std::uint32_t(std::min<size_t>(n, first + Batch)),
                        [&](std::uint32_t item, QStringView text) { (*this)(item) = own->shortKey(text); });
        }
    });
    made.assign((n + Batch - 1) / Batch, true);
}
