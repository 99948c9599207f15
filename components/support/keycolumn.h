#pragma once

// Row keys in a column of their own, kept in about two bytes each while they allow: the first key
// of every block of Block keys in full, and each key's distance above it in 16 bits, while every
// distance fits (rows read in their store's order have growing keys close together); every key in
// full once one does not. One encoding for every list of row keys the program keeps, in whatever
// growable array its keeper grows its other arrays with (std::vector by default).

#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace db {

template <class T> using StdVector = std::vector<T>;

template <template <class> class Array = StdVector> class BasicKeyColumn
{
public:
    std::size_t size() const { return m_wide.empty() ? m_offsets.size() : m_wide.size(); }

    std::int64_t operator[](std::size_t i) const
    {
        return m_wide.empty() ? m_bases[i / Block] + m_offsets[i] : m_wide[i];
    }

    // Room for count more keys, where they are kept now.
    void reserve(std::size_t count)
    {
        if (!m_wide.empty()) {
            m_wide.reserve(m_wide.size() + count);
            return;
        }
        m_offsets.reserve(m_offsets.size() + count);
        m_bases.reserve((m_offsets.size() + count + Block - 1) / Block);
    }

    // Adds a key whole or not at all: it throws std::bad_alloc, if at all, before anything changes.
    void push_back(std::int64_t key)
    {
        const std::size_t i = size();
        if (m_wide.empty()) {
            const bool first = i % Block == 0;
            const std::uint64_t distance = first ? 0 : std::uint64_t(key) - std::uint64_t(m_bases.back()); // wraps
            if (first || (key >= m_bases.back() && distance <= std::numeric_limits<std::uint16_t>::max())) {
                grow(m_offsets);
                if (first) {
                    grow(m_bases);
                    m_bases.push_back(key);
                }
                m_offsets.push_back(std::uint16_t(distance));
                return;
            }
            widen();
        }
        grow(m_wide);
        m_wide.push_back(key);
    }

private:
    static constexpr std::size_t Block = 64;

    // Room for one more: the array's own way where it has one, else growing by half at a time.
    template <class T> static void grow(Array<T> &values)
    {
        if constexpr (requires { values.prepare(1); })
            values.prepare(1);
        else if (values.size() == values.capacity())
            values.reserve(values.size() + values.size() / 2 + 16);
    }

    void widen()
    {
        Array<std::int64_t> wide;
        wide.reserve(m_offsets.size() * 3 / 2 + 16);
        for (std::size_t i = 0; i < m_offsets.size(); ++i)
            wide.push_back(m_bases[i / Block] + m_offsets[i]);
        m_wide = std::move(wide);
        m_bases = Array<std::int64_t>();
        m_offsets = Array<std::uint16_t>();
    }

    Array<std::int64_t> m_bases;
    Array<std::uint16_t> m_offsets;
    Array<std::int64_t> m_wide; // every key, once one does not fit the blocks
};

using KeyColumn = BasicKeyColumn<>;

} // namespace db
