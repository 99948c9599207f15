// The order of a list and its sort: where an item goes when added, the collation's order kept
// after a batch of additions by one sort of them all, and the searches. The items themselves are
// kept by ItemStore, the sort runs on every core (parallelsort.h) by the items' short keys
// (shortkeys.h), and the type-ahead's index is PrefixSearch's (prefixindex.h).

#include "termlist/tstrings.h"

#include "support/errors.h"
#include "support/memorypolicy.h"
#include "support/threadcount.h"
#include "support/parallelsort.h"
#include "termlist/shortkeys.h"

#include <algorithm>
#include <limits>
#include <new>

TStrings::TStrings()
    : m_collation(std::make_unique<CaseInsensitiveCollation>())
    , m_search([this](std::uint32_t position) { return head(int(position)); })
{}

TStrings::~TStrings()
{
    m_keyMaker.reset();
    changed();
}

void TStrings::setCollation(std::unique_ptr<Collation> collation)
{
    m_keyMaker.reset(); // its keys are those of the order before
    m_collation = collation ? std::move(collation) : std::make_unique<CaseInsensitiveCollation>();
    if (m_sorted)
        sortAll();
}

void TStrings::checkIndex(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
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
    return m_items.tag(m_order[index]);
}

void TStrings::changed()
{
    m_search.reset();
}

int TStrings::AddObject(QStringView text, std::int64_t tag)
{
    changed();
    // Item numbers are 32-bit: four thousand million items. Room first, so that an item is added
    // whole or not at all.
    if (m_order.size() >= std::numeric_limits<std::uint32_t>::max())
        throw std::bad_alloc();
    m_order.prepare(1);
    const std::uint32_t item = m_items.append(text, tag);
    if (!m_sorted || updating()) {
        m_dirty = m_dirty || m_sorted;
        m_order.push_back(item);
        if (m_sorted && (item + 1) % ShortKeys::Batch == 0)
            batchAdded(item + 1 - ShortKeys::Batch);
        return Count() - 1;
    }
    const auto at = std::upper_bound(m_order.begin(), m_order.end(), item, [this](std::uint32_t a, std::uint32_t b) {
        return m_collation->compare(textOf(a), textOf(b)) < 0;
    });
    return int(m_order.insert(at, item) - m_order.begin());
}

void TStrings::batchAdded(std::uint32_t first)
{
    // Only from the first batch on: the keys of a list are made whole or not at all. Where
    // they cannot be made here, the sort makes them all. The makers grow in number with the
    // items added, as the work they will have is known only by then.
    try {
        if (first == 0 && !m_keyMaker && coresAvailable() > 1)
            m_keyMaker = std::make_unique<ShortKeyMaker>(*m_collation, 0);
        if (!m_keyMaker || m_keyMaker->next() != first)
            return;
        m_keyMaker->grow(helperThreads(first + ShortKeys::Batch));
        m_keyMaker->add([&](ShortKeyMaker::Texts &texts) {
            texts.ends.resize(ShortKeys::Batch);
            std::uint32_t end = 0;
            for (std::uint32_t i = 0; i < ShortKeys::Batch; ++i)
                texts.ends[i] = end += m_items.lengthOf(first + i);
            const char16_t *start = m_items.chars() + m_items.startOf(first);
            texts.text.assign(start, start + end);
        });
    } catch (...) {
        m_keyMaker.reset();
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
    if (!updating())
        m_search.prepare(size_t(Count()));
}

void TStrings::setSorted(bool sorted)
{
    if (m_sorted == sorted)
        return;
    m_keyMaker.reset();
    m_sorted = sorted;
    if (sorted)
        sortAll();
}

// The short key of every item, those an update made while adding and the rest now on every
// core; then the items bucketed by their keys' first two bytes and each bucket sorted. Only texts
// whose short keys are equal are compared in full.
void TStrings::sortAll()
{
    changed();
    const size_t n = size_t(m_order.size());
    if (n < 2) {
        m_dirty = false;
        return;
    }

    ShortKeys keys = m_keyMaker ? m_keyMaker->finish(*m_collation) : ShortKeys();
    m_keyMaker.reset();
    keys.complete(n, *m_collation, [this](std::uint32_t from, std::uint32_t to, const auto &visit) {
        m_items.forEachText(from, to, visit);
    });
    // Equal texts keep the order they came in: item numbers grow in that order, and equal texts
    // of a list sorted before stand in it too.
    bucketSort(
        m_order.data(), n, [&](size_t i) { return std::uint16_t(keys(std::uint32_t(i)) >> 48); },
        [&](std::uint32_t item) { return keys(item); },
        [&] {
            return [&keys, collation = std::shared_ptr<const Collation>(m_collation->clone()), this](std::uint32_t a,
                                                                                                     std::uint32_t b) {
                const std::uint64_t x = keys(a), y = keys(b);
                if (x != y)
                    return x < y;
                const int byText = collation->compare(textOf(a), textOf(b));
                return byText != 0 ? byText < 0 : a < b;
            };
        });
    keys = ShortKeys();
    m_dirty = false;   // a sort that failed leaves the items in some order, still to be sorted
    trimFreedMemory(); // the keys were the largest blocks the list ever takes
}

int TStrings::findPrefix(QStringView prefix) const
{
    if (prefix.isEmpty())
        return Count() > 0 ? 0 : -1;
    if (prefix.size() > HeadLength || Count() == 0)
        return -1;
    return m_search.find(prefix, size_t(Count()));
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
