#pragma once

// Where each of a run of values ends in one buffer that holds their text (or bytes) one after
// another, a NULL marked by the top bit of its end. A NULL holds nothing, so its end is the end
// before it: every value starts where the one before it ends, found in one look.

#include <cstddef>
#include <limits>
#include <vector>

template <class Offset> class ValueEnds
{
    static_assert(std::numeric_limits<Offset>::is_integer && !std::numeric_limits<Offset>::is_signed);

public:
    static constexpr Offset NullBit = Offset(1) << (std::numeric_limits<Offset>::digits - 1);
    // The largest end a value may have.
    static constexpr Offset MaxEnd = NullBit - 1;

    std::size_t size() const { return m_ends.size(); }
    void reserve(std::size_t count) { m_ends.reserve(count); }
    void clear() { m_ends.clear(); }
    void resize(std::size_t count) { m_ends.resize(count); }

    // A value ending at end (at most MaxEnd), or a NULL.
    void push(Offset end) { m_ends.push_back(end); }
    void pushNull() { m_ends.push_back((m_ends.empty() ? 0 : m_ends.back()) | NullBit); }

    bool isNull(std::size_t i) const { return (m_ends[i] & NullBit) != 0; }
    Offset start(std::size_t i) const { return i == 0 ? 0 : m_ends[i - 1] & ~NullBit; }
    Offset end(std::size_t i) const { return m_ends[i] & ~NullBit; }

private:
    std::vector<Offset> m_ends;
};
