#pragma once

// The order a sorted list keeps its texts in. The list does not choose it: its owner does.

#include <QStringView>

#include <cstdint>
#include <memory>

class Collation
{
public:
    virtual ~Collation() = default;

    // Negative, zero or positive as a sorts before, with or after b.
    virtual int compare(QStringView a, QStringView b) const = 0;
    // The short key of text: the first eight bytes of its sort key as one big-endian number,
    // zero-filled past the key's end. Where two short keys differ, compare() orders the texts as
    // the keys are ordered; equal ones say nothing. 0 for every text where the collation has no
    // sort keys.
    virtual std::uint64_t shortKey(QStringView text) const
    {
        Q_UNUSED(text);
        return 0;
    }
    // A copy that another thread may use while this one is in use.
    virtual std::unique_ptr<Collation> clone() const = 0;
};

// UTF-16 code units compared case-insensitively, as QString compares them: the order of a
// list whose owner has given none.
class CaseInsensitiveCollation final : public Collation
{
public:
    int compare(QStringView a, QStringView b) const override { return a.compare(b, Qt::CaseInsensitive); }
    std::unique_ptr<Collation> clone() const override { return std::make_unique<CaseInsensitiveCollation>(); }
};
