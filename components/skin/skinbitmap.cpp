/*
 * Turns the bytes of a BMP file into a premultiplied ARGB image. The raw header fields are read
 * and compared with the limits and the byte count first, and Qt's BMP reader sees the data only
 * when that check passes. The decoded pixels then go through a format with straight alpha, where
 * the key colour is cleared, before the final conversion.
 */
#include "skinbitmap.h"

#include <QBuffer>
#include <QImageReader>

#include <cstdlib>

namespace {

// Works from the last byte down, so the bytes 36 00 00 00 give 0x36, or 54. The caller must have
// made sure that offset + bytes lies within the data.
quint32 readLe(const QByteArray &data, qsizetype offset, int bytes)
{
    quint32 value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | quint8(data.at(offset + i));
    return value;
}

// Checks the BITMAPFILEHEADER and the info header against the limits and the file's size.
bool checkHeader(const QByteArray &data, QString *error)
{
    constexpr int FileHeaderSize = 14;
    // 14 + 12 = 26 bytes cover each field of the short header, the last one read being the depth
    // at offsets 24 and 25.
    if (data.size() < FileHeaderSize + 12 || data.at(0) != 'B' || data.at(1) != 'M') {
        *error = QStringLiteral("not a BMP file");
        return false;
    }
    if (data.size() > SkinBitmap::MaxFileSize) {
        *error = QStringLiteral("BMP file too large");
        return false;
    }
    const quint32 pixelOffset = readLe(data, 10, 4);
    const quint32 infoSize = readLe(data, FileHeaderSize, 4);
    qint64 width = 0;
    qint64 height = 0;
    quint32 bpp = 0;
    quint32 compression = 0;
    if (infoSize == 12) { // OS/2 BITMAPCOREHEADER
        width = qint16(readLe(data, 18, 2));
        height = qint16(readLe(data, 20, 2));
        bpp = readLe(data, 24, 2);
    } else if (infoSize >= 40 && infoSize <= 124 && data.size() >= FileHeaderSize + 40) {
        width = qint32(readLe(data, 18, 4));
        height = qint32(readLe(data, 22, 4));
        bpp = readLe(data, 28, 2);
        compression = readLe(data, 30, 4);
    } else {
        *error = QStringLiteral("unknown BMP header");
        return false;
    }
    // A negative height marks rows stored top-down and only its size matters here. In 64 bits even
    // the lowest 32-bit value has a positive counterpart, which MaxSide then refuses.
    height = std::llabs(height);
    if (width <= 0 || height <= 0 || width > SkinBitmap::MaxSide || height > SkinBitmap::MaxSide
        || width * height > SkinBitmap::MaxPixels) {
        *error = QStringLiteral("BMP dimensions %1 x %2 out of range").arg(width).arg(height);
        return false;
    }
    switch (bpp) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32: break;
    default: *error = QStringLiteral("unsupported BMP depth %1").arg(bpp); return false;
    }
    // 0 = BI_RGB, 3 = BI_BITFIELDS, 6 = BI_ALPHABITFIELDS: rows of known size. Run-length
    // encoded files are refused because their length cannot be checked up front.
    if (compression != 0 && compression != 3 && compression != 6) {
        *error = QStringLiteral("compressed BMP files are not supported");
        return false;
    }
    // Rows are padded to whole 4-byte units: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
    // units, so 12 bytes.
    const qint64 stride = ((width * bpp + 31) / 32) * 4;
    if (pixelOffset < FileHeaderSize + infoSize || pixelOffset + stride * height > data.size()) {
        *error = QStringLiteral("BMP file truncated");
        return false;
    }
    return true;
}

} // namespace

QImage SkinBitmap::decode(const QByteArray &data, QString *error)
{
    if (!checkHeader(data, error))
        return {};
    QBuffer buffer;
    buffer.setData(data);
    QImageReader reader(&buffer, "bmp");
    reader.setAutoTransform(false);
    QImage image = reader.read();
    if (image.isNull()) {
        *error = QStringLiteral("BMP decoding failed: %1").arg(reader.errorString());
        return {};
    }
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Alpha is forced to opaque for the comparison, so 0x00ff00ff matches the key as well
            // as 0xffff00ff.
            if ((line[x] | 0xff000000) == TransparentKey)
                line[x] = 0;
        }
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
