#include "db/sqliteconnection.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

namespace db::sqlite {

namespace {

// No single statement of ours may run longer than this; anything slower is a file built to stall us.
constexpr qint64 StatementTimeLimitMs = 20'000;
// What SQLite itself may allocate, whatever a file declares.
constexpr sqlite3_int64 HeapLimitBytes = 1024LL * 1024 * 1024;

// A monotonic clock in milliseconds: the coarse clock costs a fraction of the precise one and is
// exact to a few milliseconds, far finer than the limit.
std::int64_t coarseMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// The same file, not changed: its identity, size and times to the nanosecond.
bool unchangedFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
           && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec
           && a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Whether the header's read and write versions say WAL.
bool walHeader(const QByteArray &file)
{
    const int fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    unsigned char header[20] = {};
    const bool read = ::pread(fd, header, sizeof header, 0) == ssize_t(sizeof header);
    ::close(fd);
    return read && (header[18] == 2 || header[19] == 2);
}

// Reading ahead. SQLite asks for one page at a time, a system call each; a table filled in order
// lies in the file in the order its b-tree is read, so a read that goes on where the last one ended
// is served from one block read at once, with the pages after it, into a buffer of the file's own.
// A block read this way holds what the same reads one by one would have given, as long as nothing
// changes the file in between: within one read transaction SQLite's locks (or, without them, the
// identity check) already ensure that for the pages SQLite keeps itself. So the block is dropped
// whenever SQLite takes or releases a lock on the file or its WAL index, that is at each
// transaction's start and end, and on anything else it asks of the file but its sector size, its
// characteristics and a memory barrier. Only the database file is read ahead; its journal and WAL
// are read as SQLite reads them. Nothing is mapped into memory: a file cut short by another
// program meanwhile is a short read, as before, not a fault.
namespace readahead {

constexpr int BlockBytes = 64 * 1024; // within the processor's second-level cache
constexpr const char *VfsName = "readahead";

struct File
{
    sqlite3_file base;          // what SQLite sees; its methods are those below
    sqlite3_io_methods methods; // the real file's, each one passed on with the block dropped first
    sqlite3_file *real;         // the file of the VFS underneath, in the memory after this
    unsigned char *block;       // null for a file not read ahead
    sqlite3_int64 blockAt;      // where the block starts in the file
    int blockBytes;             // what the block holds; 0 when it holds nothing
    sqlite3_int64 nextAt;       // where the last read ended
};

sqlite3_vfs *underneath = nullptr;
sqlite3_vfs vfs = {};

File &of(sqlite3_file *file)
{
    return *reinterpret_cast<File *>(file);
}

const sqlite3_io_methods &real(sqlite3_file *file)
{
    return *of(file).real->pMethods;
}

void forget(sqlite3_file *file)
{
    of(file).blockBytes = 0;
    of(file).nextAt = -1;
}

// SQLite's own file layer reports a failed read whose reason is an I/O error as damage of the
// file system, which reaches the program as a damaged database. It is a failed read, and is told
// as one.
int asReadError(int rc)
{
    return rc == SQLITE_IOERR_CORRUPTFS ? SQLITE_IOERR_READ : rc;
}

int read(sqlite3_file *file, void *out, int bytes, sqlite3_int64 at)
{
    File &f = of(file);
    if (f.blockBytes > 0 && at >= f.blockAt && at + bytes <= f.blockAt + f.blockBytes) {
        std::memcpy(out, f.block + (at - f.blockAt), size_t(bytes));
        f.nextAt = at + bytes;
        return SQLITE_OK;
    }
    const bool goesOn = at == f.nextAt || (f.blockBytes > 0 && at == f.blockAt + f.blockBytes);
    f.nextAt = at + bytes;
    if (f.block && goesOn && bytes <= BlockBytes) {
        f.blockBytes = 0;
        // A block that runs past the end of the file is not kept: how much of it was read is not
        // told, and the end is read as SQLite reads it. After any other failure the file is read
        // as SQLite reads it from then on: a bad spot on the disk costs one failed read more at
        // most, and the page SQLite asked for is read, and fails or not, on its own as before.
        const int rc = asReadError(real(file).xRead(f.real, f.block, BlockBytes, at));
        if (rc == SQLITE_OK) {
            f.blockAt = at;
            f.blockBytes = BlockBytes;
            std::memcpy(out, f.block, size_t(bytes));
            return SQLITE_OK;
        }
        if (rc != SQLITE_IOERR_SHORT_READ) {
            sqlite3_free(f.block);
            f.block = nullptr;
        }
    }
    return asReadError(real(file).xRead(f.real, out, bytes, at));
}

int close(sqlite3_file *file)
{
    File &f = of(file);
    const int rc = real(file).xClose(f.real);
    sqlite3_free(f.block);
    f.block = nullptr;
    return rc;
}

// One of the real file's methods, passed on; all but those that tell of the file or order memory
// drop the block first.
template <auto Method, bool Drops, typename Signature> struct Pass;
template <auto Method, bool Drops, typename Result, typename... Args>
struct Pass<Method, Drops, Result (*)(sqlite3_file *, Args...)>
{
    static Result call(sqlite3_file *file, Args... args)
    {
        if constexpr (Drops)
            forget(file);
        return (real(file).*Method)(of(file).real, args...);
    }
};
template <auto Method, bool Drops = true>
constexpr auto pass =
    &Pass<Method, Drops, std::remove_reference_t<decltype(std::declval<sqlite3_io_methods>().*Method)>>::call;

// The real file's methods, each passed on as above; those it lacks stay absent, so
// that SQLite sees the file able to do what the real one can and no more.
void mirror(sqlite3_io_methods &to, const sqlite3_io_methods &from)
{
    to = {};
    to.iVersion = from.iVersion;
    auto mine = [](auto own, auto theirs) { return theirs ? own : nullptr; };
    using M = sqlite3_io_methods;
    to.xClose = mine(&close, from.xClose);
    to.xRead = mine(&read, from.xRead);
    to.xWrite = mine(pass<&M::xWrite>, from.xWrite);
    to.xTruncate = mine(pass<&M::xTruncate>, from.xTruncate);
    to.xSync = mine(pass<&M::xSync>, from.xSync);
    to.xFileSize = mine(pass<&M::xFileSize>, from.xFileSize);
    to.xLock = mine(pass<&M::xLock>, from.xLock);
    to.xUnlock = mine(pass<&M::xUnlock>, from.xUnlock);
    to.xCheckReservedLock = mine(pass<&M::xCheckReservedLock>, from.xCheckReservedLock);
    to.xFileControl = mine(pass<&M::xFileControl>, from.xFileControl);
    to.xSectorSize = mine(pass<&M::xSectorSize, false>, from.xSectorSize);
    to.xDeviceCharacteristics = mine(pass<&M::xDeviceCharacteristics, false>, from.xDeviceCharacteristics);
    if (from.iVersion >= 2) {
        to.xShmMap = mine(pass<&M::xShmMap>, from.xShmMap);
        to.xShmLock = mine(pass<&M::xShmLock>, from.xShmLock);
        to.xShmBarrier = mine(pass<&M::xShmBarrier, false>, from.xShmBarrier);
        to.xShmUnmap = mine(pass<&M::xShmUnmap>, from.xShmUnmap);
    }
    if (from.iVersion >= 3) {
        to.xFetch = mine(pass<&M::xFetch>, from.xFetch);
        to.xUnfetch = mine(pass<&M::xUnfetch>, from.xUnfetch);
    }
}

int open(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
{
    File &f = of(file);
    f.base.pMethods = nullptr;
    f.real = reinterpret_cast<sqlite3_file *>(&f + 1);
    f.real->pMethods = nullptr;
    f.block = nullptr;
    f.blockAt = 0;
    f.blockBytes = 0;
    f.nextAt = -1;
    const int rc = underneath->xOpen(underneath, name, f.real, flags, outFlags);
    if (rc != SQLITE_OK) {
        if (f.real->pMethods)
            f.real->pMethods->xClose(f.real);
        return rc;
    }
    // Without the memory for a block, the file is read as SQLite reads it.
    if (flags & SQLITE_OPEN_MAIN_DB)
        f.block = static_cast<unsigned char *>(sqlite3_malloc(BlockBytes));
    mirror(f.methods, *f.real->pMethods);
    f.base.pMethods = &f.methods;
    return SQLITE_OK;
}

// The default VFS with its files opened through open() above; everything else is the default's.
const char *registered()
{
    static const bool done = [] {
        underneath = sqlite3_vfs_find(nullptr);
        vfs = *underneath;
        vfs.zName = VfsName;
        vfs.pNext = nullptr;
        vfs.szOsFile = int((sizeof(File) + 7) / 8 * 8) + underneath->szOsFile;
        vfs.xOpen = &open;
        vfs.xDelete = [](sqlite3_vfs *, const char *name, int sync) {
            return underneath->xDelete(underneath, name, sync);
        };
        vfs.xAccess = [](sqlite3_vfs *, const char *name, int flags, int *result) {
            return underneath->xAccess(underneath, name, flags, result);
        };
        vfs.xFullPathname = [](sqlite3_vfs *, const char *name, int size, char *out) {
            return underneath->xFullPathname(underneath, name, size, out);
        };
        // Extensions are never loaded.
        vfs.xDlOpen = [](sqlite3_vfs *, const char *) -> void * { return nullptr; };
        vfs.xDlError = [](sqlite3_vfs *, int size, char *out) {
            if (size > 0)
                out[0] = 0;
        };
        vfs.xDlSym = [](sqlite3_vfs *, void *, const char *) -> void (*)(void) { return nullptr; };
        vfs.xDlClose = [](sqlite3_vfs *, void *) {};
        vfs.xRandomness = [](sqlite3_vfs *, int size, char *out) {
            return underneath->xRandomness(underneath, size, out);
        };
        vfs.xSleep = [](sqlite3_vfs *, int microseconds) { return underneath->xSleep(underneath, microseconds); };
        vfs.xCurrentTime = [](sqlite3_vfs *, double *now) { return underneath->xCurrentTime(underneath, now); };
        vfs.xGetLastError = [](sqlite3_vfs *, int size, char *out) {
            return underneath->xGetLastError(underneath, size, out);
        };
        vfs.iVersion = std::min(underneath->iVersion, 2);
        if (vfs.iVersion >= 2)
            vfs.xCurrentTimeInt64 = [](sqlite3_vfs *, sqlite3_int64 *now) {
                return underneath->xCurrentTimeInt64(underneath, now);
            };
        vfs.xSetSystemCall = nullptr;
        vfs.xGetSystemCall = nullptr;
        vfs.xNextSystemCall = nullptr;
        return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
    }();
    return done ? VfsName : nullptr;
}

} // namespace readahead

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
    sqlite3_hard_heap_limit64(HeapLimitBytes);
    // SQLite keeps its journal and WAL beside the file a link points to: look for them there.
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    const QString absolute = canonical.isEmpty() ? info.absoluteFilePath() : canonical;
    const QByteArray local = QFile::encodeName(absolute);
    const bool haveIdentity = ::stat(local.constData(), &m_opened) == 0;
    // Removed since the last read: SQLite would only say it cannot open it.
    if (!haveIdentity && errno == ENOENT)
        throw messages::notFound(path);
    const bool wal = walHeader(local);
    const bool walPresent = QFileInfo::exists(absolute + QLatin1String("-wal"));
    m_unlocked = haveIdentity && (wal ? !walPresent : locks == Locks::AvoidWhereDetectable);
    if (wal && walPresent && !QFileInfo::exists(absolute + QLatin1String("-shm")))
        m_missingWalIndex = QFileInfo(absolute).fileName() + QLatin1String("-shm");

    QByteArray uri = "file:" + QUrl::toPercentEncoding(absolute, "/");
    if (m_unlocked)
        uri += "?immutable=1";
    const int rc = sqlite3_open_v2(uri.constData(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI,
                                   readahead::registered());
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
    m_started = coarseMs();
    m_timedStep = m_steps;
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
    case SQLITE_NOMEM: return messages::damaged(m_path, QStringLiteral("чтение требует слишком много памяти"));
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
        const int error = sqlite3_system_errno(m_db);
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
    struct stat now = {};
    return ::stat(QFile::encodeName(QFileInfo(m_path).absoluteFilePath()).constData(), &now) == 0
           && unchangedFile(m_opened, now);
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
    const std::int64_t now = coarseMs();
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
