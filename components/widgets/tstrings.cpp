#include "widgets/tstrings.h"

#include "errors.h"

#include <QThread>

#include <algorithm>
#include <cstring>
#include <thread>

TStrings::TStrings() = default;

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

// One sort with collation keys made on every core, compared a machine word at a time: a
// million terms sort in well under a second.
void TStrings::sortAll()
{
    m_dirty = false;
    const size_t n = m_items.size();
    if (n < 2)
        return;

    struct Slice
    {
        std::vector<std::uint8_t> bytes;
        std::vector<std::uint32_t> offsets; // where each item's key starts in bytes
    };
    const size_t threads = n < 10'000 ? 1 : std::clamp<size_t>(size_t(QThread::idealThreadCount()), 1, 16);
    const size_t chunk = (n + threads - 1) / threads;
    std::vector<Slice> slices(threads);
    auto makeKeys = [&](size_t slice) {
        const RussianCollator collator(m_collator); // ICU collators are not shared between threads
        Slice &out = slices[slice];
        const size_t from = slice * chunk, to = std::min(n, from + chunk);
        out.offsets.reserve(to - from);
        for (size_t i = from; i < to; ++i) {
            out.offsets.push_back(std::uint32_t(out.bytes.size()));
            const Item &item = m_items[i];
            collator.appendSortKey(QStringView(m_buffer).mid(qsizetype(item.offset), item.length), out.bytes);
        }
    };
    {
        std::vector<std::jthread> workers;
        for (size_t t = 1; t < threads; ++t)
            workers.emplace_back(makeKeys, t);
        makeKeys(0);
    }

    // Each entry carries the first eight key bytes, so most comparisons never leave the array.
    struct Entry
    {
        std::uint64_t head;
        const std::uint8_t *key;
        std::uint32_t index;
    };
    std::vector<Entry> order(n);
    for (size_t i = 0; i < n; ++i) {
        const Slice &slice = slices[i / chunk];
        const std::uint8_t *key = slice.bytes.data() + slice.offsets[i % chunk];
        std::uint64_t head = 0;
        for (int b = 0; b < 8; ++b) {
            head = head << 8 | key[b];
            if (key[b] == 0) { // the key ends here: the rest stays zero
                head <<= 8 * (7 - b);
                break;
            }
        }
        order[i] = {head, key, std::uint32_t(i)};
    }
    // Equal keys keep the order the items came in.
    std::sort(order.begin(), order.end(), [](const Entry &a, const Entry &b) {
        if (a.head != b.head)
            return a.head < b.head;
        const int byKey = std::strcmp(reinterpret_cast<const char *>(a.key), reinterpret_cast<const char *>(b.key));
        return byKey != 0 ? byKey < 0 : a.index < b.index;
    });

    std::vector<Item> sorted;
    sorted.reserve(n);
    for (const Entry &entry : order)
        sorted.push_back(m_items[entry.index]);
    m_items = std::move(sorted);
}

int TStrings::findPrefix(QStringView prefix) const
{
    if (prefix.isEmpty())
        return Count() > 0 ? 0 : -1;
    // The first character, folded once, rules out nearly every item before the full comparison.
    const char16_t first = QChar(prefix.front()).toCaseFolded().unicode();
    const QChar *chars = m_buffer.constData();
    for (int i = 0; i < Count(); ++i) {
        const Item &item = m_items[size_t(i)];
        if (item.length < size_t(prefix.size()) || chars[item.offset].toCaseFolded().unicode() != first)
            continue;
        if (QStringView(chars + item.offset, item.length).startsWith(prefix, Qt::CaseInsensitive))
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
