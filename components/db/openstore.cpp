#include "db/openstore.h"

#include "db/jet/jetstore.h"
#include "db/sqlite/sqlitestore.h"
#include "db/storemessages.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    default: return QStringLiteral("ошибка чтения");
    }
}

// Why a folder on the way to the file cannot be passed.
QString cannotReach(int error)
{
    return error == EACCES ? QStringLiteral("нет прав на доступ к папке, где он лежит") : cannotRead(error);
}

struct FdCloser
{
    int fd;
    ~FdCloser() { ::close(fd); }
};

} // namespace

std::unique_ptr<StoreDriver> openStore(const QString &path, const StoreOptions &options)
{
    const QByteArray local = QFile::encodeName(path);
    struct stat info = {};
    if (::stat(local.constData(), &info) != 0) {
        if (errno == ENOENT)
            throw messages::notFound(path);
        throw messages::unreadable(path, cannotReach(errno));
    }
    if (S_ISDIR(info.st_mode))
        throw messages::unreadable(path, cannotRead(EISDIR));
    // A pipe or a device would block the reading or never end.
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        throw messages::unreadable(path, cannotRead(ENODEV));
    if (!S_ISREG(info.st_mode))
        throw messages::unreadable(path, QStringLiteral("это не обычный файл"));

    // Non-blocking, so that a file swapped for a pipe since the check cannot stall the open.
    const int fd = ::open(local.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        throw messages::unreadable(path, cannotRead(errno));
    const FdCloser closer{fd};
    QByteArray head(100, '\0');
    qsizetype got = 0;
    while (got < head.size()) {
        const ssize_t n = ::read(fd, head.data() + got, size_t(head.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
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
    case Format::Jet: return openJetStore(path);
    case Format::Unknown: break;
    }
    throw messages::unknownFormat(path);
}

} // namespace db
