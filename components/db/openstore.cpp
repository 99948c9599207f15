#include "db/openstore.h"

#include "db/jet/jetstore.h"
#include "db/sqlite/sqlitestore.h"
#include "db/storemessages.h"
#include "platform/platform.h"

#include <cerrno>
#include <cstring>
#include <cstdint>

namespace db {

namespace {

enum class Format { Unknown, Sqlite, Jet };

Format formatOf(const QByteArray &head)
{
    if (head.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return Format::Sqlite;
    // Jet 3, Jet 4 and ACE all carry their signature after a 4-byte page header.
    const QByteArray sig = head.mid(4, 16);
    if (sig == QByteArrayLiteral("Standard Jet DB\0") || sig == QByteArrayLiteral("Standard ACE DB\0"))
        return Format::Jet;
    return Format::Unknown;
}

// Why the file cannot be read, from the system's own error number: QFile names only a few causes.
QString cannotRead(int error)
{
    switch (error) {
    case EACCES:
    case EPERM: return QStringLiteral("нет прав на чтение");
    case EISDIR: return QStringLiteral("это папка, а не файл");
    case ENXIO:
    case ENODEV: return QStringLiteral("это устройство, а не файл");
    case ELOOP: return QStringLiteral("ссылки на него замкнуты в круг");
    case ENAMETOOLONG: return QStringLiteral("слишком длинный путь");
    case ENOTDIR: return QStringLiteral("часть пути к нему — не папка");
    case EMFILE:
    case ENFILE: return QStringLiteral("открыто слишком много файлов");
    case ENOMEM: return QStringLiteral("не хватает памяти");
    default: return QStringLiteral("ошибка чтения (%1)").arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}

// Why a folder on the way to the file cannot be passed.
QString cannotReach(int error)
{
    return error == EACCES ? QStringLiteral("нет прав на доступ к папке, где он лежит") : cannotRead(error);
}

} // namespace

std::unique_ptr<StoreDriver> openStore(const QString &path, const StoreOptions &options)
{
    const std::optional<platform::FileInfo> info = platform::fileInfo(path);
    if (!info) {
        if (errno == ENOENT)
            throw messages::notFound(path);
        throw messages::unreadable(path, cannotReach(errno));
    }
    if (info->kind == platform::FileKind::Directory)
        throw messages::unreadable(path, cannotRead(EISDIR));
    // A pipe or a device would block the reading or never end.
    if (info->kind == platform::FileKind::Device)
        throw messages::unreadable(path, cannotRead(ENODEV));
    if (info->kind != platform::FileKind::Regular)
        throw messages::unreadable(path, QStringLiteral("это не обычный файл"));

    // Non-blocking, so that a file swapped for a pipe since the check cannot stall the open.
    platform::ReadOnlyFile file;
    if (!file.open(path))
        throw messages::unreadable(path, cannotRead(errno));
    QByteArray head(100, '\0');
    qsizetype got = 0;
    while (got < head.size()) {
        const std::int64_t n = file.read(head.data() + got, head.size() - got);
        if (n < 0)
            throw messages::unreadable(path, cannotRead(errno));
        if (n == 0)
            break;
        got += n;
    }
    if (got == 0)
        throw messages::empty(path);
    head.truncate(got);

    switch (formatOf(head)) {
    case Format::Sqlite: return openSqliteStore(path, options);
    case Format::Jet: return openJetStore(path, std::move(file), options);
    case Format::Unknown: break;
    }
    throw messages::unknownFormat(path);
}

} // namespace db
