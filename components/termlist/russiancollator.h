#pragma once

// Russian alphabetical order, not case-sensitive, through ICU: ё goes with е as dictionaries
// have it. Texts are compared and keyed in UTF-16 as they are, with no conversion.

#include "termlist/collation.h"

struct UCollator;

class RussianCollator final : public Collation
{
public:
    RussianCollator();
    ~RussianCollator() override;
    RussianCollator(const RussianCollator &other);
    RussianCollator &operator=(const RussianCollator &) = delete;

    int compare(QStringView a, QStringView b) const override;
    std::uint64_t shortKey(QStringView text) const override;
    std::unique_ptr<Collation> clone() const override { return std::make_unique<RussianCollator>(*this); }

private:
    struct Closer
    {
        void operator()(UCollator *collator) const;
    };
    std::unique_ptr<UCollator, Closer> m_collator;
};
