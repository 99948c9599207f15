#pragma once

// The order a sorted list keeps its texts in. The list does not choose it: its owner does.

#include <QStringView>

#include <cstdint>
#include <memory>
#include <vector>

class Collation
{
public:
    virtual ~Collation() = default;

    // Negative, zero or positive as a sorts before, with or after b.
    virtual int compare(QStringView a, QStringView b) const = 0;
    // Appends the sort key of text, bytes whose order (as memcmp compares them) is the order of
    // compare(), ending in a zero byte; false, with nothing appended, where the collation has no
    // sort keys and compare() alone decides.
    virtual bool appendSortKey(QStringView text, std::vector<std::uint8_t> &keys) const
    {
        Q_UNUSED(text);
        Q_UNUSED(keys);
        return false;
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
