#pragma once

// The items of a list as they were added: texts with a 64-bit tag each, kept compactly, so that
// a million items cost little more than their characters. The texts lie one after another in one
// UTF-16 buffer; where each begins is found from the start of its block of LengthBlock items and
// the lengths before it, each a byte while it fits. The tags are row keys, kept as every list of
// them is (db/keycolumn.h).
// Items are numbered from 0 in the order added; 32-bit numbers and offsets, so at most four
// thousand million characters.

#include "support/keycolumn.h"
#include "support/podarray.h"

#include <QStringView>

#include <cstdint>

class ItemStore
{
public:
    std::uint32_t size() const { return std::uint32_t(m_lengths.size()); }

    // Adds an item whole or not at all (throws std::bad_alloc where it cannot); returns its number.
    std::uint32_t append(QStringView text, std::int64_t tag);

    QStringView text(std::uint32_t item) const
    {
        return QStringView(m_text.data() + startOf(item), qsizetype(lengthOf(item)));
    }
    std::int64_t tag(std::uint32_t item) const { return m_tags[item]; }
    std::uint32_t lengthOf(std::uint32_t item) const
    {
        const std::uint8_t length = m_lengths[item];
        return length != LongLength ? length : longLengthOf(item);
    }
    // Where the item's text starts in chars().
    std::uint32_t startOf(std::uint32_t item) const
    {
        const std::uint32_t first = item / LengthBlock * LengthBlock;
        std::uint32_t start = m_blockStarts[first / LengthBlock];
        for (std::uint32_t i = first; i < item; ++i)
            start += lengthOf(i);
        return start;
    }
    // Every text, one after another in the order added.
    const char16_t *chars() const { return m_text.data(); }

    // Calls visit(item, text) for the items from up to to, in the order they were added.
    template <class Visit> void forEachText(std::uint32_t from, std::uint32_t to, const Visit &visit) const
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

private:
    std::uint32_t longLengthOf(std::uint32_t item) const;

    static constexpr std::uint32_t LengthBlock = 16;
    static constexpr std::uint8_t LongLength = 0xFF; // the length is in m_longLengths

    PodArray<char16_t> m_text;             // every item's text, in the order added
    PodArray<std::uint32_t> m_blockStarts; // where each block of LengthBlock items starts in m_text
    PodArray<std::uint8_t> m_lengths;
    struct LongLengthOf
    {
        std::uint32_t item, length;
    };
    PodArray<LongLengthOf> m_longLengths; // by item, in item order
    db::BasicKeyColumn<PodArray> m_tags;
};
