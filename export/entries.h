#pragma once

// A whole glossary read for handing on: the terms as the list orders them, each with its row's
// number in the store's order, and the definitions by that number, kept as UTF-8 (what every
// output format writes) in large blocks.

#include "termlist/tstrings.h"

#include <QByteArrayView>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace exporting {

class Definitions
{
public:
    // Keeps the next row's definition, UTF-8; std::nullopt is NULL.
    void append(std::optional<QByteArrayView> utf8);
    std::optional<std::string_view> at(std::size_t row) const
    {
        const Span &span = m_spans[row];
        if (!span.data)
            return std::nullopt;
        return std::string_view(span.data, span.size);
    }
    std::size_t count() const { return m_spans.size(); }
    // Asks the processor to fetch where a definition is kept, and at a second call the definition
    // itself, into its cache ahead of need.
    void prefetchSpan(std::size_t row) const { __builtin_prefetch(&m_spans[row]); }
    void prefetchText(std::size_t row) const
    {
        const Span &span = m_spans[row];
        for (std::size_t at = 0; at < std::min<std::size_t>(span.size, 256); at += 64)
            __builtin_prefetch(span.data + at);
    }

private:
    static constexpr std::size_t BlockSize = std::size_t(16) << 20;
    struct Span
    {
        const char *data; // nullptr for NULL
        std::size_t size;
    };
    char *reserve(std::size_t bytes);

    std::vector<std::unique_ptr<char[]>> m_blocks;
    char *m_free = nullptr;
    std::size_t m_left = 0;
    std::vector<Span> m_spans;
};

struct Entries
{
    Entries();
    // Orders the entries by the list, once every row is read.
    void sort();
    // The list: every term in Russian alphabetical order, equal terms in the store's order; the
    // tag of each is its row's number among the rows read.
    TStrings terms;
    Definitions definitions;

    int count() const { return terms.Count(); }
    QStringView term(int index) const { return terms.view(index); }
    // Whether the index-th entry's term is NULL: the list shows it as an empty term and orders it
    // so, and the outputs that can tell the two apart keep it NULL.
    bool termIsNull(int index) const
    {
        return !m_nullTerms.empty()
               && std::binary_search(m_nullTerms.begin(), m_nullTerms.end(), m_rows[std::size_t(index)]);
    }
    // Marks the term of a row read as NULL, the rows in the order they are read.
    void markNullTerm(std::int64_t row) { m_nullTerms.push_back(std::uint32_t(row)); }
    // The definition of the index-th entry. The definitions lie in the order the rows came, so
    // reading them in list order jumps about memory: asked for in order, the ones a little ahead
    // are fetched meanwhile.
    std::optional<std::string_view> definition(int index) const
    {
        const std::size_t ahead = std::size_t(index) + 16;
        if (ahead + 16 < m_rows.size())
            definitions.prefetchSpan(m_rows[ahead + 16]);
        if (ahead < m_rows.size())
            definitions.prefetchText(m_rows[ahead]);
        return definitions.at(m_rows[std::size_t(index)]);
    }

private:
    std::vector<std::uint32_t> m_rows;      // the row of each entry, in list order
    std::vector<std::uint32_t> m_nullTerms; // the rows whose term is NULL, ascending; seldom any
};

} // namespace exporting
