#include "skinfile.h"

#include "platform/platform.h"

#include <QFile>

#include <cerrno>
#include <cstring>

std::optional<QByteArray> readSkinFile(const QString &path, qint64 limit, QString *error)
{
    const auto fail = [&](const QString &why) {
        *error = QStringLiteral("%1: %2").arg(path, why);
        return std::nullopt;
    };
    // Non-blocking, so that a pipe cannot stall the open; the check is made on what was opened.
    platform::ReadOnlyFile file;
    if (!file.open(path))
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    const std::optional<platform::FileInfo> info = file.info();
    if (!info)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    if (info->kind != platform::FileKind::Regular)
        return fail(QStringLiteral("not a regular file"));
    if (info->size > limit)
        return fail(QStringLiteral("too large"));
    // The size read above, and no more than the limit should the file have grown since.
    QByteArray data(qsizetype(info->size) + 1, Qt::Uninitialized);
    qsizetype got = 0;
    for (;;) {
        if (got == data.size()) {
            if (got > limit)
                return fail(QStringLiteral("too large"));
            data.resize(qsizetype(std::min<qint64>(limit + 1, qint64(got) * 2 + 4096)));
        }
        const std::int64_t n = file.read(data.data() + got, data.size() - got);
        if (n < 0)
            return fail(QString::fromLocal8Bit(std::strerror(errno)));
        if (n == 0)
            break;
        got += n;
    }
    data.truncate(got);
    return data;
}
