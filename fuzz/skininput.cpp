/*
 * Converts between a flat run of bytes and a skin's flags and three members, and packs those
 * members into a ZIP held in memory. Parsing and serializing share one byte layout, so serialized
 * input parses back to the same flags and members. Packing reads the same flags to pick names,
 * compression and the member to skip, and returns an empty array when a checked libzip step fails.
 */
#include "skininput.h"

#include <zip.h>

#include <algorithm>
#include <memory>

namespace skinfuzz {

QString SkinInput::memberName(int i) const
{
    // The order must match member(i), or bytes would be stored under another member's name.
    const char *names[] = {SkinData::OptionsFileName, SkinData::MasterFileName, SkinData::ButtonHugeFileName};
    const QString name = QLatin1String(names[i]);
    return flags & UpperCaseNames ? name.toUpper() : name;
}

SkinInput SkinInput::parse(const std::uint8_t *data, size_t size)
{
    SkinInput input;
    if (size == 0)
        return input;
    input.flags = data[0];
    size_t at = 1;
    for (int i = 0; i < 3 && at < size; ++i) {
        std::uint32_t length = 0;
        // A length cut short keeps the bytes present as its low ones: 05 01 at the end gives 261,
        // then zero bytes are taken.
        for (int b = 0; b < 4 && at < size; ++b, ++at)
            length |= std::uint32_t(data[at]) << (8 * b);
        // Since at never passes size, the subtraction cannot wrap; length 10 with 4 bytes left
        // takes 4, and later members stay empty.
        const size_t take = std::min<size_t>(length, size - at);
        input.member(i) = QByteArray(reinterpret_cast<const char *>(data + at), qsizetype(take));
        at += take;
    }
    return input;
}

QByteArray SkinInput::serialize() const
{
    QByteArray out;
    out.append(char(flags));
    for (int i = 0; i < 3; ++i) {
        const std::uint32_t length = std::uint32_t(member(i).size());
        for (int b = 0; b < 4; ++b)
            out.append(char((length >> (8 * b)) & 0xFF));
        out.append(member(i));
    }
    return out;
}

QByteArray packArchive(const SkinInput &input)
{
    if (input.flags & SkinInput::RawArchive)
        return input.files.options;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_error_fini(&error);
    if (!buffer)
        return {};
    const std::unique_ptr<zip_source_t, void (*)(zip_source_t *)> keep(buffer, zip_source_free);
    zip_source_keep(buffer); // the archive releases it once; the bytes are read after that
    zip_t *archive = zip_open_from_source(buffer, ZIP_TRUNCATE, nullptr);
    if (!archive) {
        zip_source_free(buffer);
        return {};
    }
    for (int i = 0; i < 3; ++i) {
        // Members count from 1 here: 2 skips i == 1, and 0 skips none.
        if (input.leftOut() == i + 1)
            continue;
        const QByteArray &bytes = input.member(i);
        const QByteArray name =
            ((input.flags & SkinInput::InSubfolder) ? QStringLiteral("Golden/") : QString()).toUtf8()
            + input.memberName(i).toUtf8();
        // libzip does not copy these bytes; it reads them in zip_close, so input must outlive that
        // call.
        zip_source_t *member = zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        const zip_int64_t index = member ? zip_file_add(archive, name.constData(), member, ZIP_FL_ENC_UTF_8) : -1;
        // Only a successful add takes the source over, so on failure it is freed here.
        if (index < 0) {
            zip_source_free(member);
            zip_discard(archive);
            return {};
        }
        zip_set_file_compression(archive, zip_uint64_t(index),
                                 (input.flags & SkinInput::Deflate) ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 1);
    }
    // A failed close leaves the archive open, so it still has to be discarded.
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        return {};
    }
    zip_stat_t stat;
    if (zip_source_stat(buffer, &stat) != 0 || zip_source_open(buffer) != 0)
        return {};
    QByteArray bytes(qsizetype(stat.size), Qt::Uninitialized);
    const zip_int64_t read = zip_source_read(buffer, bytes.data(), zip_uint64_t(bytes.size()));
    zip_source_close(buffer);
    return read == bytes.size() ? bytes : QByteArray();
}

} // namespace skinfuzz
