#include "db/sqlite/check.h"

#include "db/sqlite/connection.h"
#include "platform/platform.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <sqlite3.h>

#include <stop_token>

namespace db {

namespace {

// Whether a row of the check's says that it could not get a page: its read or its memory failed.
// (A page number outside the file has rows of its own.)
bool unreadPage(const QString &row)
{
    return row.contains(QLatin1String("unable to get the page")) || row.contains(QLatin1String("failed to get page"))
           || row.contains(QLatin1String("Failed to read ptrmap"));
}

// The check of table in the file at path: the damage found, or nothing for a sound table or for a
// check that proves nothing. A stop interrupts it; it then proves nothing.
std::optional<EStoreError> checkTable(const QString &path, const QString &table, const std::stop_token &stop)
{
    // The check may outlive the enumeration it stands beside; it must not keep writers waiting.
    sqlite::Connection connection(path, sqlite::Connection::Locks::AvoidWhereDetectable);
    // Runs at once where the check was stopped already, else on the thread that stops it; the
    // connection outlives it, as a callback running is waited for when it goes.
    const std::stop_callback interrupt(stop, [&connection] { connection.interrupt(); });
    if (stop.stop_requested())
        return std::nullopt;

    bool sound = true;
    try {
        // quick_check is integrity_check without comparing the indexes' contents with the table: it
        // walks every page of the table and its indexes, checks each page's cells and free space,
        // the order of the keys, and that no page is reached twice.
        // A walk over the pages visits each once: a small cache serves it as well as a large one,
        // and the check holds little memory while the list is being filled beside it.
        connection.exec("PRAGMA cache_size = -256");
        sqlite::Statement check = connection.prepare(QStringLiteral("SELECT * FROM pragma_quick_check(?1)"));
        const QByteArray name = table.toUtf8();
        sqlite3_bind_text(check.get(), 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        while (connection.step(check.get())) {
            const auto row = sqlite::textOf(check.get(), 0);
            // A page the check could not read (a tree's page, an overflow or free-list page, a
            // pointer map's entry) is a failed read or allocation, not damage: it gives no verdict.
            if (unreadPage(row))
                return std::nullopt;
            sound = sound && row == QLatin1String("ok");
        }
    } catch (const EStoreError &) {
        // Damage the check trips over is damage found; a check stopped for any other reason (its
        // time limit on a busy machine, a lock, a stop) proves nothing.
        const int rc = connection.lastError() & 0xff;
        sound = rc != SQLITE_CORRUPT && rc != SQLITE_NOTADB;
    }
    // A file changed under an unlocked read proves nothing either way.
    if (sound || !connection.unchanged())
        return std::nullopt;
    return messages::damaged(path, QStringLiteral("проверка нашла ошибки в строении таблицы «%1»").arg(table),
                             StoreDoubt::IncompleteOrWrong);
}

// A check that cannot open the file proves nothing; the reading beside it reports that.
std::optional<EStoreError> checkOrNothing(const QString &path, const QString &table, const std::stop_token &stop)
{
    try {
        return checkTable(path, table, stop);
    } catch (const EStoreError &) {
        return std::nullopt;
    }
}

} // namespace

SqliteCheck::SqliteCheck(const QString &path, const QString &table, Report report, bool fromEventLoop)
    : m_path(path)
    , m_table(table)
    , m_report(std::move(report))
{
    if (!fromEventLoop) {
        start();
        return;
    }
    // Until it starts, the check is as one that has no thread: wait() runs it, dismiss() drops it.
    m_unstarted = true;
    m_starter = std::make_unique<QObject>();
    // A table may be opened on a thread of its own, ahead of its reading: the event loop waited
    // for is the program's, on its main thread.
    if (const QCoreApplication *app = QCoreApplication::instance(); app && app->thread() != m_starter->thread())
        m_starter->moveToThread(app->thread());
    QTimer::singleShot(0, m_starter.get(), [this] {
        if (std::exchange(m_unstarted, false))
            start();
    });
}

void SqliteCheck::start()
{
    const QString path = m_path, table = m_table;
    m_unstarted = !m_result.start(
        [path, table](const std::stop_token &stop) {
            // The check yields to every other thread of the program (the enumeration, the sort
            // after it, the window), so that it slows none of them even on two cores; at the
            // lowest priority it still gets a little time on a machine kept busy by others.
            platform::lowestThreadPriority();
            return checkOrNothing(path, table, stop);
        },
        [this] { deliver(); });
}

void SqliteCheck::deliver()
{
    // Called from Qt's event loop: nothing may unwind through it.
    try {
        const std::optional<EStoreError> finding = m_result.take().value_or(std::nullopt);
        if (finding && m_report)
            m_report(*finding);
    } catch (const std::exception &error) {
        qCritical("Reporting damage failed: %s", error.what());
    }
}

std::optional<EStoreError> SqliteCheck::wait()
{
    m_starter.reset();
    if (std::exchange(m_unstarted, false))
        return checkOrNothing(m_path, m_table, {});
    return m_result.take().value_or(std::nullopt);
}

void SqliteCheck::dismiss()
{
    m_unstarted = false;
    m_starter.reset();
    m_result.stop();
}

} // namespace db
