#pragma once

// Sorting item numbers on every core, knowing nothing of what the numbers stand for: the caller
// passes the comparison (a maker of one for each thread, since a comparison may hold state that
// threads must not share, such as an ICU collator) and, for the bucket sort, the bucket and key
// of each number. In the shape of LLVM's Support/Parallel.h: parallelFor runs the parts of a
// piece of work, parallelSort and bucketSort build on it. How many threads a piece of work takes
// is threadsFor()'s to say (threadcount.h).

#include "support/threadcount.h"
#include "support/threads.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

// Runs work(0) .. work(count - 1), each on a thread of its own, the first on this one; a part
// the system has no thread for runs on this one too, after the first. No part may wait for
// another.
template <class Work> void parallelFor(size_t count, const Work &work)
{
    if (count == 0)
        return;
    std::vector<std::jthread> workers;
    workers.reserve(count);
    size_t started = 1;
    while (started < count) {
        std::jthread worker = startThread(work, started);
        if (!worker.joinable())
            break;
        workers.push_back(std::move(worker));
        ++started;
    }
    work(0);
    for (size_t t = started; t < count; ++t)
        work(t);
}

// Sorts data in place: one slice a thread sorted on every core, then the sorted runs merged
// pairwise, each round's merges side by side and each merge split among the threads left for it.
// makeLess() gives each thread its own comparison, which must be a strict total order. On threads
// threads, or as many as threadsFor(n) gives.
template <class MakeLess> void parallelSort(std::uint32_t *data, size_t n, const MakeLess &makeLess, size_t threads)
{
    threads = std::max<size_t>(threads, 1);
    const size_t slice = (n + threads - 1) / threads;
    parallelFor(threads, [&](size_t t) {
        const size_t from = std::min(n, t * slice), to = std::min(n, from + slice);
        std::sort(data + from, data + to, makeLess());
    });
    if (threads == 1)
        return;
    std::vector<std::uint32_t> scratch(n);
    std::uint32_t *from = data, *to = scratch.data();
    for (size_t width = slice; width < n; width *= 2) {
        // Each pair of runs is merged in as many pieces as there are threads for it: a piece is
        // the stretch of the output between two places found by binary search in both runs.
        const size_t runs = (n + 2 * width - 1) / (2 * width);
        const size_t pieces = std::max<size_t>(1, threads / runs);
        parallelFor(runs * pieces, [&](size_t task) {
            const size_t r = task / pieces, piece = task % pieces;
            const size_t start = r * 2 * width, mid = std::min(n, start + width), end = std::min(n, start + 2 * width);
            const std::uint32_t *a = from + start, *b = from + mid;
            const size_t na = mid - start, nb = end - mid;
            const auto less = makeLess();
            // How many of the first k merged come from the first run.
            const auto split = [&](size_t k) {
                size_t lo = k > nb ? k - nb : 0, hi = std::min(k, na);
                while (lo < hi) {
                    const size_t i = (lo + hi) / 2, j = k - i;
                    if (j == 0 || less(b[j - 1], a[i]))
                        hi = i;
                    else
                        lo = i + 1;
                }
                return lo;
            };
            const size_t k0 = (na + nb) * piece / pieces, k1 = (na + nb) * (piece + 1) / pieces;
            const size_t i0 = split(k0), i1 = split(k1);
            std::merge(a + i0, a + i1, b + (k0 - i0), b + (k1 - i1), to + start + k0, less);
        });
        std::swap(from, to);
    }
    if (from != data)
        std::copy(from, from + n, data);
}

template <class MakeLess> void parallelSort(std::uint32_t *data, size_t n, const MakeLess &makeLess)
{
    parallelSort(data, n, makeLess, threadsFor(n));
}

// What the buffers of the small buckets' keys may take on all threads together.
inline constexpr size_t LocalSortBytes = size_t(1) << 20;

// Puts 0 .. n - 1 into out in the order of less: a counting sort by bucketOf (below 65536, in
// the order of less), then every bucket sorted on its own, the buckets side by side on every
// core and one larger than a thread's share on every core by itself. keyOf gives a number that
// less orders by first. No buffer the size of the whole is needed besides out. Once stop() is
// true, no more buckets are sorted.
template <class BucketOf, class KeyOf, class MakeLess, class Stop = bool (*)()>
void bucketSort(
    std::uint32_t *out, size_t n, const BucketOf &bucketOf, const KeyOf &keyOf, const MakeLess &makeLess,
    const Stop &stop = [] { return false; })
{
    std::vector<std::uint32_t> starts(size_t(1) << 16 | 1, 0);
    for (size_t i = 0; i < n; ++i)
        ++starts[size_t(bucketOf(i)) + 1];
    for (size_t b = 1; b < starts.size(); ++b)
        starts[b] += starts[b - 1];
    {
        std::vector<std::uint32_t> next(starts.begin(), starts.end() - 1);
        for (size_t i = 0; i < n; ++i)
            out[next[size_t(bucketOf(i))]++] = std::uint32_t(i);
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runs; // the buckets of more than one
    for (size_t b = 0; b + 1 < starts.size(); ++b)
        if (starts[b + 1] - starts[b] > 1)
            runs.emplace_back(starts[b], starts[b + 1]);
    std::sort(runs.begin(), runs.end(),
              [](const auto &x, const auto &y) { return x.second - x.first > y.second - y.first; });
    const size_t threads = threadsFor(n);
    size_t big = 0;
    while (big < runs.size() && threads > 1 && (runs[big].second - runs[big].first) * threads > n && !stop()) {
        parallelSort(out + runs[big].first, runs[big].second - runs[big].first, makeLess);
        ++big;
    }
    // A bucket small enough is sorted as its items' keys beside them, in a buffer of the thread's
    // own: the keys are then read where they lie together, not one by one across all of them.
    struct Keyed
    {
        std::uint64_t key;
        std::uint32_t item;
    };
    const size_t local = std::max<size_t>(1024, LocalSortBytes / (threads * sizeof(Keyed)));
    std::atomic<size_t> taken{big};
    parallelFor(threads, [&](size_t) {
        const auto less = makeLess();
        std::vector<Keyed> keyed;
        for (size_t r = taken++; r < runs.size() && !stop(); r = taken++) {
            std::uint32_t *from = out + runs[r].first, *to = out + runs[r].second;
            if (size_t(to - from) > local) {
                std::sort(from, to, less);
                continue;
            }
            keyed.clear();
            for (const std::uint32_t *i = from; i != to; ++i)
                keyed.push_back({std::uint64_t(keyOf(*i)), *i});
            std::sort(keyed.begin(), keyed.end(), [&](const Keyed &a, const Keyed &b) {
                return a.key != b.key ? a.key < b.key : less(a.item, b.item);
            });
            for (const Keyed &k : keyed)
                *from++ = k.item;
        }
    });
}
