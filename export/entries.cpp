#include "entries.h"

#include "widgets/russiancollator.h"

#include <QStringEncoder>

#include <algorithm>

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

void Definitions::append(std::optional<QStringView> text)
{
    if (!text) {
        m_spans.push_back({nullptr, 0});
        return;
    }
    // Encoded straight into the block: a UTF-16 unit never takes more than three bytes.
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    char *at = reserve(std::size_t(encoder.requiredSpace(text->size())) + 1);
    char *end = encoder.appendToBuffer(at, *text);
    const auto size = std::size_t(end - at);
    m_spans.push_back({at, size});
    m_free += size;
    m_left -= size;
}

Entries::Entries()
{
    terms.setCollation(std::make_unique<RussianCollator>());
    terms.setSorted(true);
}

} // namespace exporting
