#include "widgets/tstrings.h"

#include "errors.h"

#include <QCollatorSortKey>
#include <QThread>

#include <algorithm>
#include <numeric>
#include <optional>
#include <thread>

namespace {

QCollator russianCollator()
{
    // ICU's Russian order puts ё with е, as dictionaries do; case is ignored, not the letters.
    QCollator collator{QLocale(QLocale::Russian, QLocale::Russia)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(false);
    collator.setIgnorePunctuation(false);
    return collator;
}

} // namespace

TStrings::TStrings() : m_collator(russianCollator()) {}

void TStrings::checkIndex(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

QStringView TStrings::view(int index) const
{
    checkIndex(index);
    const Item &item = m_items[size_t(index)];
    return QStringView(m_buffer).mid(qsizetype(item.offset), item.length);
}

QString TStrings::Strings(int index) const
{
    return view(index).toString();
}

std::int64_t TStrings::Objects(int index) const
{
    checkIndex(index);
    return m_items[size_t(index)].tag;
}

int TStrings::AddObject(const QString &text, std::int64_t tag)
{
    const Item item{std::uint64_t(m_buffer.size()), std::uint32_t(text.size()), tag};
    m_buffer.append(text);
    if (!m_sorted || updating()) {
        m_dirty = m_dirty || m_sorted;
        m_items.push_back(item);
        return Count() - 1;
    }
    const auto at = std::upper_bound(m_items.begin(), m_items.end(), item, [this](const Item &a, const Item &b) {
        return m_collator.compare(QStringView(m_buffer).mid(qsizetype(a.offset), a.length),
                                  QStringView(m_buffer).mid(qsizetype(b.offset), b.length))
            < 0;
    });
    return int(m_items.insert(at, item) - m_items.begin());
}

void TStrings::Clear()
{
    m_items.clear();
    m_buffer.clear();
    m_dirty = false;
}

void TStrings::EndUpdate()
{
    if (m_updating > 0 && --m_updating == 0 && m_dirty)
        sortAll();
}

void TStrings::SetSorted(bool sorted)
{
    if (m_sorted == sorted)
        return;
    m_sorted = sorted;
    if (sorted)
        sortAll();
}

// One sort with collation keys, made on every core: a million terms sort in about a second.
void TStrings::sortAll()
{
    m_dirty = false;
    const size_t n = m_items.size();
    if (n < 2)
        return;
    std::vector<std::optional<QCollatorSortKey>> keys(n);
    const size_t threads = std::clamp<size_t>(size_t(QThread::idealThreadCount()), 1, 16);
    const size_t chunk = (n + threads - 1) / threads;
    auto makeKeys = [&](size_t from, size_t to) {
        QCollator collator = russianCollator(); // a collator of its own for each thread
        for (size_t i = from; i < to; ++i) {
            const Item &item = m_items[i];
            keys[i].emplace(collator.sortKey(m_buffer.mid(qsizetype(item.offset), item.length)));
        }
    };
    if (threads == 1 || n < 10'000) {
        makeKeys(0, n);
    } else {
        std::vector<std::jthread> workers;
        for (size_t from = 0; from < n; from += chunk)
            workers.emplace_back(makeKeys, from, std::min(n, from + chunk));
    }

    std::vector<std::uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return keys[a]->compare(*keys[b]) < 0; });
    keys = {};

    std::vector<Item> sorted;
    sorted.reserve(n);
    for (std::uint32_t i : order)
        sorted.push_back(m_items[i]);
    m_items = std::move(sorted);
}

int TStrings::findPrefix(QStringView prefix) const
{
    for (int i = 0; i < Count(); ++i) {
        const Item &item = m_items[size_t(i)];
        if (QStringView(m_buffer).mid(qsizetype(item.offset), item.length).startsWith(prefix, Qt::CaseInsensitive))
            return i;
    }
    return -1;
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
        else if (m_collator.compare(other, text) != 0)
            break;
    }
    return before;
}
