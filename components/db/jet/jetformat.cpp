#include "db/jet/jetformat.h"

#include <nettle/arcfour.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace db::jet {

namespace {

constexpr int VersionOffset = 0x14;
constexpr int MaskedStart = 0x18;
constexpr int CodePageOffset = 0x3C;
constexpr int DbKeyOffset = 0x3E;
constexpr int PasswordOffset = 0x42;
constexpr int CreationDateOffset = 0x72;
constexpr std::size_t PasswordJet3Bytes = 20;
constexpr int PasswordJet4Bytes = 40;

// Jet 4 and later mask the password once more with the creation date's whole days, as
// the 4 bytes of a 32-bit integer repeated. The cast saturates like Jet's own writers
// so that a nonsense date cannot make it undefined.
std::array<unsigned char, 4> dateMask(const unsigned char *header)
{
    double date = 0;
    std::memcpy(&date, header + CreationDateOffset, sizeof date);
    std::int32_t days = 0;
    if (std::isnan(date))
        days = 0;
    else if (date >= double(std::numeric_limits<std::int32_t>::max()))
        days = std::numeric_limits<std::int32_t>::max();
    else if (date <= double(std::numeric_limits<std::int32_t>::min()))
        days = std::numeric_limits<std::int32_t>::min();
    else
        days = std::int32_t(date);
    const auto u = std::uint32_t(days);
    return {std::uint8_t(u), std::uint8_t(u >> 8), std::uint8_t(u >> 16), std::uint8_t(u >> 24)};
}

} // namespace

void rc4(const unsigned char *key, int keyLength, unsigned char *data, int length)
{
    arcfour_ctx context{};
    arcfour_set_key(&context, std::size_t(keyLength), key);
    arcfour_crypt(&context, std::size_t(length), data, data);
    platform::wipe(&context, sizeof context);
}

bool passwordMatches(const QByteArray &page0, const platform::SecretBytes &typed)
{
    if (page0.size() < HeaderBytes)
        return false;
    const bool jet3 = page0.at(VersionOffset) == char(Version::Jet3);
    platform::SecretBytes header(reinterpret_cast<const unsigned char *>(page0.constData()), HeaderBytes);
    unsigned char *p = header.data();
    static const unsigned char headerKey[4] = {0xC7, 0xDA, 0x39, 0x6B};
    rc4(headerKey, 4, p + MaskedStart, jet3 ? 126 : 128);

    // The stored password, up to its first NUL, compared with what was typed up to its first:
    // Access tells upper from lower case in a database password.
    const unsigned char *typedBytes = typed.data();
    if (jet3) {
        // 20 bytes of the file's code page.
        const auto typedLength = std::size_t(std::find(typedBytes, typedBytes + typed.size(), 0) - typedBytes);
        std::size_t stored = 0;
        while (stored < PasswordJet3Bytes && p[PasswordOffset + stored] != 0)
            ++stored;
        return stored == typedLength && std::memcmp(p + PasswordOffset, typedBytes, stored) == 0;
    }
    std::size_t typedLength = 0;
    while (typedLength < typed.size() / 2 && (typedBytes[2 * typedLength] | typedBytes[2 * typedLength + 1]) != 0)
        ++typedLength;
    const auto mask = dateMask(p);
    for (int i = 0; i < PasswordJet4Bytes; ++i)
        p[PasswordOffset + i] ^= mask[std::size_t(i % 4)];
    std::size_t stored = 0;
    while (stored < PasswordJet4Bytes / 2 && (p[PasswordOffset + 2 * stored] | p[PasswordOffset + 2 * stored + 1]) != 0)
        ++stored;
    return stored == typedLength && std::memcmp(p + PasswordOffset, typedBytes, 2 * stored) == 0;
}

std::optional<Header> readHeader(const QByteArray &page0)
{
    if (page0.size() < HeaderBytes)
        return std::nullopt;
    QByteArray bytes = page0.left(HeaderBytes);
    auto *p = reinterpret_cast<unsigned char *>(bytes.data());

    Header h;
    h.version = p[VersionOffset];
    const bool jet3 = h.version == int(Version::Jet3);
    h.pageSize = jet3 ? 2048 : 4096;

    static const unsigned char headerKey[4] = {0xC7, 0xDA, 0x39, 0x6B};
    rc4(headerKey, 4, p + MaskedStart, jet3 ? 126 : 128);

    h.codePage = le16(p + CodePageOffset);
    h.dbKey = le32(p + DbKeyOffset);

    // Inside the masked block, at 0x42, lies the database password, ended by a NUL as Access reads
    // it: 20 bytes of the code page in Jet 3, 20 UTF-16 units from Jet 4 on, those masked once
    // more with the creation date. Only the first character decides, as it does for Access: an
    // empty password leaves whatever follows its NUL unread (files made by other programs leave
    // bytes there). The password itself is never decoded further.
    bool any = false;
    if (jet3) {
        any = p[PasswordOffset] != 0;
    } else {
        const auto mask = dateMask(p);
        any = (p[PasswordOffset] ^ mask[0]) != 0 || (p[PasswordOffset + 1] ^ mask[1]) != 0;
    }
    // ACE files with a password are encrypted as a whole, which the database key announces;
    // Jet 3 and Jet 4 use that key only to scramble pages, without any password.
    const bool ace = h.version >= int(Version::Ace12);
    h.encrypted = ace && h.dbKey != 0;
    h.hasPassword = any || h.encrypted;
    return h;
}

QString versionName(int version)
{
    switch (Version(version)) {
    case Version::Jet3: return QStringLiteral("Access 97 (Jet 3)");
    case Version::Jet4: return QStringLiteral("Access 2000–2003 (Jet 4)");
    case Version::Ace12: return QStringLiteral("Access 2007 (ACE 12)");
    case Version::Ace14: return QStringLiteral("Access 2010 (ACE 14)");
    case Version::Ace15: return QStringLiteral("Access 2013 (ACE 15)");
    case Version::Ace16: return QStringLiteral("Access 2016 (ACE 16)");
    case Version::Ace17: return QStringLiteral("Access 2019 или Microsoft 365 (ACE 17)");
    }
    return QStringLiteral("неизвестной версии Access (код 0x%1)").arg(version, 2, 16, QLatin1Char('0'));
}

bool isReadable(int version)
{
    return version >= int(Version::Jet3) && version <= int(Version::Ace17);
}

QString readableVersions()
{
    return QStringLiteral("Access 97, Access 2000–2003, Access 2007, Access 2010, Access 2013, Access 2016, "
                          "Access 2019 и Microsoft 365");
}

} // namespace db::jet
