#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Reading the skin's bitmaps. A skin comes from outside the program (a file a user dropped
// into the skin folder), so the header is checked before Qt decodes anything: absurd
// dimensions or a file shorter than its pixel data make the bitmap unreadable instead of
// making the program allocate gigabytes or show garbage.
namespace SkinBitmap {

inline constexpr int MaxSide = 4096;
inline constexpr qint64 MaxPixels = 4096LL * 1024; // 16 MiB as ARGB32
inline constexpr qint64 MaxFileSize = 64LL * 1024 * 1024;

// The colour that stands for "transparent" in a skin bitmap (BMP files from paint programs
// carry no alpha channel).
inline constexpr QRgb TransparentKey = 0xffff00ff;

// Decodes an uncompressed Windows BMP (1, 4, 8, 16, 24 or 32 bits per pixel). Returns a
// premultiplied ARGB image with TransparentKey pixels made transparent, or a null image
// with *error set.
QImage decode(const QByteArray &data, QString *error);

} // namespace SkinBitmap
