#include "db/sqlite/connection.h"

#include "db/sqlite/readaheadvfs.h"
#include "platform/platform.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

namespace db::sqlite {

namespace {

// No single statement of ours may run longer than this; anything slower is a file built to stall us.
constexpr qint64 StatementTimeLimitMs = 20'000;
// What SQLite itself may allocate, whatever a file declares.
constexpr sqlite3_int64 HeapLimitBytes = 1024LL * 1024 * 1024;

// Whether the header's read and write versions say WAL.
bool walHeader(const QString &file)
{
    platform::ReadOnlyFile opened;
    if (!opened.open(file))
        return false;
    unsigned char header[20] = {};
    const bool read = opened.readAt(header, sizeof header, 0) == std::int64_t(sizeof header);
    return read && (header[18] == 2 || header[19] == 2);
}

// SQLite answers SQLITE_NOMEM both where the heap limit above refuses an allocation (a file that
// asks for more than any file needs) and where the system has no memory to give. The allocator
// under SQLite is watched to tell the two apart: each thread counts the allocations the system
// refused it since its connection's last call began.
thread_local unsigned t_systemRefusals = 0;
sqlite3_mem_methods g_system{};

void *watchedMalloc(int bytes)
{
    void *memory = g_system.xMalloc(bytes);
    if (!memory)
        ++t_systemRefusals;
    return memory;
}

void *watchedRealloc(void *old, int bytes)
{
    void *memory = g_system.xRealloc(old, bytes);
    if (!memory && bytes > 0)
        ++t_systemRefusals;
    return memory;
}

// Puts the watch under SQLite before its first use; SQLite takes no allocator once it is in use,
// and a refusal then is told as the heap limit's.
void watchAllocations()
{
    static const bool watched = [] {
        sqlite3_mem_methods methods{};
        if (sqlite3_config(SQLITE_CONFIG_GETMALLOC, &methods) != SQLITE_OK)
            return false;
        g_system = methods;
        methods.xMalloc = watchedMalloc;
        methods.xRealloc = watchedRealloc;
        return sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) == SQLITE_OK;
    }();
    (void)watched;
}

} // namespace

void StatementFinalizer::operator()(sqlite3_stmt *stmt) const
{
    sqlite3_finalize(stmt);
}

QString quoted(QString identifier)
{
    return QLatin1Char('"') + identifier.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

QString textOf(sqlite3_stmt *stmt, int column)
{
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    return QString::fromUtf8(bytes, sqlite3_column_bytes(stmt, column));
}

// How a read sees what other programs committed before it starts:
// - A rollback-journal file (DELETE, TRUNCATE, PERSIST) is read the shared way. SQLite checks at
//   each read transaction whether the file changed and drops its cache if so; a read-only
//   connection creates nothing beside the file.
// - A WAL file whose WAL is there: the newest commits may be only in the WAL, so it is read the
//   shared way, through the WAL index (the -shm). SQLite creates that index if it is missing and
//   the folder lets it, and leaves it there.
// - A WAL file with no WAL beside it holds every commit itself (SQLite deletes the WAL only after
//   copying it back). The shared way would create an empty WAL and its index and leave both behind,
//   so it is read as immutable: no locks, nothing created. Without locks a writer that starts
//   meanwhile and copies its WAL back into the file could change pages under the read, so the file's
//   identity (size and times to the nanosecond) is taken before and compared after (unchanged()).
//   File times advance in clock ticks of a few milliseconds, so a change is missed only when the file
//   was also written within the same tick before the read began: two writers within milliseconds.
// A read that avoids locks reads a rollback-journal file as immutable too: a writer changes such a
// file in place, which unchanged() sees. A WAL file with its WAL cannot be read that way: after a
// partial checkpoint the file alone is no consistent state; but a WAL reader never blocks a writer.
Connection::Connection(const QString &path, Locks locks)
    : m_path(path)
{
    watchAllocations();
    t_systemRefusals = 0;
    sqlite3_hard_heap_limit64(HeapLimitBytes);
    // SQLite keeps its journal and WAL beside the file a link points to: look for them there.
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    const QString absolute = canonical.isEmpty() ? info.absoluteFilePath() : canonical;
    m_opened = platform::fileInfo(absolute);
    const bool haveIdentity = m_opened.has_value();
    // Removed since the last read: SQLite would only say it cannot open it.
    if (!haveIdentity && errno == ENOENT)
        throw messages::notFound(path);
    const bool wal = walHeader(absolute);
    const bool walPresent = QFileInfo::exists(absolute + QLatin1String("-wal"));
    m_unlocked = haveIdentity && (wal ? !walPresent : locks == Locks::AvoidWhereDetectable);
    if (wal && walPresent && !QFileInfo::exists(absolute + QLatin1String("-shm")))
        m_missingWalIndex = QFileInfo(absolute).fileName() + QLatin1String("-shm");

    QByteArray uri = "file:" + QUrl::toPercentEncoding(absolute, "/");
    if (m_unlocked)
        uri += "?immutable=1";
    const int rc = sqlite3_open_v2(uri.constData(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI,
                                   readAheadVfs());
    if (rc != SQLITE_OK) {
        const EStoreError error = failure(rc);
        sqlite3_close_v2(m_db);
        throw error;
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_busy_timeout(m_db, 2000);
    sqlite3_progress_handler(m_db, 10'000, &Connection::onProgress, this);
    try {
        exec("PRAGMA query_only = ON");
        exec("PRAGMA cell_size_check = ON");
        exec("PRAGMA mmap_size = 0");
    } catch (...) {
        sqlite3_close_v2(m_db);
        throw;
    }
}

Connection::~Connection()
{
    sqlite3_close_v2(m_db);
}

Statement Connection::prepare(const QString &sql)
{
    m_started = platform::monotonicMs();
    m_timedStep = m_steps;
    t_systemRefusals = 0;
    sqlite3_stmt *raw = nullptr;
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &raw, nullptr);
    Statement stmt(raw);
    if (rc != SQLITE_OK)
        throw failure(rc);
    return stmt;
}

bool Connection::step(sqlite3_stmt *stmt)
{
    // The step's time is taken when SQLite first calls onProgress during it, not here: a scan
    // steps once a row, most steps end before SQLite calls back at all, and so no clock is read.
    ++m_steps;
    t_systemRefusals = 0;
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throw failure(sqlite3_extended_errcode(m_db));
}

void Connection::exec(const char *sql)
{
    Statement stmt = prepare(QString::fromLatin1(sql));
    while (step(stmt.get())) {}
}

EStoreError Connection::failure(int rc) const
{
    switch (rc & 0xff) {
    case SQLITE_CORRUPT: return messages::damaged(m_path, QStringLiteral("база данных SQLite повреждена"));
    case SQLITE_NOTADB: return messages::damaged(m_path, QStringLiteral("заголовок базы данных SQLite испорчен"));
    case SQLITE_INTERRUPT: return messages::damaged(m_path, QStringLiteral("чтение длится слишком долго"));
    case SQLITE_NOMEM:
        // The system's own shortage is no fault of the file's; the heap limit refuses only a file
        // that asks for more than any file needs.
        if (std::exchange(t_systemRefusals, 0) != 0)
            return messages::unreadable(m_path, QStringLiteral("недостаточно памяти"));
        return messages::damaged(m_path, QStringLiteral("чтение требует слишком много памяти"));
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return messages::unreadable(m_path, QStringLiteral("файл заблокирован другой программой"));
    case SQLITE_CANTOPEN:
        if (!m_missingWalIndex.isEmpty())
            return messages::unreadable(m_path, QStringLiteral("его журнал WAL читается только через файл «%1», а его "
                                                               "нет и создать его в этой папке нельзя")
                                                    .arg(m_missingWalIndex));
        [[fallthrough]];
    case SQLITE_PERM:
    case SQLITE_AUTH: return messages::unreadable(m_path, QStringLiteral("нет доступа к файлу или его журналу"));
    case SQLITE_READONLY:
        // A journal left by a program stopped mid-write, which only a writer may roll back.
        return messages::unreadable(m_path, QStringLiteral("другая программа прервала запись в него, файл нужно "
                                                           "восстановить программой, которая может его изменять"));
    case SQLITE_IOERR: {
        // A failed read is told with the system's reason where there is one.
        const int error = platform::errnoOfSystemError(sqlite3_system_errno(m_db));
        const QString reason =
            error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : QString::fromUtf8(sqlite3_errstr(rc));
        return messages::unreadable(m_path, QStringLiteral("ошибка чтения (%1)").arg(reason));
    }
    default:
        return messages::damaged(m_path,
                                 QStringLiteral("ошибка SQLite: %1").arg(QString::fromUtf8(sqlite3_errstr(rc))));
    }
}

bool Connection::unchanged() const
{
    if (!m_unlocked)
        return true;
    const std::optional<platform::FileInfo> now = platform::fileInfo(QFileInfo(m_path).absoluteFilePath());
    return now && m_opened && m_opened->sameVersion(*now);
}

int Connection::lastError() const
{
    return sqlite3_extended_errcode(m_db);
}

void Connection::interrupt()
{
    sqlite3_interrupt(m_db);
}

int Connection::onProgress(void *self)
{
    auto *connection = static_cast<Connection *>(self);
    const std::int64_t now = platform::monotonicMs();
    // The first call in a new step starts its time: the limit runs from at most one interval of
    // SQLite's instructions after the step began, the interval at which it is checked anyway.
    if (connection->m_timedStep != connection->m_steps) {
        connection->m_timedStep = connection->m_steps;
        connection->m_started = now;
        return 0;
    }
    return now - connection->m_started > StatementTimeLimitMs ? 1 : 0;
}

} // namespace db::sqlite
