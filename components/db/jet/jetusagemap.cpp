/*
 * Turns a pointer to a map row into a set of page numbers that can be tested one at a time or
 * walked in ascending order. The constructor checks the row and copies it; contains() and
 * Cursor::next() then work from that copy, fetching bitmap pages from the file as they need them.
 * Both treat the map as one run of bits, the lowest bit of each byte first. The map keeps a bare
 * pointer to the file, and a cursor one to the map, so each must outlive what points to it.
 */
#include "db/jet/jetusagemap.h"

#include "db/jet/jetrow.h"

namespace db::jet {

namespace {

constexpr int InlineMap = 0;
constexpr int PagedMap = 1;
constexpr int InlineHeader = 5; // type, start page
constexpr int BitmapHeader = 4; // a bitmap page opens with 05 01 00 00

} // namespace

UsageMap::UsageMap(JetFile &file, std::uint32_t pointer)
    : m_file(&file)
{
    const RowPointer at = rowPointer(pointer);
    const auto bad = [&] {
        corrupt(QStringLiteral("карта страниц таблицы (страница %1, строка %2) испорчена").arg(at.page).arg(at.row));
    };
    if (at.page == 0)
        bad();
    const PagePtr page = file.page(at.page);
    if (page->type() != DataPage || at.row >= rowsOnPage(file, *page))
        bad();
    const std::optional<RowBytes> bytes = locateRow(file, le32(page->data() + 4), page, at.row);
    if (!bytes || bytes->end - bytes->start < 1)
        bad();
    // The row is copied, so the map stays valid without holding its page.
    m_row = QByteArray(reinterpret_cast<const char *>(bytes->page->data() + bytes->start), bytes->end - bytes->start);
    m_type = static_cast<unsigned char>(m_row[0]);
    if (m_type == InlineMap) {
        if (m_row.size() < InlineHeader)
            bad();
        m_startPage = le32(reinterpret_cast<const unsigned char *>(m_row.constData()) + 1);
    } else if (m_type != PagedMap) {
        corrupt(QStringLiteral("карта страниц таблицы неизвестного вида (%1)").arg(m_type));
    }
}

std::uint32_t UsageMap::bitsPerBitmap() const
{
    return std::uint32_t(m_file->pageSize() - BitmapHeader) * 8;
}

// The first byte of a paged row is the type and the rest are 4-byte pointers; a leftover of one to
// three bytes is ignored.
int UsageMap::bitmapCount() const
{
    return m_type == PagedMap ? int((m_row.size() - 1) / 4) : 1;
}

// The sum is taken in 64 bits: a start page near the 32-bit limit would otherwise wrap round to a
// low, plausible page number.
std::uint64_t UsageMap::pageOfBit(std::uint32_t bit) const
{
    return m_type == InlineMap ? std::uint64_t(m_startPage) + bit : bit;
}

const unsigned char *UsageMap::bitmapFor(int index, PagePtr &holder) const
{
    const auto *row = reinterpret_cast<const unsigned char *>(m_row.constData());
    if (m_type == InlineMap)
        return row + InlineHeader;
    const std::uint32_t pointer = le32(row + 1 + 4 * index);
    if (pointer == 0)
        return nullptr; // no page of that stretch of the file belongs to the table
    holder = m_file->page(pointer);
    if (holder->type() != UsageBitmapPage)
        corrupt(QStringLiteral("страница %1 должна быть картой страниц, но ею не является").arg(pointer));
    return holder->data() + BitmapHeader;
}

bool UsageMap::contains(std::uint32_t page) const
{
    std::uint32_t bit = 0;
    int index = 0;
    if (m_type == InlineMap) {
        // Checked before the subtraction, which is unsigned and would wrap.
        if (page < m_startPage)
            return false;
        bit = page - m_startPage;
        if (bit >= std::uint32_t(m_row.size() - InlineHeader) * 8)
            return false;
    } else {
        // With 4096-byte pages a bitmap covers 4092 * 8 = 32736 pages, so page 40000 is bit 7264
        // of bitmap 1: byte 908, bit 0.
        index = int(page / bitsPerBitmap());
        bit = page % bitsPerBitmap();
        if (index >= bitmapCount())
            return false;
    }
    PagePtr holder;
    const unsigned char *bitmap = bitmapFor(index, holder);
    return bitmap && ((bitmap[bit / 8] >> (bit % 8)) & 1);
}

std::optional<std::uint32_t> UsageMap::Cursor::next()
{
    const UsageMap &map = *m_map;
    const std::uint32_t perBitmap =
        map.m_type == InlineMap ? std::uint32_t(map.m_row.size() - InlineHeader) * 8 : map.bitsPerBitmap();
    const std::uint64_t total = std::uint64_t(perBitmap) * map.bitmapCount();

    while (m_bit < total) {
        const int index = int(m_bit / perBitmap);
        // A bitmap page is fetched once, on entering its stretch, and kept in m_bitmap across
        // calls.
        if (index != m_bitmapIndex) {
            m_bitmap.reset();
            m_bitmapIndex = index;
            if (map.m_type == PagedMap && !map.bitmapFor(index, m_bitmap)) {
                // A zero pointer leaves m_bitmap empty, so the whole stretch is skipped before
                // anything reads through it.
                m_bit = std::uint32_t(index + 1) * perBitmap;
                continue;
            }
        }
        const unsigned char *bitmap =
            map.m_type == InlineMap ? reinterpret_cast<const unsigned char *>(map.m_row.constData()) + InlineHeader
                                    : m_bitmap->data() + BitmapHeader;
        const std::uint32_t local = m_bit % perBitmap;
        const unsigned char byte = bitmap[local / 8];
        // Eight clear bits are passed at once, but only from a byte boundary, so that the step
        // cannot jump over bits of the next byte.
        if (byte == 0 && local % 8 == 0) {
            m_bit += 8;
            continue;
        }
        const bool set = (byte >> (local % 8)) & 1;
        const std::uint64_t page = map.pageOfBit(m_bit);
        // Moved on before the result is known, so the next call resumes after this bit.
        ++m_bit;
        if (!set)
            continue;
        if (page >= map.m_file->pageCount())
            corrupt(QStringLiteral("карта страниц таблицы указывает на страницу %1 за концом файла "
                                   "(страниц в файле: %2) — файл, видимо, обрезан")
                        .arg(page)
                        .arg(map.m_file->pageCount()));
        return std::uint32_t(page);
    }
    return std::nullopt;
}

} // namespace db::jet
