#include "db/sqlite/check.h"

#include "db/sqlite/connection.h"
#include "platform/platform.h"

#include <QObject>

#include <sqlite3.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace db {

struct SqliteCheck::State
{
    QString path;
    QString table;
    Report report;
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    bool stopped = false;
    sqlite::Connection *running = nullptr; // while the check's statement may run
    std::optional<EStoreError> finding;
    std::thread thread;
};

SqliteCheck::SqliteCheck(const QString &path, const QString &table, Report report)
    : m_state(std::make_unique<State>())
    , m_context(std::make_unique<QObject>())
{
    m_state->path = path;
    m_state->table = table;
    m_state->report = std::move(report);
    m_state->thread = std::thread([this] { run(); });
}

SqliteCheck::~SqliteCheck()
{
    dismiss();
    m_state->thread.join();
}

void SqliteCheck::run()
{
    // The check yields to every other thread of the program (the enumeration, the sort after it,
    // the window), so that it slows none of them even on two cores; at the lowest priority it still
    // gets a little time on a machine kept busy by others.
    platform::lowestThreadPriority();

    State &s = *m_state;
    std::optional<EStoreError> finding;
    try {
        finding = check();
    } catch (const EStoreError &) {
        // A check that cannot open the file proves nothing; the reading beside it reports that.
    }

    std::lock_guard lock(s.mutex);
    s.done = true;
    if (!s.stopped)
        s.finding = std::move(finding);
    s.ended.notify_all();
    if (s.finding)
        QMetaObject::invokeMethod(
            m_context.get(), [this] { deliver(); }, Qt::QueuedConnection);
}

std::optional<EStoreError> SqliteCheck::check()
{
    State &s = *m_state;
    // The check may outlive the enumeration it stands beside; it must not keep writers waiting.
    sqlite::Connection connection(s.path, sqlite::Connection::Locks::AvoidWhereDetectable);
    {
        std::lock_guard lock(s.mutex);
        if (s.stopped)
            return std::nullopt;
        s.running = &connection;
    }
    struct Done
    {
        State &s;
        ~Done()
        {
            std::lock_guard lock(s.mutex);
            s.running = nullptr;
        }
    } done{s};

    bool sound = true;
    try {
        // quick_check is integrity_check without comparing the indexes' contents with the table: it
        // walks every page of the table and its indexes, checks each page's cells and free space,
        // the order of the keys, and that no page is reached twice.
        // A walk over the pages visits each once: a small cache serves it as well as a large one,
        // and the check holds little memory while the list is being filled beside it.
        connection.exec("PRAGMA cache_size = -256");
        sqlite::Statement check = connection.prepare(QStringLiteral("SELECT * FROM pragma_quick_check(?1)"));
        const QByteArray table = s.table.toUtf8();
        sqlite3_bind_text(check.get(), 1, table.constData(), int(table.size()), SQLITE_TRANSIENT);
        while (connection.step(check.get())) {
            const auto row = sqlite::textOf(check.get(), 0);
            // A page the check could not read is a failed read, not damage: it gives no verdict.
            if (row.contains(QLatin1String("unable to get the page")) || row.contains(QLatin1String("Failed to read")))
                return std::nullopt;
            sound = sound && row == QLatin1String("ok");
        }
    } catch (const EStoreError &) {
        // Damage the check trips over is damage found; a check stopped for any other reason (its
        // time limit on a busy machine, a lock) proves nothing.
        const int rc = connection.lastError() & 0xff;
        sound = rc != SQLITE_CORRUPT && rc != SQLITE_NOTADB;
    }
    // A file changed under an unlocked read proves nothing either way.
    if (sound || !connection.unchanged())
        return std::nullopt;
    return messages::damaged(s.path, QStringLiteral("проверка нашла ошибки в строении таблицы «%1»").arg(s.table),
                             StoreDoubt::IncompleteOrWrong);
}

void SqliteCheck::deliver()
{
    std::optional<EStoreError> finding;
    {
        std::lock_guard lock(m_state->mutex);
        finding = std::exchange(m_state->finding, std::nullopt);
    }
    if (!finding || !m_state->report)
        return;
    // Called from Qt's event loop: nothing may unwind through it.
    try {
        m_state->report(*finding);
    } catch (const std::exception &error) {
        qCritical("Reporting damage failed: %s", error.what());
    }
}

std::optional<EStoreError> SqliteCheck::wait()
{
    std::unique_lock lock(m_state->mutex);
    m_state->ended.wait(lock, [&] { return m_state->done; });
    return std::exchange(m_state->finding, std::nullopt);
}

void SqliteCheck::dismiss()
{
    std::lock_guard lock(m_state->mutex);
    m_state->stopped = true;
    m_state->finding.reset();
    if (m_state->running)
        m_state->running->interrupt();
}

} // namespace db
