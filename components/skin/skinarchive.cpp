#include "skinarchive.h"

#include "skinbitmap.h"
#include "skinoptions.h"

// The zlib Qt itself is built with: the system's, or Qt's own copy in a static Qt.
#include <zlib.h>

#include <limits>

namespace {

// The parts of the ZIP format a skin archive uses: one disk, entries stored or deflated, no
// encryption, no ZIP64. All values are little-endian.
constexpr quint32 EndSignature = 0x06054b50;
constexpr quint32 CentralSignature = 0x02014b50;
constexpr quint32 LocalSignature = 0x04034b50;
constexpr qsizetype EndSize = 22;
constexpr qsizetype CentralSize = 46;
constexpr qsizetype LocalSize = 30;
constexpr qsizetype MaxCommentSize = 0xFFFF;
constexpr quint16 MethodStored = 0;
constexpr quint16 MethodDeflated = 8;
constexpr quint16 FlagEncrypted = 0x1;

// The archive's bytes, read by offset; a read past the end gives 0 and marks the reader failed.
class Bytes
{
public:
    explicit Bytes(const QByteArray &data)
        : m_data(data)
    {}
    bool has(qint64 offset, qint64 size) const { return offset >= 0 && size >= 0 && offset + size <= m_data.size(); }
    quint32 le(qint64 offset, int size)
    {
        if (!has(offset, size)) {
            m_failed = true;
            return 0;
        }
        quint32 value = 0;
        for (int i = size - 1; i >= 0; --i)
            value = (value << 8) | quint8(m_data.at(offset + i));
        return value;
    }
    const char *at(qint64 offset) const { return m_data.constData() + offset; }
    qint64 size() const { return m_data.size(); }
    bool failed() const { return m_failed; }

private:
    const QByteArray &m_data;
    bool m_failed = false;
};

struct Entry
{
    QByteArray rawName;
    quint16 flags = 0;
    quint16 method = 0;
    quint32 crc = 0;
    qint64 compressedSize = 0;
    qint64 size = 0;
    qint64 localOffset = 0;
};

// The offset of the end of central directory record: the last one whose comment reaches
// exactly to the end of the archive, or -1.
qint64 findEnd(Bytes &bytes)
{
    const qint64 lowest = std::max<qint64>(0, bytes.size() - EndSize - MaxCommentSize);
    for (qint64 at = bytes.size() - EndSize; at >= lowest; --at) {
        if (bytes.le(at, 4) == EndSignature && at + EndSize + bytes.le(at + 20, 2) == bytes.size())
            return at;
    }
    return -1;
}

std::optional<QList<Entry>> readDirectory(Bytes &bytes, QString *error)
{
    const auto fail = [&](const QString &why) {
        *error = QStringLiteral("not a readable ZIP archive: %1").arg(why);
        return std::nullopt;
    };
    const qint64 end = findEnd(bytes);
    if (end < 0)
        return fail(QStringLiteral("no end of central directory"));
    const quint32 disk = bytes.le(end + 4, 2);
    const quint32 directoryDisk = bytes.le(end + 6, 2);
    const quint32 entriesHere = bytes.le(end + 8, 2);
    const quint32 entries = bytes.le(end + 10, 2);
    const qint64 directorySize = bytes.le(end + 12, 4);
    const qint64 directoryOffset = bytes.le(end + 16, 4);
    if (disk != 0 || directoryDisk != 0 || entriesHere != entries)
        return fail(QStringLiteral("archives of several disks are not supported"));
    if (entries == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF)
        return fail(QStringLiteral("ZIP64 archives are not supported"));
    if (directoryOffset + directorySize > end)
        return fail(QStringLiteral("central directory out of bounds"));

    QList<Entry> list;
    qint64 at = directoryOffset;
    for (quint32 i = 0; i < entries; ++i) {
        if (at + CentralSize > directoryOffset + directorySize || bytes.le(at, 4) != CentralSignature)
            return fail(QStringLiteral("central directory damaged"));
        Entry entry;
        entry.flags = quint16(bytes.le(at + 8, 2));
        entry.method = quint16(bytes.le(at + 10, 2));
        entry.crc = bytes.le(at + 16, 4);
        entry.compressedSize = bytes.le(at + 20, 4);
        entry.size = bytes.le(at + 24, 4);
        const qint64 nameSize = bytes.le(at + 28, 2);
        const qint64 extraSize = bytes.le(at + 30, 2);
        const qint64 commentSize = bytes.le(at + 32, 2);
        entry.localOffset = bytes.le(at + 42, 4);
        const qint64 next = at + CentralSize + nameSize + extraSize + commentSize;
        if (next > directoryOffset + directorySize)
            return fail(QStringLiteral("central directory damaged"));
        entry.rawName = QByteArray(bytes.at(at + CentralSize), qsizetype(nameSize));
        list.append(entry);
        at = next;
    }
    return list;
}

// Inflates raw deflate data into exactly size bytes; false when the stream is damaged, ends
// early, or holds more than that.
bool inflateExactly(const char *in, qint64 inSize, QByteArray &out)
{
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return false;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in));
    stream.avail_in = uInt(inSize);
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    int rc = inflate(&stream, Z_FINISH);
    if (rc == Z_BUF_ERROR && stream.avail_out == 0) {
        // The output is full: the stream must end here, with nothing more to give.
        char extra;
        stream.next_out = reinterpret_cast<Bytef *>(&extra);
        stream.avail_out = 1;
        rc = inflate(&stream, Z_FINISH);
        if (stream.avail_out == 0)
            rc = Z_DATA_ERROR;
    }
    const bool whole = rc == Z_STREAM_END && stream.total_out == uLong(out.size());
    inflateEnd(&stream);
    return whole;
}

QByteArray baseName(const QByteArray &name)
{
    const qsizetype slash = std::max(name.lastIndexOf('/'), name.lastIndexOf('\\'));
    return slash >= 0 ? name.mid(slash + 1) : name;
}

std::optional<QByteArray> readMember(Bytes &bytes, const Entry &entry, qint64 limit, QString *error)
{
    if (entry.size > limit) {
        *error = QStringLiteral("archive member %1 too large").arg(QString::fromLatin1(entry.rawName));
        return std::nullopt;
    }
    if (entry.flags & FlagEncrypted) {
        *error = QStringLiteral("cannot open archive member: encrypted");
        return std::nullopt;
    }
    if (entry.method != MethodStored && entry.method != MethodDeflated) {
        *error = QStringLiteral("cannot open archive member: compression method %1 not supported").arg(entry.method);
        return std::nullopt;
    }
    const qint64 local = entry.localOffset;
    const qint64 data = local + LocalSize + bytes.le(local + 26, 2) + bytes.le(local + 28, 2);
    if (bytes.le(local, 4) != LocalSignature || bytes.failed() || !bytes.has(data, entry.compressedSize)) {
        *error = QStringLiteral("archive member damaged");
        return std::nullopt;
    }
    QByteArray out;
    bool read = false;
    if (entry.method == MethodStored) {
        read = entry.compressedSize == entry.size;
        if (read)
            out = QByteArray(bytes.at(data), qsizetype(entry.size));
    } else {
        out = QByteArray(qsizetype(entry.size), Qt::Uninitialized);
        read = inflateExactly(bytes.at(data), entry.compressedSize, out);
    }
    if (!read || crc32(0, reinterpret_cast<const Bytef *>(out.constData()), uInt(out.size())) != entry.crc) {
        *error = QStringLiteral("archive member damaged");
        return std::nullopt;
    }
    return out;
}

} // namespace

std::optional<SkinData::Files> SkinArchive::read(const QByteArray &archive, QString *error)
{
    static_assert(MaxArchiveSize <= std::numeric_limits<uInt>::max());
    if (archive.isEmpty() || archive.size() > MaxArchiveSize) {
        *error = QStringLiteral("archive empty or too large");
        return std::nullopt;
    }
    Bytes bytes(archive);
    const std::optional<QList<Entry>> entries = readDirectory(bytes, error);
    if (!entries)
        return std::nullopt;

    struct Wanted
    {
        const char *name;
        qint64 limit;
        QByteArray SkinData::Files::*member;
        bool found = false;
    };
    Wanted wanted[] = {
        {SkinData::OptionsFileName, SkinOptions::MaxSize, &SkinData::Files::options},
        {SkinData::MasterFileName, SkinBitmap::MaxFileSize, &SkinData::Files::master},
        {SkinData::ButtonHugeFileName, SkinBitmap::MaxFileSize, &SkinData::Files::buttonHuge},
    };
    SkinData::Files files;
    for (const Entry &entry : *entries) {
        const QByteArray name = baseName(entry.rawName);
        for (Wanted &w : wanted) {
            if (w.found || name.compare(w.name, Qt::CaseInsensitive) != 0)
                continue;
            auto data = readMember(bytes, entry, w.limit, error);
            if (!data)
                return std::nullopt;
            files.*w.member = *data;
            w.found = true;
        }
    }
    for (const Wanted &w : wanted) {
        if (!w.found) {
            *error = QStringLiteral("archive lacks %1").arg(QLatin1String(w.name));
            return std::nullopt;
        }
    }
    return files;
}
