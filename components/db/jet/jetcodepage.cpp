#include "db/jet/jetcodepage.h"

#include "db/jet/jetformat.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <span>
#include <vector>

namespace db::jet {

namespace {

constexpr char16_t Undefined = 0xFFFD;

// A single byte that Windows reads otherwise than the ICU table chosen for its code page.
// None of them is the first byte of a two-byte sequence, in any of these code pages.
struct ByteFix
{
    unsigned char byte;
    char16_t text; // Undefined where Windows has no character for the byte
};

// IBM's PC tables swap three control codes; Windows does not.
#define PC_CONTROLS                                                                                                    \
    {0x1A, 0x001A}, {0x1C, 0x001C},                                                                                    \
    {                                                                                                                  \
        0x7F, 0x007F                                                                                                   \
    }
// Where IBM reads GREEK SMALL LETTER MU, Windows reads MICRO SIGN.
#define PC_MICRO                                                                                                       \
    {                                                                                                                  \
        0xE6, 0x00B5                                                                                                   \
    }

constexpr ByteFix pcFixes[] = {PC_CONTROLS};
constexpr ByteFix pcMicroFixes[] = {PC_CONTROLS, PC_MICRO};
constexpr ByteFix cp852Fixes[] = {PC_CONTROLS, {0xAA, 0x00AC}};
constexpr ByteFix cp864Fixes[] = {PC_CONTROLS,    {0x9B, 0x009B}, {0x9C, 0x009C}, {0x9F, 0x009F},
                                  {0xD7, 0xFEC1}, {0xD8, 0xFEC5}, {0xF1, 0x0651}};
constexpr ByteFix cp869Fixes[] = {PC_CONTROLS,    {0x80, 0x0080}, {0x81, 0x0081}, {0x82, 0x0082},
                                  {0x83, 0x0083}, {0x84, 0x0084}, {0x85, 0x0085}, {0x87, 0x0087},
                                  {0x88, 0x00B7}, {0x93, 0x0093}, {0x94, 0x0094}, {0xEF, 0x0384}};
// Windows 2000's tables give the bytes Microsoft's published table leaves undefined characters
// of the private use area; Windows reads them as no character.
constexpr ByteFix cp874Fixes[] = {{0xDB, Undefined}, {0xDC, Undefined}, {0xDD, Undefined}, {0xDE, Undefined},
                                  {0xFC, Undefined}, {0xFD, Undefined}, {0xFE, Undefined}, {0xFF, Undefined}};
constexpr ByteFix cp932Fixes[] = {PC_CONTROLS, {0x80, 0x0080}};
constexpr ByteFix lastByteUndefined[] = {{0xFF, Undefined}};
constexpr ByteFix cp1253Fixes[] = {{0xAA, Undefined}};
constexpr ByteFix cp1255Fixes[] = {{0xCA, 0x05BA}};
constexpr ByteFix cp21866Fixes[] = {{0xAE, 0x045E}, {0xBE, 0x040E}};
constexpr ByteFix cp28597Fixes[] = {
    {0xA1, 0x02BD}, {0xA2, 0x02BC}, {0xA4, Undefined}, {0xA5, Undefined}, {0xAA, Undefined}};
constexpr ByteFix cp28598Fixes[] = {{0xAF, 0x203E}, {0xFD, Undefined}, {0xFE, Undefined}};

#undef PC_CONTROLS
#undef PC_MICRO

// A Windows code page, the ICU table (by its own name, which no alias can move) that reads it
// as Windows does, and the bytes where that table still differs.
struct Table
{
    std::uint16_t codePage;
    const char *converter;
    std::span<const ByteFix> fixes;
};

// Every code page Windows has as a system's ANSI code page, which is what a Jet 3 file names,
// and the DOS, KOI8 and ISO 8859 ones. All of them are checked against Windows' own
// conversion, byte by byte and sequence by sequence (tests/jet/codepages).
constexpr Table tables[] = {
    {437, "ibm-437_P100-1995", pcMicroFixes},
    {737, "ibm-737_P100-1997", pcFixes},
    {775, "ibm-775_P100-1996", pcFixes},
    {850, "ibm-850_P100-1995", pcFixes},
    {852, "ibm-852_P100-1995", cp852Fixes},
    {855, "ibm-855_P100-1995", pcFixes},
    {857, "ibm-857_P100-1995", pcFixes},
    {860, "ibm-860_P100-1995", pcMicroFixes},
    {861, "ibm-861_P100-1995", pcMicroFixes},
    {862, "ibm-862_P100-1995", pcMicroFixes},
    {863, "ibm-863_P100-1995", pcMicroFixes},
    {864, "ibm-864_X110-1999", cp864Fixes},
    {865, "ibm-865_P100-1995", pcMicroFixes},
    {866, "ibm-866_P100-1995", pcFixes},
    {869, "ibm-869_P100-1995", cp869Fixes},
    {874, "windows-874-2000", cp874Fixes},
    {932, "ibm-943_P15A-2003", cp932Fixes},
    {936, "windows-936-2000", lastByteUndefined},
    {949, "windows-949-2000", lastByteUndefined},
    {950, "windows-950-2000", lastByteUndefined},
    {1250, "ibm-5346_P100-1998", {}},
    {1251, "ibm-5347_P100-1998", {}},
    {1252, "ibm-5348_P100-1997", {}},
    {1253, "ibm-5349_P100-1998", cp1253Fixes},
    {1254, "ibm-5350_P100-1998", {}},
    {1255, "ibm-9447_P100-2002", cp1255Fixes},
    {1256, "ibm-9448_X100-2005", {}},
    {1257, "ibm-9449_P100-2002", {}},
    {1258, "ibm-5354_P100-1998", {}},
    {20866, "ibm-878_P100-1996", {}},
    {21866, "ibm-1168_P100-2002", cp21866Fixes},
    {28591, "ISO-8859-1", {}},
    {28592, "ibm-912_P100-1995", {}},
    {28593, "ibm-913_P100-2000", {}},
    {28594, "ibm-914_P100-1995", {}},
    {28595, "ibm-915_P100-1995", {}},
    {28596, "ibm-1089_P100-1995", {}},
    {28597, "ibm-9005_X110-2007", cp28597Fixes},
    {28598, "ibm-5012_P100-1999", cp28598Fixes},
    {28599, "ibm-920_P100-1995", {}},
    // Not a table: ICU's UTF-8.
    {65001, "UTF-8", {}},
};

// A byte the code page leaves undefined, or a sequence it cuts short, becomes one replacement
// character per byte.
void replaceEachByte(const void *, UConverterToUnicodeArgs *args, const char *, int32_t length,
                     UConverterCallbackReason reason, UErrorCode *error)
{
    if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR)
        return;
    *error = U_ZERO_ERROR;
    static const UChar replacement = Undefined;
    for (int32_t i = 0; i < length && U_SUCCESS(*error); ++i)
        ucnv_cbToUWriteUChars(args, &replacement, 1, 0, error);
}

} // namespace

struct CodePageDecoder::Converter
{
    UConverter *cnv = nullptr;
    std::bitset<256> fixed;
    std::array<char16_t, 256> fix{};
    ~Converter() { ucnv_close(cnv); }
};

CodePageDecoder::CodePageDecoder(std::unique_ptr<Converter> converter)
    : m_converter(std::move(converter))
{}

CodePageDecoder::~CodePageDecoder() = default;

namespace {

// The table of a code page here, nullptr for one of no table here.
const Table *knownTable(std::uint16_t codePage)
{
    const auto *table = std::find_if(std::begin(tables), std::end(tables),
                                     [codePage](const Table &t) { return t.codePage == codePage; });
    return table == std::end(tables) ? nullptr : table;
}

// The ICU table a code page is read with; for one of no table here, ICU's table of that number,
// the nearest there is.
QByteArray converterName(std::uint16_t codePage, const Table *known)
{
    return known ? QByteArray(known->converter) : "CP" + QByteArray::number(codePage);
}

// What Access 97 writes when it records no code page.
constexpr std::uint16_t DefaultCodePage = 1252;

} // namespace

std::unique_ptr<CodePageDecoder> CodePageDecoder::open(std::uint16_t codePage)
{
    if (codePage == 0)
        codePage = DefaultCodePage;
    const Table *known = knownTable(codePage);
    const QByteArray name = converterName(codePage, known);
    auto converter = std::make_unique<Converter>();
    UErrorCode error = U_ZERO_ERROR;
    converter->cnv = ucnv_open(name.constData(), &error);
    if (U_SUCCESS(error))
        ucnv_setToUCallBack(converter->cnv, replaceEachByte, nullptr, nullptr, nullptr, &error);
    if (U_FAILURE(error))
        return nullptr;
    if (known) {
        for (const ByteFix &fix : known->fixes) {
            converter->fixed.set(fix.byte);
            converter->fix[fix.byte] = fix.text;
        }
    }
    return std::unique_ptr<CodePageDecoder>(new CodePageDecoder(std::move(converter)));
}

void CodePageDecoder::append(const unsigned char *bytes, int length, QString &text) const
{
    const Converter &c = *m_converter;
    const bool fixes =
        c.fixed.any() && std::any_of(bytes, bytes + length, [&c](unsigned char b) { return c.fixed[b]; });
    // No code page takes more than two UTF-16 units per byte.
    std::vector<UChar> out(std::size_t(length) * 2 + 2);
    // Where a fix is due: the byte each unit was read from.
    std::vector<int32_t> from(fixes ? out.size() : 0);
    ucnv_resetToUnicode(c.cnv);
    const auto *in = reinterpret_cast<const char *>(bytes);
    UChar *outPtr = out.data();
    UErrorCode error = U_ZERO_ERROR;
    ucnv_toUnicode(c.cnv, &outPtr, out.data() + out.size(), &in, in + length, fixes ? from.data() : nullptr, true,
                   &error);
    if (U_FAILURE(error))
        corrupt(QStringLiteral("текст не переводится из кодовой страницы файла"));
    const auto units = outPtr - out.data();
    if (fixes) {
        // A unit read from a fixed byte is that byte's whole character: a fixed byte never
        // begins a sequence of two.
        for (std::ptrdiff_t i = 0; i < units; ++i) {
            const int32_t at = from[std::size_t(i)];
            if (at >= 0 && at < length && c.fixed[bytes[at]] && (i == 0 || from[std::size_t(i) - 1] != at))
                out[std::size_t(i)] = c.fix[bytes[at]];
        }
    }
    text.append(reinterpret_cast<const QChar *>(out.data()), qsizetype(units));
}

std::optional<platform::SecretBytes> inCodePage(std::uint16_t codePage, const platform::SecretBytes &utf16)
{
    if (codePage == 0)
        codePage = DefaultCodePage;
    UErrorCode error = U_ZERO_ERROR;
    const std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(
        ucnv_open(converterName(codePage, knownTable(codePage)).constData(), &error), &ucnv_close);
    if (U_SUCCESS(error))
        ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
    if (U_FAILURE(error))
        return std::nullopt;
    // A Windows code page takes at most two bytes a character.
    const auto units = int(utf16.size() / 2);
    platform::SecretBytes bytes(std::size_t(units) * 2 + 1);
    const int length = ucnv_fromUChars(converter.get(), reinterpret_cast<char *>(bytes.data()), int(bytes.size()),
                                       reinterpret_cast<const UChar *>(utf16.data()), units, &error);
    if (U_FAILURE(error))
        return std::nullopt;
    return platform::SecretBytes(bytes.data(), std::size_t(length));
}

} // namespace db::jet
