#pragma once

#include "skindata.h"

#include <optional>

// Reads the three members of a packed skin (a ZIP archive, its members stored or deflated) from
// memory, inflating them with zlib and checking each one's CRC-32. Nothing
// is extracted to disk.
namespace SkinArchive {

inline constexpr qint64 MaxArchiveSize = 128LL * 1024 * 1024;

// Members are matched by their file name, ignoring case and any folder in front of it; the
// names are compared as raw bytes because old archives store them in CP866 without the
// UTF-8 flag. A missing, oversized or unreadable member makes the whole archive unreadable.
std::optional<SkinData::Files> read(const QByteArray &archive, QString *error);

} // namespace SkinArchive
