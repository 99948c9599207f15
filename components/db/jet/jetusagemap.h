#pragma once

// A table's map of the pages it owns. Jet keeps it in one of two forms: a bitmap inside
// the map's row (type 0, 8 pages a byte from a start page), or pointers to bitmap pages
// that each cover a fixed run of the file (type 1). Pages come out in ascending order,
// which is the order the rows lie in the file.

#include "db/jet/jetfile.h"

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace db::jet {

class UsageMap
{
public:
    // Reads the map row the pointer leads to. Throws Corrupt.
    UsageMap(JetFile &file, std::uint32_t pointer);

    // Whether the map lists the page. Throws Corrupt when a bitmap page is not one.
    bool contains(std::uint32_t page) const;

    class Cursor
    {
    public:
        // The next page the map lists, std::nullopt after the last. Throws Corrupt when the
        // map lists a page beyond the end of the file: the file has been cut short.
        std::optional<std::uint32_t> next();

    private:
        friend class UsageMap;
        explicit Cursor(const UsageMap &map)
            : m_map(&map)
        {}

        const UsageMap *m_map;
        std::uint32_t m_bit = 0; // the next bit to look at, counted over the whole map
        PagePtr m_bitmap;        // type 1: the bitmap page being read
        int m_bitmapIndex = -1;
    };
    Cursor pages() const { return Cursor(*this); }

private:
    // The bitmap bytes of the index-th bitmap (the only one of an inline map); nullptr when
    // the map has no bitmap there. holder keeps a bitmap page alive.
    const unsigned char *bitmapFor(int index, PagePtr &holder) const;
    std::uint32_t bitsPerBitmap() const;
    int bitmapCount() const;
    std::uint64_t pageOfBit(std::uint32_t bit) const;

    JetFile *m_file;
    QByteArray m_row;
    int m_type = 0;
    std::uint32_t m_startPage = 0; // type 0
};

} // namespace db::jet
