#pragma once

// What the first page of an Access file says about the rest: which engine wrote it, how
// big its pages are, whether its pages are scrambled and whether it carries a database
// password. Plain byte work, no libmdb, so the driver can refuse a file before the
// library touches it.

#include "platform/platform.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace db::jet {

// A fault found in the file's bytes. The driver turns it into the user's message, which
// names the file; `what` says in Russian what is wrong.
struct Corrupt
{
    QString what;
};

[[noreturn]] inline void corrupt(const QString &what)
{
    throw Corrupt{what};
}

inline std::uint16_t le16(const unsigned char *p)
{
    return std::uint16_t(p[0] | (p[1] << 8));
}

inline std::uint32_t le24(const unsigned char *p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16);
}

inline std::uint32_t le32(const unsigned char *p)
{
    return le24(p) | (std::uint32_t(p[3]) << 24);
}

// The engine version byte at 0x14 of page 0. ACE 15, 16 and 17 lay out their pages, catalog,
// usage maps, memos and text as ACE 14 does; they only add column types.
enum class Version : int { Jet3 = 0, Jet4 = 1, Ace12 = 2, Ace14 = 3, Ace15 = 4, Ace16 = 5, Ace17 = 6 };

struct Header
{
    int version = 0;            // the raw byte; see Version
    int pageSize = 4096;        // 2048 for Jet 3
    std::uint16_t codePage = 0; // what Jet 3 text is written in
    std::uint32_t dbKey = 0;    // non-zero: pages are scrambled (Jet) or encrypted (ACE)
    bool hasPassword = false;   // a database password is set, or (ACE) the file is encrypted
    bool encrypted = false;     // (ACE) encrypted with a password: every page but page 0
};

// Bytes of page 0 the header needs: the masked block and the creation date inside it.
inline constexpr int HeaderBytes = 0x18 + 128;

// RC4 applied in place; Jet masks part of page 0 and, for scrambled files, every page with it.
void rc4(const unsigned char *key, int keyLength, unsigned char *data, int length);

// Whether a password is the database password page 0 of a Jet 3 or Jet 4 file holds, compared
// as Access compares them: both up to their first NUL, case told apart. typed is in the form the
// file keeps it: UTF-16LE units from Jet 4 on, bytes of the file's code page in Jet 3.
bool passwordMatches(const QByteArray &page0, const platform::SecretBytes &typed);

// Reads page 0. std::nullopt when fewer than HeaderBytes are given.
std::optional<Header> readHeader(const QByteArray &page0);

// The version the way users know it, e.g. "Access 2000–2003 (Jet 4)".
QString versionName(int version);

// Whether this driver reads files of that version: only those its tests read, never a later
// one on a guess.
bool isReadable(int version);

// The versions isReadable accepts, as the refusal of any other lists them.
QString readableVersions();

} // namespace db::jet
