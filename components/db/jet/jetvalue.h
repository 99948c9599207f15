#pragma once

// Text and memo values, decoded from the row's raw bytes: Jet 4 and ACE text is UTF-16LE,
// plain or in Jet's compressed form, and is turned into QString without a detour through
// UCS-2, so characters outside the BMP survive. Jet 3 text is in the file's code page.
// Memos are followed onto their memo pages by our own walker, which knows the declared
// length and will not run in circles.

#include "db/jet/jetcodepage.h"
#include "db/jet/jetrow.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <optional>

namespace db::jet {

class TextDecoder
{
public:
    // Jet 3 files need a converter for their code page; throws EStoreError when the system
    // has none.
    explicit TextDecoder(const JetFile &file);
    ~TextDecoder();
    TextDecoder(const TextDecoder &) = delete;
    TextDecoder &operator=(const TextDecoder &) = delete;

    // Throws Corrupt on bytes that cannot be text (an odd count of UTF-16 bytes).
    QString decode(const unsigned char *bytes, int length) const;
    // The same, appended to text with no string in between.
    void append(const unsigned char *bytes, int length, QString &text) const;

private:
    std::unique_ptr<CodePageDecoder> m_codePage; // Jet 3 only
};

// The value inside a calculated column's wrapper: 16 bytes Access fills as it likes, the
// length of the value (4 bytes), the value in the column's own form, then 3 bytes more.
// std::nullopt when the bytes are no such wrapper.
std::optional<QByteArrayView> unwrapCalculated(QByteArrayView wrapped);

// The whole value of a memo field, read from the row and from the memo pages it points
// to. Throws Corrupt when the value is not where or not as long as its header says.
QByteArray readMemo(JetFile &file, const Page &page, const Field &field);

} // namespace db::jet
