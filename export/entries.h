#pragma once

// A whole glossary read for handing on: the terms as the list orders them, each with its row's
// number in the store's order, and the definitions by that number, kept as UTF-8 (what every
// output format writes) in large blocks.

#include "widgets/tstrings.h"

#include <QStringView>

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace exporting {

class Definitions
{
public:
    // Keeps the next row's definition; std::nullopt is NULL.
    void append(std::optional<QStringView> text);
    std::optional<std::string_view> at(std::size_t row) const
    {
        const Span &span = m_spans[row];
        if (!span.data)
            return std::nullopt;
        return std::string_view(span.data, span.size);
    }
    std::size_t count() const { return m_spans.size(); }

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
    // The list: every term in Russian alphabetical order, equal terms in the store's order; the
    // tag of each is its row's number among the rows read.
    TStrings terms;
    Definitions definitions;

    int count() const { return terms.Count(); }
    QStringView term(int index) const { return terms.view(index); }
    std::optional<std::string_view> definition(int index) const
    {
        return definitions.at(std::size_t(terms.Objects(index)));
    }
};

} // namespace exporting
