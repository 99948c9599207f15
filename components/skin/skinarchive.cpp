/*
 * Extracts the three files a skin needs from a ZIP archive held in memory, using libzip.
 * SkinArchive::read() opens the bytes as an archive, walks its entries once, matches each by bare
 * file name and has readMember() unpack the wanted ones within their size limits. The result is
 * all or nothing: a bad or absent member fails the whole read. Each failure writes its reason to
 * the error pointer, which must therefore not be null.
 */
#include "skinarchive.h"

#include "skinbitmap.h"
#include "skinoptions.h"

#include <zip.h>

#include <memory>

namespace {

struct ZipCloser
{
    // Discarding closes the archive without writing anything back.
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
struct ZipFileCloser
{
    void operator()(zip_file_t *file) const { zip_fclose(file); }
};
struct ZipSourceFree
{
    void operator()(zip_source_t *source) const { zip_source_free(source); }
};

// Drops any folder part, taking whichever separator comes last: in "a/b\c.txt" they stand at 1 and
// 3, so "c.txt" remains.
QByteArray baseName(const char *rawName)
{
    QByteArray name(rawName);
    const qsizetype slash = std::max(name.lastIndexOf('/'), name.lastIndexOf('\\'));
    return slash >= 0 ? name.mid(slash + 1) : name;
}

std::optional<QByteArray> readMember(zip_t *archive, zip_uint64_t index, qint64 limit, QString *error)
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    // Without a declared size there is nothing to check against the limit or to size the buffer
    // by.
    if (zip_stat_index(archive, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
        *error = QStringLiteral("cannot inspect an archive member");
        return std::nullopt;
    }
    // Checked before the buffer is allocated, so an oversized entry costs no memory.
    if (stat.size > zip_uint64_t(limit)) {
        *error = QStringLiteral("archive member %1 too large").arg(QString::fromLatin1(stat.name));
        return std::nullopt;
    }
    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive, index, 0));
    if (!file) {
        *error = QStringLiteral("cannot open archive member: %1").arg(QString::fromLocal8Bit(zip_strerror(archive)));
        return std::nullopt;
    }
    QByteArray data(qsizetype(stat.size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < data.size()) {
        // One call may return only part of the data, so reading goes on until the buffer is full;
        // an early end or an error is caught by the count below.
        const zip_int64_t n = zip_fread(file.get(), data.data() + done, zip_uint64_t(data.size() - done));
        if (n <= 0)
            break;
        done += n;
    }
    // A member longer than its directory entry says is damaged too.
    char extra;
    if (done != data.size() || zip_fread(file.get(), &extra, 1) != 0) {
        *error = QStringLiteral("archive member damaged");
        return std::nullopt;
    }
    return data;
}

} // namespace

std::optional<SkinData::Files> SkinArchive::read(const QByteArray &archive, QString *error)
{
    if (archive.isEmpty() || archive.size() > MaxArchiveSize) {
        *error = QStringLiteral("archive empty or too large");
        return std::nullopt;
    }
    zip_error_t zipError;
    zip_error_init(&zipError);
    // The source refers to the caller's bytes without copying them, so the archive must stay in
    // place until reading ends.
    std::unique_ptr<zip_source_t, ZipSourceFree> source(
        zip_source_buffer_create(archive.constData(), zip_uint64_t(archive.size()), 0, &zipError));
    if (!source) {
        *error = QString::fromLocal8Bit(zip_error_strerror(&zipError));
        zip_error_fini(&zipError);
        return std::nullopt;
    }
    // libzip takes over the source only when this succeeds. On failure the source pointer still
    // frees it.
    std::unique_ptr<zip_t, ZipCloser> zip(zip_open_from_source(source.get(), ZIP_RDONLY, &zipError));
    if (!zip) {
        *error =
            QStringLiteral("not a readable ZIP archive: %1").arg(QString::fromLocal8Bit(zip_error_strerror(&zipError)));
        zip_error_fini(&zipError);
        return std::nullopt;
    }
    static_cast<void>(source.release()); // the archive owns the source from here on
    zip_error_fini(&zipError);

    // Ties a file name to its size limit and to the field of Files that receives it, so one loop
    // serves all three.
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
    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        // The name comes as stored, without character set conversion.
        const char *raw = zip_get_name(zip.get(), zip_uint64_t(i), ZIP_FL_ENC_RAW);
        if (!raw)
            continue;
        const QByteArray name = baseName(raw);
        for (Wanted &w : wanted) {
            // The first entry of a name wins; later ones, even in another folder or letter case,
            // are not unpacked.
            if (w.found || name.compare(w.name, Qt::CaseInsensitive) != 0)
                continue;
            auto data = readMember(zip.get(), zip_uint64_t(i), w.limit, error);
            if (!data)
                return std::nullopt;
            files.*w.member = *data;
            w.found = true;
        }
    }
    // With several files absent, the first in the table's order is the one reported.
    for (const Wanted &w : wanted) {
        if (!w.found) {
            *error = QStringLiteral("archive lacks %1").arg(QLatin1String(w.name));
            return std::nullopt;
        }
    }
    return files;
}
