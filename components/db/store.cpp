/*
 * Chooses the driver for a database file by its leading bytes, not its extension. openStore turns
 * away paths that are not regular files, reads the head, and formatOf's verdict decides which
 * driver is given the path. A rejected path ends in a throw, never a null result.
 */
#include "db/store.h"

#include "db/jet/jetstore.h"
#include "db/sqlitestore.h"
#include "db/storemessages.h"

#include <QFile>
#include <QFileInfo>

namespace db {

namespace {

enum class Format { Unknown, Sqlite, Jet };

Format formatOf(const QByteArray &head)
{
    if (head.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return Format::Sqlite;
    // Jet 3, Jet 4 and ACE all carry their signature after a 4-byte page header.
    const QByteArray sig = head.mid(4, 16);
    // The literals' explicit zero makes them 16 bytes, like sig; a head under 20 bytes gives a
    // shorter sig and so ends as Unknown.
    if (sig == QByteArrayLiteral("Standard Jet DB\0") || sig == QByteArrayLiteral("Standard ACE DB\0"))
        return Format::Jet;
    return Format::Unknown;
}

QString readFailure(const QFile &file)
{
    switch (file.error()) {
    case QFileDevice::PermissionsError: return QStringLiteral("нет прав на чтение");
    default: return QStringLiteral("ошибка чтения");
    }
}

} // namespace

std::unique_ptr<StoreDriver> openStore(const QString &path)
{
    const QFileInfo info(path);
    // A symlink is followed, so a dangling one counts as not found.
    if (!info.exists())
        throw messages::notFound(path);
    if (info.isDir())
        throw messages::unreadable(path, QStringLiteral("это папка, а не файл"));
    // A pipe or a device would block the reading or never end.
    if (!info.isFile())
        throw messages::unreadable(path, QStringLiteral("это не обычный файл"));

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw messages::unreadable(path, readFailure(file));
    const QByteArray head = file.read(100);
    if (head.isEmpty()) {
        // read() returns nothing both on failure and at end of file; only error() tells them
        // apart.
        if (file.error() != QFileDevice::NoError)
            throw messages::unreadable(path, readFailure(file));
        throw messages::empty(path);
    }
    file.close();

    switch (formatOf(head)) {
    case Format::Sqlite: return openSqliteStore(path);
    case Format::Jet: return openJetStore(path);
    case Format::Unknown: break;
    }
    throw messages::unknownFormat(path);
}

} // namespace db
