#include "entries.h"

#include "termlist/russiancollator.h"

#include <algorithm>
#include <cstring>

namespace exporting {

char *Definitions::reserve(std::size_t bytes)
{
    if (bytes > m_left) {
        const std::size_t size = std::max(bytes, BlockSize);
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(size));
        m_free = m_blocks.back().get();
        m_left = size;
    }
    return m_free;
}

void Definitions::append(std::optional<QByteArrayView> utf8)
{
    if (!utf8) {
        m_spans.push_back({nullptr, 0});
        return;
    }
    const auto size = std::size_t(utf8->size());
    char *at = reserve(size + 1); // an empty definition too has a place of its own
    std::memcpy(at, utf8->data(), size);
    m_spans.push_back({at, size});
    m_free += size;
    m_left -= size;
}

Entries::Entries()
{
    terms.setCollation(std::make_unique<RussianCollator>());
    terms.setSorted(true);
}

void Entries::sort()
{
    terms.EndUpdate();
    m_rows.resize(std::size_t(terms.Count()));
    for (int i = 0; i < terms.Count(); ++i)
        m_rows[std::size_t(i)] = std::uint32_t(terms.Objects(i));
}

} // namespace exporting
