#include "db/jet/jetrow.h"

namespace db::jet {

namespace {

constexpr int OffsetMask = 0x1FFF;
// A slot's flags. Access marks a deleted row with both; a row that grew out of its page
// keeps only a pointer in its slot (moved), and the row it points to carries the deleted
// bit so that a scan passes it by.
constexpr int DeletedFlag = 0x8000;
constexpr int MovedFlag = 0x4000;
// Rows are addressed with an 8-bit number.
constexpr int MaxRowsPerPage = 256;
// A moved row is moved again at most a few times; a longer chain is a loop.
constexpr int MaxMoves = 8;

struct Slot
{
    int flags = 0;
    int start = 0;
    int end = 0;
};

Slot slotAt(const JetFile &file, const Page &page, int row)
{
    const int rco = file.rowCountOffset();
    const unsigned char *p = page.data();
    const int raw = le16(p + rco + 2 + 2 * row);
    Slot slot;
    slot.flags = raw & (DeletedFlag | MovedFlag);
    slot.start = raw & OffsetMask;
    slot.end = row == 0 ? page.size() : (le16(p + rco + 2 * row) & OffsetMask);
    return slot;
}

void checkBounds(const JetFile &file, const Page &page, int row, const Slot &slot)
{
    const int tableEnd = file.rowCountOffset() + 2 + 2 * rowsOnPage(file, page);
    if (slot.start < tableEnd || slot.start >= slot.end || slot.end > page.size())
        corrupt(QStringLiteral("строка %1 на странице %2 выходит за свои границы").arg(row).arg(page.number));
}

} // namespace

bool isDataPageOf(const Page &page, std::uint32_t ownerPage)
{
    return page.type() == DataPage && le32(page.data() + 4) == ownerPage;
}

int rowsOnPage(const JetFile &file, const Page &page)
{
    const int rco = file.rowCountOffset();
    const int rows = le16(page.data() + rco);
    if (rows > MaxRowsPerPage || rco + 2 + 2 * rows > page.size())
        corrupt(QStringLiteral("на странице %1 слишком много строк (%2)").arg(page.number).arg(rows));
    return rows;
}

std::optional<RowBytes> locateRow(JetFile &file, std::uint32_t ownerPage, const PagePtr &page, int row)
{
    RowBytes found;
    if (!locateRow(file, ownerPage, page, row, found))
        return std::nullopt;
    return found;
}

bool locateRow(JetFile &file, std::uint32_t ownerPage, const PagePtr &page, int row, RowBytes &found)
{
    Slot slot = slotAt(file, *page, row);
    if (slot.flags & DeletedFlag)
        return false;
    checkBounds(file, *page, row, slot);

    PagePtr moved; // the page the row moved to, if it did
    const Page *at = page.get();
    int atRow = row;
    for (int moves = 0; slot.flags & MovedFlag; ++moves) {
        if (moves == MaxMoves || slot.end - slot.start < 4)
            corrupt(QStringLiteral("строка %1 на странице %2 перенесена неверно").arg(atRow).arg(at->number));
        const RowPointer to = rowPointer(le32(at->data() + slot.start));
        PagePtr target = file.page(to.page);
        if (!isDataPageOf(*target, ownerPage) || to.row >= rowsOnPage(file, *target))
            corrupt(QStringLiteral("строка %1 на странице %2 перенесена на чужую страницу %3")
                        .arg(atRow)
                        .arg(at->number)
                        .arg(to.page));
        // The far half is marked deleted by design; only its moved bit means anything here.
        slot = slotAt(file, *target, to.row);
        checkBounds(file, *target, to.row, slot);
        moved = std::move(target);
        at = moved.get();
        atRow = to.row;
    }
    // The page found is referred to anew only where it is another than the last row's: a scan
    // finds rows at a pace where every count of a reference shows.
    const PagePtr &on = moved ? moved : page;
    if (found.page != on)
        found.page = on;
    found.start = slot.start;
    found.end = slot.end;
    return true;
}

RowView::RowView(const RowBytes &row, bool jet3, bool hasVarColumns)
    : m_page(row.page.get())
    , m_start(row.start)
{
    const unsigned char *p = m_page->data();
    const int s = row.start;
    const int e = row.end;
    const auto bad = [&] {
        corrupt(QStringLiteral("строка на странице %1 (байты %2–%3) испорчена").arg(m_page->number).arg(s).arg(e));
    };

    m_countSize = jet3 ? 1 : 2;
    if (e - s < m_countSize + 1)
        bad();
    m_columns = jet3 ? p[s] : le16(p + s);
    const int maskSize = (m_columns + 7) / 8;
    m_maskStart = e - maskSize;
    if (m_maskStart < s + m_countSize)
        bad();
    if (!hasVarColumns) {
        m_dataEnd = m_maskStart;
        return;
    }

    if (!jet3) {
        // From the end: null mask, count of variable columns, their offsets last to first,
        // and before them the offset where the variable data ends.
        if (m_maskStart - 2 < s + m_countSize)
            bad();
        const int count = le16(p + m_maskStart - 2);
        const int tableStart = m_maskStart - 2 - 2 * (count + 1);
        if (tableStart < s + m_countSize)
            bad();
        m_varOffsets.resize(count + 1);
        for (int i = 0; i <= count; ++i)
            m_varOffsets[i] = le16(p + m_maskStart - 4 - 2 * i);
        m_dataEnd = tableStart;
    } else {
        // Jet 3 keeps one byte per offset and a jump table for every 256 bytes of row: an
        // entry names the first offset that lies beyond the next 256-byte boundary.
        if (m_maskStart - 1 < s + m_countSize)
            bad();
        const int count = p[m_maskStart - 1];
        const int rowLength = e - s;
        int jumps = (rowLength - 1) / 256;
        const int offsetsEnd = m_maskStart - 2 - jumps; // the first variable column's offset
        const int tableStart = offsetsEnd - count;      // the end-of-data offset
        if (tableStart < s + m_countSize)
            bad();
        // The last jump entry may be a dummy when the offsets themselves cross the boundary.
        if ((tableStart - s) / 256 < jumps)
            --jumps;
        m_varOffsets.resize(count + 1);
        int used = 0;
        for (int i = 0; i <= count; ++i) {
            while (used < jumps && i == p[m_maskStart - 2 - used])
                ++used;
            m_varOffsets[i] = p[offsetsEnd - i] + 256 * used;
        }
        m_dataEnd = tableStart;
    }
}

Field RowView::field(const ColumnDef &column) const
{
    const unsigned char *p = m_page->data();
    const int s = m_start;
    Field f;
    if (column.number >= m_columns)
        return f; // a column added after the row was written
    if (!((p[m_maskStart + column.number / 8] >> (column.number % 8)) & 1))
        return f;

    const auto bad = [&] {
        corrupt(QStringLiteral("значение столбца «%1» в строке на странице %2 лежит вне строки")
                    .arg(column.name)
                    .arg(m_page->number));
    };
    if (column.fixed) {
        const int start = s + m_countSize + column.fixedOffset;
        if (column.fixedOffset < 0 || column.size < 0 || start + column.size > m_dataEnd)
            bad();
        f = {false, start, column.size};
        return f;
    }
    if (column.varIndex + 1 >= m_varOffsets.size())
        return f; // the row has fewer variable columns than the table: NULL
    const int start = s + m_varOffsets[column.varIndex];
    const int end = s + m_varOffsets[column.varIndex + 1];
    if (start < s + m_countSize || end < start || end > m_dataEnd)
        bad();
    f = {false, start, end - start};
    return f;
}

} // namespace db::jet
