#pragma once

// A growable array of plain values whose appends are inlined and whose storage grows with
// realloc: a large block is moved by remapping its pages rather than copied, so growing a
// buffer of many megabytes never holds its old and new copies at once.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

template <class T> class PodArray
{
    static_assert(std::is_trivially_copyable_v<T>);

public:
    PodArray() = default;
    PodArray(const PodArray &) = delete;
    PodArray &operator=(const PodArray &) = delete;
    PodArray(PodArray &&other) noexcept
        : m_data(std::exchange(other.m_data, nullptr))
        , m_size(std::exchange(other.m_size, 0))
        , m_capacity(std::exchange(other.m_capacity, 0))
    {}
    PodArray &operator=(PodArray &&other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
        return *this;
    }
    ~PodArray() { std::free(m_data); }

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T *data() { return m_data; }
    const T *data() const { return m_data; }
    T *begin() { return m_data; }
    T *end() { return m_data + m_size; }
    const T *begin() const { return m_data; }
    const T *end() const { return m_data + m_size; }
    T &operator[](size_t i) { return m_data[i]; }
    const T &operator[](size_t i) const { return m_data[i]; }
    const T &back() const { return m_data[m_size - 1]; }

    void push_back(T value)
    {
        prepare(1);
        m_data[m_size++] = value;
    }
    void append(const T *values, size_t count)
    {
        prepare(count);
        if (count > 0)
            std::memcpy(m_data + m_size, values, count * sizeof(T));
        m_size += count;
    }
    T *insert(T *at, T value)
    {
        const size_t i = size_t(at - m_data);
        prepare(1);
        std::memmove(m_data + i + 1, m_data + i, (m_size - i) * sizeof(T));
        m_data[i] = value;
        ++m_size;
        return m_data + i;
    }
    // Makes room for count more values, so that appending them cannot fail.
    void prepare(size_t count)
    {
        if (count > m_capacity - m_size)
            grow(m_size + count);
    }
    void reserve(size_t capacity)
    {
        if (capacity > m_capacity)
            reallocate(capacity);
    }
    // Gives the storage back.
    void clear() { *this = PodArray(); }

private:
    void grow(size_t needed) { reallocate(std::max({needed, m_capacity + m_capacity / 2, size_t(16)})); }
    void reallocate(size_t capacity)
    {
        if (capacity > size_t(-1) / sizeof(T))
            throw std::bad_alloc();
        void *data = std::realloc(m_data, capacity * sizeof(T));
        if (!data)
            throw std::bad_alloc();
        m_data = static_cast<T *>(data);
        m_capacity = capacity;
    }

    T *m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};
