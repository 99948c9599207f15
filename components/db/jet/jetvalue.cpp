#include "db/jet/jetvalue.h"

#include "db/jet/jetcodepage.h"
#include "db/storemessages.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace db::jet {

namespace {

// The long-value header that stands in the row for a memo: 24 bits of length, a byte that
// says where the data is, a pointer to a memo page row, 4 unused bytes. (mdbtools, jackcess
// and mdb-reader all take the length from the low three bytes and the kind from the fourth.)
constexpr int MemoHeader = 12;
constexpr std::uint32_t MemoLengthMask = 0x00FFFFFF;
constexpr std::uint32_t MemoInline = 0x80000000;     // the data follows the header in the row
constexpr std::uint32_t MemoSinglePage = 0x40000000; // the data is one row of a memo page
// 0: a chain of memo page rows, each a pointer to the next (0 at the end) and data

// A memo page row: its page must be a memo page ("LVAL" where a data page names its table).
RowBytes memoRow(JetFile &file, std::uint32_t pointer)
{
    const auto [pageNumber, row] = rowPointer(pointer);
    if (pageNumber == 0)
        corrupt(QStringLiteral("значение memo ссылается на заголовок файла"));
    PagePtr page = file.page(pageNumber);
    static const unsigned char lval[4] = {'L', 'V', 'A', 'L'};
    if (page->type() != DataPage || !std::equal(lval, lval + 4, page->data() + 4))
        corrupt(QStringLiteral("значение memo ссылается на страницу %1, которая не хранит memo").arg(pageNumber));
    if (row >= rowsOnPage(file, *page))
        corrupt(QStringLiteral("значение memo ссылается на строку %1, которой нет на странице %2")
                    .arg(row)
                    .arg(pageNumber));
    std::optional<RowBytes> bytes = locateRow(file, le32(page->data() + 4), page, row);
    if (!bytes)
        corrupt(QStringLiteral("значение memo ссылается на удалённую строку %1 страницы %2").arg(row).arg(pageNumber));
    return *bytes;
}

} // namespace

TextDecoder::TextDecoder(const JetFile &file)
{
    if (!file.jet3())
        return;
    m_codePage = CodePageDecoder::open(file.header().codePage);
    if (!m_codePage)
        throw messages::unsupported(file.path(),
                                    QStringLiteral("текст записан в кодовой странице %1, которую система не знает")
                                        .arg(file.header().codePage));
}

TextDecoder::~TextDecoder() = default;

QString TextDecoder::decode(const unsigned char *bytes, int length) const
{
    QString text;
    append(bytes, length, text);
    return text;
}

void TextDecoder::append(const unsigned char *bytes, int length, QString &text) const
{
    if (m_codePage) {
        m_codePage->append(bytes, length, text);
        return;
    }
    const qsizetype at = text.size();
    if (length >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        // Compressed: runs of one byte per character (the high byte is 0) alternate with runs
        // of two, each 0x00 at a character boundary switching between them.
        text.resize(at + length); // at most one character a byte
        char16_t *out = reinterpret_cast<char16_t *>(text.data()) + at;
        bool oneByte = true;
        for (int i = 2; i < length;) {
            if (bytes[i] == 0) {
                oneByte = !oneByte;
                ++i;
            } else if (oneByte) {
                *out++ = char16_t(bytes[i]);
                ++i;
            } else {
                if (i + 1 >= length) {
                    text.truncate(at);
                    corrupt(QStringLiteral("сжатый текст обрывается посреди символа"));
                }
                *out++ = char16_t(le16(bytes + i));
                i += 2;
            }
        }
        text.truncate(out - reinterpret_cast<const char16_t *>(text.constData()));
        return;
    }
    if (length % 2)
        corrupt(QStringLiteral("текст нечётной длины в байтах"));
    text.resize(at + length / 2);
    char16_t *out = reinterpret_cast<char16_t *>(text.data()) + at;
    for (int i = 0; i < length / 2; ++i)
        out[i] = char16_t(le16(bytes + 2 * i));
}

std::optional<QByteArrayView> unwrapCalculated(QByteArrayView wrapped)
{
    constexpr qsizetype LengthAt = 16;
    constexpr qsizetype DataAt = LengthAt + 4;
    constexpr qsizetype Trailer = 3;
    if (wrapped.size() < DataAt + Trailer)
        return std::nullopt;
    const std::uint32_t length = le32(reinterpret_cast<const unsigned char *>(wrapped.data()) + LengthAt);
    if (std::uint64_t(length) != std::uint64_t(wrapped.size() - DataAt - Trailer))
        return std::nullopt;
    return wrapped.sliced(DataAt, qsizetype(length));
}

QByteArray readMemo(JetFile &file, const Page &page, const Field &field)
{
    if (field.length < MemoHeader)
        corrupt(QStringLiteral("заголовок значения memo на странице %1 короче положенного").arg(page.number));
    const unsigned char *header = page.data() + field.start;
    const std::uint32_t word = le32(header);
    const std::uint32_t length = word & MemoLengthMask;
    const std::uint32_t pointer = le32(header + 4);
    const auto tooShort = [&](std::uint32_t found) {
        corrupt(QStringLiteral("значение memo короче объявленного: %1 байт вместо %2").arg(found).arg(length));
    };
    // No value can be longer than the file that holds it.
    if (std::uint64_t(length) > std::uint64_t(file.pageCount()) * std::uint64_t(file.pageSize()))
        corrupt(QStringLiteral("значение memo объявлено длиной %1 байт — больше всего файла").arg(length));

    switch (word & ~MemoLengthMask) {
    case MemoInline: {
        if (std::uint32_t(field.length - MemoHeader) < length)
            tooShort(std::uint32_t(field.length - MemoHeader));
        return QByteArray(reinterpret_cast<const char *>(header + MemoHeader), qsizetype(length));
    }
    case MemoSinglePage: {
        const RowBytes row = memoRow(file, pointer);
        if (std::uint32_t(row.end - row.start) < length)
            tooShort(std::uint32_t(row.end - row.start));
        return QByteArray(reinterpret_cast<const char *>(row.page->data() + row.start), qsizetype(length));
    }
    case 0: break;
    default: corrupt(QStringLiteral("значение memo неизвестного вида на странице %1").arg(page.number));
    }

    // A chain. Each row adds at least one byte or is refused, so the walk ends within `length`
    // steps; a link met a second time is a loop, refused at once, so that no piece is ever
    // read twice into the value.
    QByteArray data;
    data.reserve(qsizetype(length));
    std::unordered_set<std::uint32_t> visited;
    for (std::uint32_t at = pointer; std::uint32_t(data.size()) < length;) {
        if (at == 0)
            tooShort(std::uint32_t(data.size()));
        if (!visited.insert(at).second)
            corrupt(QStringLiteral("цепочка значения memo замыкается в кольцо (страница %1)").arg(rowPointer(at).page));
        const RowBytes row = memoRow(file, at);
        const int chunk = row.end - row.start - 4;
        if (chunk <= 0)
            corrupt(QStringLiteral("пустое звено в цепочке значения memo (страница %1)").arg(row.page->number));
        const std::uint32_t take = std::min<std::uint32_t>(std::uint32_t(chunk), length - std::uint32_t(data.size()));
        data.append(reinterpret_cast<const char *>(row.page->data() + row.start + 4), qsizetype(take));
        at = le32(row.page->data() + row.start);
    }
    return data;
}

} // namespace db::jet
