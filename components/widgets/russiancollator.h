#pragma once

// Russian alphabetical order, not case-sensitive, through ICU: ё goes with е as dictionaries
// have it. Texts are compared and keyed in UTF-16 as they are, with no conversion.

#include <QStringView>

#include <cstdint>
#include <memory>
#include <vector>

struct UCollator;

class RussianCollator
{
public:
    RussianCollator();
    ~RussianCollator();
    RussianCollator(const RussianCollator &other);
    RussianCollator &operator=(const RussianCollator &) = delete;

    // Negative, zero or positive as a sorts before, with or after b.
    int compare(QStringView a, QStringView b) const;
    // Appends the sort key of text, bytes whose order (as memcmp compares them) is the order of
    // compare(), ending in a zero byte.
    void appendSortKey(QStringView text, std::vector<std::uint8_t> &keys) const;

private:
    struct Closer
    {
        void operator()(UCollator *collator) const;
    };
    std::unique_ptr<UCollator, Closer> m_collator;
};
