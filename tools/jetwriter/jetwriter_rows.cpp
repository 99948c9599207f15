// Rows, memo values and table definitions of the Jet 4 writer.

#include "jetwriter_tables.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <stdexcept>

namespace jetwriter::detail {

namespace {

constexpr std::uint32_t kMagic = 1625; // in every table definition and column entry
constexpr std::uint16_t kGeneralSortOrder = 0x0409;
constexpr std::uint8_t kInlineFlag = 0x80;
constexpr std::uint8_t kSinglePageFlag = 0x40;
constexpr std::uint8_t kChainFlag = 0x00;
constexpr int kMaxMemoBytes = (1 << 24) - 1;  // the length field is 24 bits
constexpr int kMaxCompressedMemoChars = 1024; // Jet leaves longer memos uncompressed
constexpr int kChainLinkBytes = 4;
constexpr int kMinChainPiece = 64; // below this, a piece of a chain starts on a fresh page
constexpr int kCalculatedTrailer = 3;
constexpr int kCalculatedOverhead = 16 + 4 + kCalculatedTrailer; // what the wrapper adds to a value
constexpr std::uint8_t kCalculatedFlags = 0xC0;                  // in a column's second flags byte
// The extended date and time is ASCII: days since 0001-01-01 (19 digits), ':', seconds of
// the day (12 digits) and 100-nanosecond units (7), ':', the precision kept (a digit), NUL.
constexpr int kExtendedDateTimeBytes = 42;
constexpr int kExtendedPrecision = 7;

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

// Bytes in the row's fixed area; -1 for a variable column. A Boolean takes none: its value
// is its bit in the null mask.
int fixedWidth(std::uint8_t type)
{
    switch (type) {
    case kBoolean: return 0;
    case kInteger: return 2;
    case kLong: return 4;
    case kDouble:
    case kDateTime:
    case kLargeInt: return 8;
    case kExtendedDateTime: return kExtendedDateTimeBytes;
    default: return -1;
    }
}

bool isTextual(std::uint8_t type)
{
    return type == kText || type == kMemo;
}

struct Layout
{
    std::vector<int> fixedOffset; // per column; 0 for variable ones
    std::vector<int> varIndex;    // per column: its variable slot, or the variable columns before it
    int fixedBytes = 0;
    int varCount = 0;
};

Layout layoutOf(const TableLayout &table)
{
    Layout layout;
    for (const ColumnSpec &column : table.columns) {
        const int width = fixedWidth(column.type);
        layout.varIndex.push_back(layout.varCount);
        layout.fixedOffset.push_back(width >= 0 ? layout.fixedBytes : 0);
        if (width >= 0)
            layout.fixedBytes += width;
        else
            ++layout.varCount;
    }
    return layout;
}

void putDouble(std::uint8_t *at, double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    put32(at, std::uint32_t(bits));
    put32(at + 4, std::uint32_t(bits >> 32));
}

QByteArray extendedDateTime(const QDateTime &when)
{
    const qint64 ticks = qint64(when.time().msecsSinceStartOfDay()) * 10'000;
    return QStringLiteral("%1:%2%3:%4")
               .arg(QDate(1, 1, 1).daysTo(when.date()), 19, 10, QLatin1Char('0'))
               .arg(ticks / 10'000'000, 12, 10, QLatin1Char('0'))
               .arg(ticks % 10'000'000, 7, 10, QLatin1Char('0'))
               .arg(kExtendedPrecision)
               .toLatin1()
           + '\0';
}

// Fixed-width values arrive as text; a malformed one is the caller's mistake, not a NULL.
void putFixed(std::uint8_t *at, std::uint8_t type, const QString &text, const QString &where)
{
    bool ok = false;
    switch (type) {
    case kInteger: {
        const short v = text.trimmed().toShort(&ok);
        put16(at, std::uint16_t(v));
        break;
    }
    case kLong: {
        const int v = text.trimmed().toInt(&ok);
        put32(at, std::uint32_t(v));
        break;
    }
    case kDouble:
    case kDateTime: {
        const double v = text.trimmed().toDouble(&ok);
        putDouble(at, v);
        break;
    }
    case kLargeInt: {
        const qint64 v = text.trimmed().toLongLong(&ok);
        put32(at, std::uint32_t(quint64(v)));
        put32(at + 4, std::uint32_t(quint64(v) >> 32));
        break;
    }
    case kExtendedDateTime: {
        const QDateTime when = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
        ok = when.isValid() && when.date().year() >= 1;
        if (ok)
            std::memcpy(at, extendedDateTime(when).constData(), kExtendedDateTimeBytes);
        break;
    }
    default: break;
    }
    if (!ok)
        fail(where + ": \"" + text + "\" is not a value of this column's kind");
}

bool parseBoolean(const QString &text, const QString &where)
{
    const QString t = text.trimmed().toLower();
    if (t == u"1" || t == u"true" || t == u"-1")
        return true;
    if (t == u"0" || t == u"false")
        return false;
    fail(where + ": \"" + text + "\" is not a Boolean");
}

QByteArray memoHeader(qsizetype length, std::uint8_t flag, std::uint32_t pointer)
{
    QByteArray header;
    append32(header, std::uint32_t(length) | std::uint32_t(flag) << 24);
    append32(header, pointer);
    append32(header, 0);
    return header;
}

// A chain's pieces each start with the pointer to the next piece (0 at the end). They are
// placed in order and each link is filled in once the next piece has its place.
std::uint32_t appendChain(RowAppender &lval, const QByteArray &data)
{
    std::uint32_t first = 0;
    std::uint32_t previous = 0;
    for (qsizetype done = 0; done < data.size();) {
        const qsizetype left = data.size() - done;
        if (lval.room() - kChainLinkBytes < std::min<qsizetype>(left, kMinChainPiece))
            lval.startNewPage();
        const qsizetype piece = std::min<qsizetype>(left, lval.room() - kChainLinkBytes);
        QByteArray row(kChainLinkBytes, '\0');
        row += QByteArrayView(data).sliced(done, piece);
        const std::uint32_t pointer = lval.append(row);
        if (done == 0)
            first = pointer;
        else
            put32(lval.rowAt(previous), pointer);
        previous = pointer;
        done += piece;
    }
    return first;
}

// A calculated column's value: 16 bytes Access leaves zero, the value's length, the value,
// 3 more zero bytes.
QByteArray wrapCalculated(const QByteArray &value)
{
    QByteArray wrapped(16, '\0');
    append32(wrapped, std::uint32_t(value.size()));
    wrapped += value;
    wrapped += QByteArray(kCalculatedTrailer, '\0');
    return wrapped;
}

QByteArray memoField(RowAppender &lval, const QString &text, MemoStorage storage, bool compress, bool calculated,
                     const QString &where)
{
    // An empty memo is still a header; a pointer to nothing would make readers look for a page.
    if (text.isEmpty() && !calculated)
        return memoHeader(0, kInlineFlag, 0);
    const auto stored = [&](const QByteArray &value) { return calculated ? wrapCalculated(value) : value; };
    const QByteArray plain = stored(encodeText(text, false));
    const QByteArray packed =
        compress && text.size() <= kMaxCompressedMemoChars ? stored(encodeText(text, true)) : plain;
    if (plain.size() > kMaxMemoBytes)
        fail(where + ": a memo of " + QString::number(plain.size()) + " bytes is longer than Jet's length field");
    if (storage == MemoStorage::Auto) {
        storage = packed.size() <= kMaxInlineMemoBytes      ? MemoStorage::Inline
                  : plain.size() <= kMaxSinglePageMemoBytes ? MemoStorage::SinglePage
                                                            : MemoStorage::Chain;
    }
    switch (storage) {
    case MemoStorage::Inline: return memoHeader(packed.size(), kInlineFlag, 0) + packed;
    case MemoStorage::SinglePage:
        if (plain.size() > kMaxRowBytes)
            fail(where + ": a memo of " + QString::number(plain.size()) + " bytes does not fit on one memo page");
        return memoHeader(plain.size(), kSinglePageFlag, lval.append(plain));
    case MemoStorage::Chain:
    case MemoStorage::Auto: break;
    }
    return memoHeader(plain.size(), kChainFlag, appendChain(lval, plain));
}

void appendUtf16(QByteArray &out, const QString &text)
{
    for (QChar c : text)
        append16(out, c.unicode());
}

} // namespace

bool isLongValue(std::uint8_t type)
{
    return type == kMemo || type == kOle;
}

TablePages layOutRows(PageFile &file, std::uint32_t definitionPage, const TableLayout &table)
{
    const Layout layout = layoutOf(table);
    const qsizetype columnCount = table.columns.size();
    RowAppender data(file, definitionPage);
    std::deque<RowAppender> memoPages; // one per long-value column, in column order
    std::vector<int> memoSlot(size_t(columnCount), -1);
    for (qsizetype c = 0; c < columnCount; ++c) {
        if (isLongValue(table.columns[c].type)) {
            memoSlot[size_t(c)] = int(memoPages.size());
            memoPages.emplace_back(file, kLvalOwner);
        }
    }

    for (qsizetype r = 0; r < table.rows.size(); ++r) {
        const QList<Cell> &cells = table.rows[r];
        const QString rowName = table.name + " row " + QString::number(r + 1);
        if (cells.size() != columnCount)
            fail(rowName + ": " + QString::number(cells.size()) + " cells for " + QString::number(columnCount)
                 + " columns");

        QByteArray fixed(layout.fixedBytes, '\0');
        std::vector<QByteArray> variable(size_t(layout.varCount));
        QByteArray nullMask((columnCount + 7) / 8, '\0');
        for (qsizetype c = 0; c < columnCount; ++c) {
            const ColumnSpec &column = table.columns[c];
            const Cell &cell = cells[c];
            const QString where = rowName + ", " + column.name;
            bool bit = cell.has_value(); // 1 = not NULL, or for a Boolean its value
            if (column.type == kBoolean) {
                bit = cell && parseBoolean(*cell, where);
            } else if (fixedWidth(column.type) > 0) {
                if (cell)
                    putFixed(reinterpret_cast<std::uint8_t *>(fixed.data()) + layout.fixedOffset[size_t(c)],
                             column.type, *cell, where);
            } else if (cell) {
                QByteArray &slot = variable[size_t(layout.varIndex[size_t(c)])];
                if (column.type == kText && column.calculated)
                    slot = wrapCalculated(encodeText(*cell, table.compressText));
                else if (column.type == kText)
                    slot = encodeText(*cell, table.compressText);
                else if (column.type == kMemo)
                    slot = memoField(memoPages[size_t(memoSlot[size_t(c)])], *cell, table.memoStorage,
                                     table.compressText, column.calculated, where);
                else
                    fail(where + ": this writer stores OLE columns only as NULL");
            }
            if (bit)
                nullMask[c / 8] = char(nullMask[c / 8] | (1 << (c % 8)));
        }

        // Column count, fixed area, variable data, then (backwards) the end of the data,
        // the variable offsets in reverse, their count, and the null mask.
        QByteArray row;
        append16(row, std::uint32_t(columnCount));
        row += fixed;
        std::vector<std::uint32_t> offsets;
        for (const QByteArray &value : variable) {
            offsets.push_back(std::uint32_t(row.size()));
            row += value;
        }
        if (layout.varCount > 0) {
            append16(row, std::uint32_t(row.size()));
            for (auto it = offsets.rbegin(); it != offsets.rend(); ++it)
                append16(row, *it);
            append16(row, std::uint32_t(layout.varCount));
        }
        row += nullMask;
        if (row.size() > kMaxRowBytes)
            fail(rowName + ": the row takes " + QString::number(row.size()) + " bytes, more than a page holds");
        data.append(row);
    }

    TablePages pages{data.pages(), {}};
    for (const RowAppender &lval : memoPages)
        pages.longValues.push_back(lval.pages());
    return pages;
}

QByteArray tableDefinition(const TableLayout &table, MapPointers maps, const std::vector<MapPointers> &longValues)
{
    const Layout layout = layoutOf(table);
    const qsizetype columnCount = table.columns.size();
    QByteArray def(63, '\0');
    auto *head = reinterpret_cast<std::uint8_t *>(def.data());
    head[0] = 0x02;
    head[1] = 0x01;
    put32(head + 12, kMagic);
    put32(head + 16, std::uint32_t(table.rows.size() + table.recordedRowsSkew));
    head[24] = 0x01; // Access sets it; autonumbering depends on it
    head[40] = table.system ? 0x53 : 0x4E;
    put16(head + 41, std::uint32_t(columnCount));
    put16(head + 43, std::uint32_t(layout.varCount + table.deletedVariableColumns));
    put16(head + 45, std::uint32_t(columnCount));
    put32(head + 55, maps.owned);
    put32(head + 59, maps.free);

    for (qsizetype c = 0; c < columnCount; ++c) {
        const ColumnSpec &column = table.columns[c];
        const int width = fixedWidth(column.type);
        std::array<std::uint8_t, 25> e{};
        e[0] = column.type;
        put32(&e[1], kMagic);
        put16(&e[5], std::uint32_t(c));
        put16(&e[7], std::uint32_t(layout.varIndex[size_t(c)]));
        put16(&e[9], std::uint32_t(c));
        if (isTextual(column.type))
            put16(&e[11], kGeneralSortOrder);
        e[15] = width >= 0 ? 0x03 : 0x02; // fixed length | may be NULL
        e[16] = std::uint8_t((isTextual(column.type) && table.compressText ? 0x01 : 0x00)
                             | (column.calculated ? kCalculatedFlags : 0x00));
        put16(&e[21], std::uint32_t(layout.fixedOffset[size_t(c)]));
        // A calculated column's declared length takes in its wrapper.
        const int length = column.type == kText ? column.textChars * 2 + (column.calculated ? kCalculatedOverhead : 0)
                           : column.type == kBoolean ? 1
                                                     : std::max(width, 0);
        put16(&e[23], std::uint32_t(length));
        def.append(reinterpret_cast<const char *>(e.data()), qsizetype(e.size()));
    }
    for (const ColumnSpec &column : table.columns) {
        append16(def, std::uint32_t(column.name.size() * 2));
        appendUtf16(def, column.name);
    }
    size_t slot = 0;
    for (qsizetype c = 0; c < columnCount; ++c) {
        if (!isLongValue(table.columns[c].type))
            continue;
        append16(def, std::uint32_t(c));
        append32(def, longValues.at(slot).owned);
        append32(def, longValues.at(slot).free);
        ++slot;
    }
    append16(def, 0xFFFF);

    if (def.size() > kPageSize)
        fail(table.name + ": the table definition takes more than one page");
    head = reinterpret_cast<std::uint8_t *>(def.data());
    put32(head + 8, std::uint32_t(def.size()));
    put16(head + 2, std::uint32_t(kPageSize - def.size() - 8 > 0 ? kPageSize - def.size() - 8 : 0));
    return def;
}

} // namespace jetwriter::detail
