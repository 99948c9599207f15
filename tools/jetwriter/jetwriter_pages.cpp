#include "jetwriter_pages.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace jetwriter::detail {

namespace {

constexpr int kType0WindowPages = 64 * 8;
constexpr int kBitmapPageHeader = 4;
constexpr int kPagesPerBitmapPage = (kPageSize - kBitmapPageHeader) * 8;
constexpr int kType1BitmapPages = (kMapRowBytes - 1) / 4;

} // namespace

void put16(std::uint8_t *at, std::uint32_t value)
{
    at[0] = std::uint8_t(value);
    at[1] = std::uint8_t(value >> 8);
}

void put32(std::uint8_t *at, std::uint32_t value)
{
    put16(at, value & 0xFFFF);
    put16(at + 2, value >> 16);
}

std::uint32_t get16(const std::uint8_t *at)
{
    return at[0] | std::uint32_t(at[1]) << 8;
}

std::uint32_t get32(const std::uint8_t *at)
{
    return get16(at) | get16(at + 2) << 16;
}

void append16(QByteArray &out, std::uint32_t value)
{
    out.append(char(value & 0xFF)).append(char((value >> 8) & 0xFF));
}

void append32(QByteArray &out, std::uint32_t value)
{
    append16(out, value & 0xFFFF);
    append16(out, value >> 16);
}

std::uint32_t PageFile::allocate()
{
    pages_.emplace_back();
    pages_.back().fill(0);
    return count() - 1;
}

Page &PageFile::page(std::uint32_t number)
{
    return pages_.at(number);
}

QByteArray PageFile::bytes() const
{
    QByteArray out;
    out.reserve(qsizetype(pages_.size()) * kPageSize);
    for (const Page &p : pages_)
        out.append(reinterpret_cast<const char *>(p.data()), kPageSize);
    return out;
}

void RowAppender::adoptPage(std::uint32_t number)
{
    Page &p = file_.page(number);
    p[0] = 0x01;
    p[1] = 0x01;
    put32(&p[4], owner_);
    pages_.push_back(number);
    rows_ = 0;
    freeEnd_ = kPageSize;
    put16(&p[2], freeEnd_ - kDataPageHeader);
}

void RowAppender::startNewPage()
{
    adoptPage(file_.allocate());
}

int RowAppender::room() const
{
    if (pages_.empty())
        return kPageSize - kDataPageHeader - 2;
    if (rows_ >= kMaxRowsPerPage)
        return 0;
    return std::max(0, freeEnd_ - (kDataPageHeader + 2 * (rows_ + 1)));
}

std::uint32_t RowAppender::append(QByteArrayView row)
{
    if (row.size() > kPageSize - kDataPageHeader - 2)
        throw std::runtime_error("a row of " + std::to_string(row.size()) + " bytes does not fit on a page");
    if (pages_.empty() || row.size() > room())
        startNewPage();
    Page &p = file_.page(pages_.back());
    freeEnd_ -= int(row.size());
    std::memcpy(&p[freeEnd_], row.data(), size_t(row.size()));
    put16(&p[kDataPageHeader + 2 * rows_], freeEnd_);
    ++rows_;
    put16(&p[12], rows_);
    put16(&p[2], freeEnd_ - (kDataPageHeader + 2 * rows_));
    return pages_.back() << 8 | std::uint32_t(rows_ - 1);
}

std::uint8_t *RowAppender::rowAt(std::uint32_t pointer)
{
    Page &p = file_.page(pointer >> 8);
    return &p[get16(&p[kDataPageHeader + 2 * (pointer & 0xFF)])];
}

QByteArray pageMap(PageFile &file, const std::vector<std::uint32_t> &pages)
{
    QByteArray map(kMapRowBytes, '\0');
    auto *bits = reinterpret_cast<std::uint8_t *>(map.data());
    if (pages.empty() || pages.back() - pages.front() < std::uint32_t(kType0WindowPages)) {
        const std::uint32_t start = pages.empty() ? 0 : pages.front();
        put32(bits + 1, start);
        for (std::uint32_t page : pages)
            bits[5 + (page - start) / 8] |= std::uint8_t(1 << ((page - start) % 8));
        return map;
    }
    // Type 1: bitmap page k covers pages k * 32736 onwards, counted from page 0.
    map[0] = 1;
    std::array<std::uint32_t, kType1BitmapPages> bitmapPage{};
    for (std::uint32_t page : pages) {
        const std::uint32_t k = page / kPagesPerBitmapPage;
        if (k >= bitmapPage.size())
            throw std::runtime_error("the file is too large for a page map");
        if (!bitmapPage[k]) {
            bitmapPage[k] = file.allocate();
            Page &bp = file.page(bitmapPage[k]);
            bp[0] = 0x05;
            bp[1] = 0x01;
            put32(bits + 1 + 4 * k, bitmapPage[k]);
        }
        const std::uint32_t bit = page % kPagesPerBitmapPage;
        file.page(bitmapPage[k])[kBitmapPageHeader + bit / 8] |= std::uint8_t(1 << (bit % 8));
    }
    return map;
}

void rc4(QByteArrayView key, std::uint8_t *data, int length)
{
    std::array<std::uint8_t, 256> s;
    for (int i = 0; i < 256; ++i)
        s[i] = std::uint8_t(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + std::uint8_t(key[i % key.size()])) & 0xFF;
        std::swap(s[i], s[j]);
    }
    for (int n = 0, i = 0, j = 0; n < length; ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        data[n] ^= s[(s[i] + s[j]) & 0xFF];
    }
}

} // namespace jetwriter::detail
