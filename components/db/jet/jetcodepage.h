#pragma once

// Jet 3 text: bytes in the code page the file names, read as Windows reads them. ICU's tables
// under the usual names are not all Microsoft's ("CP949" is IBM's Korean table, which differs
// from Windows' in thousands of sequences), so each Windows code page is given the ICU table
// that matches Windows' own and the few single bytes where even that one differs.

#include "platform/platform.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace db::jet {

class CodePageDecoder
{
public:
    // The decoder of a Windows code page (0 stands for 1252); nullptr when the system has no
    // table for it.
    static std::unique_ptr<CodePageDecoder> open(std::uint16_t codePage);
    ~CodePageDecoder();
    CodePageDecoder(const CodePageDecoder &) = delete;
    CodePageDecoder &operator=(const CodePageDecoder &) = delete;

    // Appends the text of the bytes. A byte or a sequence Windows leaves undefined, or one cut
    // short, becomes one replacement character (U+FFFD) per byte. Throws Corrupt when the
    // bytes cannot be converted at all.
    void append(const unsigned char *bytes, int length, QString &text) const;

private:
    struct Converter;
    explicit CodePageDecoder(std::unique_ptr<Converter> converter);

    std::unique_ptr<Converter> m_converter;
};

// A password typed (UTF-16LE units) in the code page a Jet 3 file keeps its password in;
// std::nullopt when the code page has no converter or a character of it no byte there.
std::optional<platform::SecretBytes> inCodePage(std::uint16_t codePage, const platform::SecretBytes &utf16);

} // namespace db::jet
