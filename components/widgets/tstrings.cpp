#include "widgets/tstrings.h"

#include "errors.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

using Order = QList<std::uint32_t>;

size_t threadsFor(size_t n)
{
    return n < 10'000 ? 1 : std::clamp<size_t>(size_t(QThread::idealThreadCount()), 1, 16);
}

// Runs work(0) .. work(count - 1), each on a thread of its own, the first on this one.
template <class Work> void onEveryCore(size_t count, const Work &work)
{
    std::vector<std::jthread> workers;
    workers.reserve(count);
    for (size_t t = 1; t < count; ++t)
        workers.emplace_back(work, t);
    work(0);
}

// Sorts data in place: slices sorted on every core, then merged pairwise, each round's merges
// side by side. makeLess() gives each thread its comparison, which must be a strict total order.
template <class MakeLess> void parallelSort(std::uint32_t *data, size_t n, const MakeLess &makeLess)
{
    const size_t threads = threadsFor(n);
    const size_t slice = (n + threads - 1) / std::max<size_t>(threads, 1);
    onEveryCore(threads, [&](size_t t) {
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
        onEveryCore(runs * pieces, [&](size_t task) {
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

// What the buffers of the small buckets' keys may take on all threads together.
constexpr size_t LocalSortBytes = size_t(1) << 20;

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
    onEveryCore(threads, [&](size_t) {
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

// A unit of text folded as QStringView's case-insensitive comparison folds it: a low surrogate
// after a high one stands for the folded code point of the pair. Plus one, so that a text that
// has ended (0) comes before any unit.
inline char32_t foldedAt(const QChar *text, qsizetype i)
{
    char32_t c = text[i].unicode();
    if (QChar::isLowSurrogate(c) && i > 0 && text[i - 1].isHighSurrogate())
        c = QChar::surrogateToUcs4(text[i - 1].unicode(), c);
    return QChar::toCaseFolded(c) + 1;
}

// Texts in the folded order: the folded units compared one by one, a text before any longer
// one that it begins.
int foldedCompare(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char32_t x = foldedAt(a.data(), i), y = foldedAt(b.data(), i);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

} // namespace

// The list positions ordered by their folded text (then by position), so that the items that
// begin with a prefix, not case-sensitive, stand together; and the smallest position of every
// run of them found in a sparse table of block minima. A search is two binary searches and one
// table look-up, with at most two blocks read.
class TStrings::PrefixIndex
{
public:
    // Made whole, unless stop becomes true meanwhile: then it is left unfinished, for nothing to use.
    PrefixIndex(const TStrings &list, const std::atomic<bool> &stop)
        : m_list(list)
    {
        const auto stopped = [&stop] { return stop.load(std::memory_order_relaxed); };
        const size_t n = size_t(list.Count());
        // The positions bucketed by their first folded unit, then every bucket sorted by the rest
        // of its texts; the second unit of each, kept beside the first in one number, settles
        // most comparisons there. The texts lie in the order added, not in the list's, so they
        // are read on every core.
        std::vector<std::uint32_t> heads(n);
        const size_t threads = threadsFor(n), slice = (n + threads - 1) / threads;
        onEveryCore(threads, [&](size_t t) {
            for (size_t p = t * slice; p < std::min(n, (t + 1) * slice); ++p) {
                if (p % 65'536 == 0 && stopped())
                    return;
                const QStringView text = headAt(std::uint32_t(p));
                const auto unit = [&](qsizetype i) {
                    return i < text.size() ? std::min<char32_t>(foldedAt(text.data(), i), 0xFFFF) : 0;
                };
                // The last bucket holds different first units: there the texts alone decide.
                const std::uint32_t first = unit(0);
                heads[p] = first << 16 | (first == 0xFFFF ? 0 : unit(1));
            }
        });
        if (stopped())
            return;
        m_byText.resize(qsizetype(n));
        bucketSort(
            m_byText.data(), n, [&](size_t p) { return std::uint16_t(heads[p] >> 16); },
            [&](std::uint32_t p) { return heads[p]; },
            [&] {
                return [&](std::uint32_t a, std::uint32_t b) {
                    if (heads[a] != heads[b])
                        return heads[a] < heads[b];
                    const int byText = foldedCompare(headAt(a), headAt(b));
                    return byText != 0 ? byText < 0 : a < b;
                };
            },
            stopped);
        std::vector<std::uint32_t>().swap(heads); // given back before the trim below
        if (stopped())
            return;

        std::vector<std::uint32_t> level;
        for (size_t from = 0; from < n; from += Block)
            level.push_back(*std::min_element(m_byText.cbegin() + qsizetype(from),
                                              m_byText.cbegin() + qsizetype(std::min(n, from + Block))));
        m_minima.push_back(std::move(level));
        for (size_t width = 1; 2 * width <= m_minima[0].size(); width *= 2) {
            const std::vector<std::uint32_t> &below = m_minima.back();
            std::vector<std::uint32_t> above(below.size() - width);
            for (size_t b = 0; b < above.size(); ++b)
                above[b] = std::min(below[b], below[b + width]);
            m_minima.push_back(std::move(above));
        }
#ifdef __GLIBC__
        malloc_trim(0); // the heads, given back
#endif
    }

    int find(QStringView prefix) const
    {
        // Where the items that begin with prefix start, and where they end.
        const auto begins = [&](std::uint32_t position) {
            const QStringView text = headAt(position);
            return text.size() >= prefix.size() ? foldedCompare(text.left(prefix.size()), prefix)
                                                : foldedCompare(text, prefix);
        };
        const auto first =
            std::partition_point(m_byText.cbegin(), m_byText.cend(), [&](std::uint32_t p) { return begins(p) < 0; });
        const auto last = std::partition_point(first, m_byText.cend(), [&](std::uint32_t p) { return begins(p) == 0; });
        if (first == last)
            return -1;
        return int(smallest(size_t(first - m_byText.cbegin()), size_t(last - m_byText.cbegin())));
    }

private:
    static constexpr size_t Block = 64;

    QStringView headAt(std::uint32_t position) const
    {
        return m_list.head(int(position));
    }

    std::uint32_t smallest(size_t from, size_t to) const
    {
        const auto scan = [&](size_t a, size_t b) {
            return *std::min_element(m_byText.cbegin() + qsizetype(a), m_byText.cbegin() + qsizetype(b));
        };
        const size_t firstBlock = (from + Block - 1) / Block, endBlock = to / Block;
        if (firstBlock >= endBlock)
            return scan(from, to);
        std::uint32_t best = std::numeric_limits<std::uint32_t>::max();
        if (from < firstBlock * Block)
            best = scan(from, firstBlock * Block);
        if (endBlock * Block < to)
            best = std::min(best, scan(endBlock * Block, to));
        const size_t blocks = endBlock - firstBlock;
        // blocks >= 1 here (firstBlock < endBlock), so level >= 0.
        const size_t level = size_t(std::bit_width(blocks) - 1);
        const std::vector<std::uint32_t> &minima = m_minima[level];
        return std::min(
            {best, minima[firstBlock],
             minima[endBlock - (size_t(1) << level)]}); // NOLINT(clang-analyzer-core.UndefinedBinaryOperatorResult)
    }

    const TStrings &m_list;
    Order m_byText;
    std::vector<std::vector<std::uint32_t>> m_minima; // level k: the least of 2^k blocks from each block on
};

// The sort keys' heads by item, in blocks of many batches, each block taken from the system and
// given back to it whole; and which batches have theirs.
struct TStrings::Heads
{
    static constexpr std::uint32_t Batch = 4096;
    static constexpr std::uint32_t BlockItems = Batch * 16;

    std::vector<std::unique_ptr<std::uint64_t[]>> blocks;
    std::vector<bool> made; // by batch

    // Where the heads of batch go; the block they lie in is made when first needed.
    std::uint64_t *batch(size_t b)
    {
        const size_t block = b * Batch / BlockItems;
        if (blocks.size() <= block)
            blocks.resize(block + 1);
        if (!blocks[block])
            blocks[block] = std::make_unique_for_overwrite<std::uint64_t[]>(BlockItems);
        return blocks[block].get() + b * Batch % BlockItems;
    }
    std::uint64_t &operator()(std::uint32_t item) const { return blocks[item / BlockItems][item % BlockItems]; }
};

// Makes the sort keys' heads of the items a sorted update adds while it adds them, a batch at a
// time, on every core but the adding one. Each batch's texts are copied for it, so that the
// list's own arrays may grow meanwhile; the heads are written where only that batch writes.
class TStrings::HeadMaker
{
public:
    HeadMaker(const Collation &collation, size_t threads)
        : m_threads(threads)
    {
        for (size_t t = 0; t < threads; ++t)
            m_workers.emplace_back([this, own = std::shared_ptr<Collation>(collation.clone())] { work(*own); });
    }
    ~HeadMaker()
    {
        {
            const std::scoped_lock lock(m_mutex);
            m_queue.clear();
            m_stopping = true;
        }
        m_wake.notify_all();
    }

    // The first item of the batch expected next.
    std::uint32_t next() const { return std::uint32_t(m_heads.made.size()) * Heads::Batch; }

    // The texts of a batch, one after another, and where each ends.
    struct Texts
    {
        std::vector<char16_t> text;
        std::vector<std::uint32_t> ends;
    };

    // Hands over the next batch, its texts put by fill(Texts &) into buffers used before where
    // there are some. A batch the makers have no time for is left to the sort: the texts waiting
    // are copies, and there are never more of them than the makers are about to take.
    template <class Fill> void add(const Fill &fill)
    {
        m_heads.made.reserve(m_heads.made.size() + 1);
        Texts texts;
        {
            const std::scoped_lock lock(m_mutex);
            if (m_queue.size() >= m_threads) {
                m_heads.made.push_back(false);
                return;
            }
            if (!m_spare.empty()) {
                texts = std::move(m_spare.back());
                m_spare.pop_back();
            }
        }
        fill(texts);
        std::uint64_t *heads = m_heads.batch(m_heads.made.size());
        {
            const std::scoped_lock lock(m_mutex);
            m_queue.push_back({std::move(texts), heads});
        }
        m_heads.made.push_back(true);
        m_wake.notify_one();
    }

    // Every batch handed over, its heads made (none for a batch left to the sort); this thread
    // makes them too, with collation.
    Heads finish(const Collation &collation)
    {
        {
            const std::scoped_lock lock(m_mutex);
            m_finishing = true;
        }
        m_wake.notify_all();
        while (std::optional<Task> task = take(false))
            make(*task, collation);
        m_workers.clear(); // each worker ends once the queue is empty
        return std::move(m_heads);
    }

private:
    struct Task
    {
        Texts texts;
        std::uint64_t *heads;
    };

    // The next batch waiting, once there is one unless wait is false; none when the work ends.
    std::optional<Task> take(bool wait)
    {
        std::unique_lock lock(m_mutex);
        if (wait)
            m_wake.wait(lock, [&] { return m_stopping || m_finishing || !m_queue.empty(); });
        if (m_queue.empty() || m_stopping)
            return std::nullopt;
        Task task = std::move(m_queue.front());
        m_queue.pop_front();
        return task;
    }

    // Makes the task's heads and keeps its buffers for another batch.
    void make(Task &task, const Collation &collation)
    {
        const Texts &t = task.texts;
        std::uint32_t start = 0;
        for (size_t i = 0; i < t.ends.size(); ++i) {
            task.heads[i] = collation.sortKeyHead(QStringView(t.text.data() + start, qsizetype(t.ends[i] - start)));
            start = t.ends[i];
        }
        const std::scoped_lock lock(m_mutex);
        if (m_spare.size() <= m_threads)
            m_spare.push_back(std::move(task.texts));
    }

    void work(const Collation &collation)
    {
        while (std::optional<Task> task = take(true))
            make(*task, collation);
    }

    const size_t m_threads;
    Heads m_heads; // touched by the adding thread only
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Task> m_queue;
    std::vector<Texts> m_spare;          // buffers of batches done, for the next ones
    bool m_finishing = false;            // no more batches: end once the queue is empty
    bool m_stopping = false;             // end now
    std::vector<std::jthread> m_workers; // last, so that they end before the rest goes
};

TStrings::TStrings()
    : m_collation(std::make_unique<CaseInsensitiveCollation>())
{}

TStrings::~TStrings()
{
    m_headMaker.reset();
    changed();
}

void TStrings::setCollation(std::unique_ptr<Collation> collation)
{
    m_headMaker.reset(); // its heads are those of the order before
    m_collation = collation ? std::move(collation) : std::make_unique<CaseInsensitiveCollation>();
    if (m_sorted)
        sortAll();
}

void TStrings::checkIndex(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

std::uint32_t TStrings::lengthOf(std::uint32_t item) const
{
    const std::uint8_t length = m_lengths[item];
    if (length != LongLength)
        return length;
    const auto at = std::lower_bound(m_longLengths.begin(), m_longLengths.end(), item,
                                     [](const LongLengthOf &entry, std::uint32_t key) { return entry.item < key; });
    return at->length;
}

std::uint32_t TStrings::startOf(std::uint32_t item) const
{
    const std::uint32_t first = item / LengthBlock * LengthBlock;
    std::uint32_t start = m_blockStarts[first / LengthBlock];
    for (std::uint32_t i = first; i < item; ++i)
        start += lengthOf(i);
    return start;
}

template <class Visit> void TStrings::forEachText(std::uint32_t from, std::uint32_t to, const Visit &visit) const
{
    if (from >= to)
        return;
    std::uint32_t start = startOf(from);
    for (std::uint32_t item = from; item < to; ++item) {
        const std::uint32_t length = lengthOf(item);
        visit(item, QStringView(m_text.data() + start, qsizetype(length)));
        start += length;
    }
}

QStringView TStrings::textOf(std::uint32_t item) const
{
    return QStringView(m_text.data() + startOf(item), qsizetype(lengthOf(item)));
}

std::int64_t TStrings::tagOf(std::uint32_t item) const
{
    return m_wideTags.empty() ? m_tagBases[item / TagBlock] + m_tagOffsets[item] : m_wideTags[item];
}

QStringView TStrings::view(int index) const
{
    checkIndex(index);
    return textOf(m_order[index]);
}

QString TStrings::Strings(int index) const
{
    return view(index).toString();
}

std::int64_t TStrings::Objects(int index) const
{
    checkIndex(index);
    return tagOf(m_order[index]);
}

std::uint32_t TStrings::append(QStringView text, std::int64_t tag)
{
    // Item numbers and text offsets are 32-bit: that is four thousand million characters.
    if (m_order.size() >= std::numeric_limits<std::uint32_t>::max()
        || m_text.size() + size_t(text.size()) > std::numeric_limits<std::uint32_t>::max())
        throw std::bad_alloc();
    // Room first, so that an item is added whole or not at all.
    m_text.prepare(size_t(text.size()));
    m_blockStarts.prepare(1);
    m_lengths.prepare(1);
    m_longLengths.prepare(1);
    m_tagBases.prepare(1);
    m_tagOffsets.prepare(1);
    m_wideTags.prepare(m_wideTags.empty() ? 0 : 1);
    m_order.prepare(1);
    const auto item = std::uint32_t(m_order.size());
    if (item % LengthBlock == 0)
        m_blockStarts.push_back(std::uint32_t(m_text.size()));
    m_text.append(text.utf16(), size_t(text.size()));
    if (text.size() < LongLength) {
        m_lengths.push_back(std::uint8_t(text.size()));
    } else {
        m_lengths.push_back(LongLength);
        m_longLengths.push_back({item, std::uint32_t(text.size())});
    }

    if (m_wideTags.empty()) {
        if (item % TagBlock == 0) {
            m_tagBases.push_back(tag);
            m_tagOffsets.push_back(0);
            return item;
        }
        const std::int64_t base = m_tagBases.back();
        const std::uint64_t distance = std::uint64_t(tag) - std::uint64_t(base); // wraps, never overflows
        if (tag >= base && distance <= std::numeric_limits<std::uint16_t>::max()) {
            m_tagOffsets.push_back(std::uint16_t(distance));
            return item;
        }
        PodArray<std::int64_t> wide;
        wide.reserve(size_t(item) * 3 / 2 + 16);
        for (std::uint32_t i = 0; i < item; ++i)
            wide.push_back(m_tagBases[i / TagBlock] + m_tagOffsets[i]);
        m_wideTags = std::move(wide);
        m_tagBases.clear();
        m_tagOffsets.clear();
    }
    m_wideTags.push_back(tag);
    return item;
}

void TStrings::changed()
{
    // An index being made reads the items: it must be done before they change.
    if (m_indexBuilding.valid()) {
        m_stopIndex = true;
        m_indexBuilding.wait();
        m_stopIndex = false;
    }
    m_indexBuilding = {};
    m_prefixIndex.reset();
}

int TStrings::AddObject(QStringView text, std::int64_t tag)
{
    changed();
    const std::uint32_t item = append(text, tag);
    if (!m_sorted || updating()) {
        m_dirty = m_dirty || m_sorted;
        m_order.push_back(item);
        if (m_sorted && (item + 1) % Heads::Batch == 0)
            batchAdded(item + 1 - Heads::Batch);
        return Count() - 1;
    }
    const auto at = std::upper_bound(m_order.begin(), m_order.end(), item, [this](std::uint32_t a, std::uint32_t b) {
        return m_collation->compare(textOf(a), textOf(b)) < 0;
    });
    return int(m_order.insert(at, item) - m_order.begin());
}

void TStrings::batchAdded(std::uint32_t first)
{
    // Only from the first batch on: the heads of a list are made whole or not at all. Where
    // they cannot be made here, the sort makes them all.
    try {
        const int cores = QThread::idealThreadCount();
        if (first == 0 && !m_headMaker && cores > 1)
            m_headMaker = std::make_unique<HeadMaker>(*m_collation, size_t(std::min(cores - 1, 15)));
        if (!m_headMaker || m_headMaker->next() != first)
            return;
        m_headMaker->add([&](HeadMaker::Texts &texts) {
            texts.ends.resize(Heads::Batch);
            std::uint32_t end = 0;
            for (std::uint32_t i = 0; i < Heads::Batch; ++i)
                texts.ends[i] = end += lengthOf(first + i);
            const char16_t *start = m_text.data() + startOf(first);
            texts.text.assign(start, start + end);
        });
    } catch (...) {
        m_headMaker.reset();
    }
}

void TStrings::EndUpdate()
{
    if (m_updating == 0 || --m_updating > 0)
        return;
    if (m_dirty)
        sortAll();
}

void TStrings::prepareSearch()
{
    if (Count() >= 10'000 && !updating() && !m_prefixIndex && !m_indexBuilding.valid())
        m_indexBuilding =
            std::async(std::launch::async, [this] { return std::make_unique<PrefixIndex>(*this, m_stopIndex); });
}

void TStrings::setSorted(bool sorted)
{
    if (m_sorted == sorted)
        return;
    m_headMaker.reset();
    m_sorted = sorted;
    if (sorted)
        sortAll();
}

// The first eight bytes of each collation key made on every core;
// slices sorted on every core and merged. Only texts whose heads are equal are compared in full.
void TStrings::sortAll()
{
    m_dirty = false;
    changed();
    const size_t n = size_t(m_order.size());
    if (n < 2)
        return;

    // The heads an update made while adding, and the rest now, a batch at a time on every core.
    Heads heads = m_headMaker ? m_headMaker->finish(*m_collation) : Heads();
    m_headMaker.reset();
    std::vector<size_t> missing;
    for (size_t b = 0; b * Heads::Batch < n; ++b)
        if (b >= heads.made.size() || !heads.made[b]) {
            heads.batch(b);
            missing.push_back(b);
        }
    std::atomic<size_t> taken{0};
    onEveryCore(threadsFor(missing.size() * Heads::Batch), [&](size_t) {
        const std::unique_ptr<Collation> collation = m_collation->clone(); // ICU collators are not shared
        for (size_t m = taken++; m < missing.size(); m = taken++) {
            const auto first = std::uint32_t(missing[m] * Heads::Batch);
            forEachText(first, std::uint32_t(std::min<size_t>(n, first + Heads::Batch)),
                        [&](std::uint32_t item, QStringView text) { heads(item) = collation->sortKeyHead(text); });
        }
    });
    // Equal texts keep the order they came in: item numbers grow in that order, and equal texts
    // of a list sorted before stand in it too. The first two bytes of the heads make the buckets.
    bucketSort(
        m_order.data(), n, [&](size_t i) { return std::uint16_t(heads(std::uint32_t(i)) >> 48); },
        [&](std::uint32_t item) { return heads(item); },
        [&] {
            return [&heads, collation = std::shared_ptr<const Collation>(m_collation->clone()), this](std::uint32_t a,
                                                                                                      std::uint32_t b) {
                const std::uint64_t x = heads(a), y = heads(b);
                if (x != y)
                    return x < y;
                const int byText = collation->compare(textOf(a), textOf(b));
                return byText != 0 ? byText < 0 : a < b;
            };
        });
    heads = Heads();
#ifdef __GLIBC__
    // The keys and the merge buffer were the largest blocks the list ever takes; give them back.
    malloc_trim(0);
#endif
}

int TStrings::findPrefix(QStringView prefix) const
{
    if (prefix.isEmpty())
        return Count() > 0 ? 0 : -1;
    if (prefix.size() > HeadLength || Count() == 0)
        return -1;
    if (m_indexBuilding.valid())
        m_prefixIndex = m_indexBuilding.get();
    if (!m_prefixIndex)
        m_prefixIndex = std::make_unique<PrefixIndex>(*this, m_stopIndex);
    return m_prefixIndex->find(prefix);
}

int TStrings::occurrence(int index) const
{
    const QStringView text = view(index);
    int before = 0;
    if (!m_sorted) {
        for (int i = 0; i < index; ++i)
            before += view(i) == text ? 1 : 0;
        return before;
    }
    for (int i = index - 1; i >= 0; --i) {
        const QStringView other = view(i);
        if (other == text)
            ++before;
        else if (m_collation->compare(other, text) != 0)
            break;
    }
    return before;
}
