#include "termlist/itemstore.h"

#include <algorithm>
#include <limits>
#include <new>

std::uint32_t ItemStore::longLengthOf(std::uint32_t item) const
{
    const auto at = std::lower_bound(m_longLengths.begin(), m_longLengths.end(), item,
                                     [](const LongLengthOf &entry, std::uint32_t key) { return entry.item < key; });
    return at->length;
}

std::uint32_t ItemStore::append(QStringView text, std::int64_t tag)
{
    if (m_lengths.size() >= std::numeric_limits<std::uint32_t>::max()
        || m_text.size() + size_t(text.size()) > std::numeric_limits<std::uint32_t>::max())
        throw std::bad_alloc();
    // Room first, so that an item is added whole or not at all.
    m_text.prepare(size_t(text.size()));
    m_blockStarts.prepare(1);
    m_lengths.prepare(1);
    m_longLengths.prepare(1);
    m_tags.push_back(tag); // the first change, after everything that may fail
    const auto item = std::uint32_t(m_lengths.size());
    if (item % LengthBlock == 0)
        m_blockStarts.push_back(std::uint32_t(m_text.size()));
    m_text.append(text.utf16(), size_t(text.size()));
    if (text.size() < LongLength) {
        m_lengths.push_back(std::uint8_t(text.size()));
    } else {
        m_lengths.push_back(LongLength);
        m_longLengths.push_back({item, std::uint32_t(text.size())});
    }
    return item;
}
