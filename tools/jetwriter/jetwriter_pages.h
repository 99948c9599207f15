#pragma once

// The page level of the Jet 4 writer: the file as a list of 4096-byte pages, data pages
// filled with rows from the end down, page maps, and the RC4 masking of the header.

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

namespace jetwriter::detail {

inline constexpr int kPageSize = 4096;
inline constexpr int kDataPageHeader = 14;  // type, free space, owner, 4 unknown bytes, row count
inline constexpr int kMaxRowsPerPage = 255; // a row pointer keeps the row number in one byte
inline constexpr int kMapRowBytes = 69;     // both map kinds: type byte + 68 bytes
// Memo pages carry this text where a data page names its table definition page.
inline constexpr std::uint32_t kLvalOwner = 'L' | 'V' << 8 | 'A' << 16 | std::uint32_t('L') << 24;

using Page = std::array<std::uint8_t, kPageSize>;

void put16(std::uint8_t *at, std::uint32_t value);
void put32(std::uint8_t *at, std::uint32_t value);
std::uint32_t get16(const std::uint8_t *at);
std::uint32_t get32(const std::uint8_t *at);
void append16(QByteArray &out, std::uint32_t value);
void append32(QByteArray &out, std::uint32_t value);

// The whole file in memory until it is saved. A deque, so that a page stays where it is
// while more are added.
class PageFile
{
public:
    std::uint32_t allocate();
    Page &page(std::uint32_t number);
    std::uint32_t count() const { return std::uint32_t(pages_.size()); }
    QByteArray bytes() const;

private:
    std::deque<Page> pages_;
};

// Adds rows to data pages of one owner (a table definition page, kLvalOwner, or 0 for
// the pages that hold page maps), opening a new page when a row no longer fits.
class RowAppender
{
public:
    RowAppender(PageFile &file, std::uint32_t owner)
        : file_(file)
        , owner_(owner)
    {}

    // Takes a page already allocated (page 1 for the maps) as the first page.
    void adoptPage(std::uint32_t number);
    // How long a row may be to go on the current page; a full page's worth before the first row.
    int room() const;
    void startNewPage();
    // Places the row and returns its pointer, page << 8 | row number.
    std::uint32_t append(QByteArrayView row);
    std::uint8_t *rowAt(std::uint32_t pointer);
    const std::vector<std::uint32_t> &pages() const { return pages_; }

private:
    PageFile &file_;
    std::uint32_t owner_;
    std::vector<std::uint32_t> pages_;
    int rows_ = 0;    // on the current page
    int freeEnd_ = 0; // where the next row must end
};

// A page map row listing pages (ascending). Type 0 (start page and a 512-page bitmap) when
// they fit in one window, else type 1, whose bitmap pages are allocated here in file.
QByteArray pageMap(PageFile &file, const std::vector<std::uint32_t> &pages);

// RC4 in place; Jet masks part of page 0 with it.
void rc4(QByteArrayView key, std::uint8_t *data, int length);

} // namespace jetwriter::detail
