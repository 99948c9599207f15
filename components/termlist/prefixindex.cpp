#include "termlist/prefixindex.h"

#include "support/memorypolicy.h"
#include "support/parallelsort.h"

#include <QList>

#include <algorithm>
#include <bit>
#include <limits>
#include <vector>

namespace {

// A unit of text folded as QStringView's case-insensitive comparison folds it: a low surrogate
// after a high one stands for the folded code point of the pair. Plus one, so that a text that
// has ended (0) comes before any unit.
char32_t foldedAt(const QChar *text, qsizetype i)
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

using HeadAt = PrefixSearch::HeadAt;

} // namespace

// The list positions ordered by their folded text (then by position), so that the items that
// begin with a prefix, not case-sensitive, stand together; and the smallest position of every
// run of them found in a sparse table of block minima. A search is two binary searches and one
// table look-up, with at most two blocks read.
class PrefixIndex
{
public:
    // Made whole for count positions, unless stop becomes true meanwhile: then it is left
    // unfinished, for nothing to use.
    PrefixIndex(size_t count, const HeadAt &headAt, const std::stop_token &stop = {})
        : m_headAt(headAt)
    {
        const auto stopped = [&stop] { return stop.stop_requested(); };
        const size_t n = count;
        // The positions bucketed by their first folded unit, then every bucket sorted by the rest
        // of its texts; the folded pair of each (its first two folded units in one number)
        // settles most comparisons there. The texts may lie in another order than the
        // positions', so they are read on every core.
        std::vector<std::uint32_t> pairs(n);
        const size_t threads = threadsFor(n), slice = (n + threads - 1) / threads;
        parallelFor(threads, [&](size_t t) {
            for (size_t p = t * slice; p < std::min(n, (t + 1) * slice); ++p) {
                if (p % 65'536 == 0 && stopped())
                    return;
                const QStringView text = headAt(std::uint32_t(p));
                const auto unit = [&](qsizetype i) {
                    return i < text.size() ? std::min<char32_t>(foldedAt(text.data(), i), 0xFFFF) : 0;
                };
                // The last bucket holds different first units: there the texts alone decide.
                const std::uint32_t first = unit(0);
                pairs[p] = first << 16 | (first == 0xFFFF ? 0 : unit(1));
            }
        });
        if (stopped())
            return;
        m_byText.resize(qsizetype(n));
        bucketSort(
            m_byText.data(), n, [&](size_t p) { return std::uint16_t(pairs[p] >> 16); },
            [&](std::uint32_t p) { return pairs[p]; },
            [&] {
                return [&](std::uint32_t a, std::uint32_t b) {
                    if (pairs[a] != pairs[b])
                        return pairs[a] < pairs[b];
                    const int byText = foldedCompare(headAt(a), headAt(b));
                    return byText != 0 ? byText < 0 : a < b;
                };
            },
            stopped);
        std::vector<std::uint32_t>().swap(pairs); // given back before the trim below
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
        trimFreedMemory(); // the pairs, given back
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

    QStringView headAt(std::uint32_t position) const { return m_headAt(position); }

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

    const HeadAt &m_headAt;
    QList<std::uint32_t> m_byText;
    std::vector<std::vector<std::uint32_t>> m_minima; // level k: the least of 2^k blocks from each block on
};

PrefixSearch::PrefixSearch(HeadAt headAt)
    : m_headAt(std::move(headAt))
{}

PrefixSearch::~PrefixSearch()
{
    reset();
}

void PrefixSearch::prepare(size_t count)
{
    // Where no thread can be started, the first search makes the index.
    if (count >= 10'000 && !m_index && !m_building.pending())
        m_building.start([this, count](const std::stop_token &stop) {
            return std::make_unique<PrefixIndex>(count, m_headAt, stop);
        });
}

int PrefixSearch::find(QStringView prefix, size_t count)
{
    if (std::optional<std::unique_ptr<PrefixIndex>> built = m_building.take())
        m_index = std::move(*built);
    if (!m_index)
        m_index = std::make_unique<PrefixIndex>(count, m_headAt);
    return m_index->find(prefix);
}

void PrefixSearch::reset()
{
    // An index being made reads the texts: it must be done before they change.
    m_building.stop();
    m_building.wait();
    m_index.reset();
}
