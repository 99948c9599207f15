#pragma once

// One connection to an SQLite database, opened for one read (an enumeration, a lookup, a check)
// and closed after it, so that no page cache, lock or snapshot outlives the read.

#include "db/storemessages.h"
#include "platform/platform.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace db::sqlite {

struct StatementFinalizer
{
    void operator()(sqlite3_stmt *stmt) const;
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// An identifier in double quotes, safe to put into a statement.
QString quoted(QString identifier);
QString textOf(sqlite3_stmt *stmt, int column);

class Connection
{
public:
    enum class Locks {
        // A consistent read: SQLite's locks, except where the file's state allows none (see the .cpp).
        AsNeeded,
        // No lock wherever a change made meanwhile can be detected instead (unchanged()), for a read
        // that may simply be dropped then, so that it never makes another program's write wait.
        AvoidWhereDetectable,
    };
    // Opens the file read-only in the way its state at this moment calls for, with the defences a
    // file from anywhere needs.
    explicit Connection(const QString &path, Locks locks = Locks::AsNeeded);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    const QString &path() const { return m_path; }

    Statement prepare(const QString &sql);
    // One step, true while a row is there; any error becomes a message naming the file.
    bool step(sqlite3_stmt *stmt);
    void exec(const char *sql);
    EStoreError failure(int rc) const;
    // The extended result code of the last call that failed.
    int lastError() const;

    // False when the file was read without SQLite's locks and another program has changed it
    // since this connection opened: what was read may mix two states of the file.
    bool unchanged() const;
    // Stops the statement running on this connection; callable from another thread.
    void interrupt();

private:
    static int onProgress(void *self);

    QString m_path;
    bool m_unlocked = false;
    QString m_missingWalIndex;                  // the -shm a WAL read needs, when it is not there
    std::optional<platform::FileInfo> m_opened; // identity, size and times when opened
    sqlite3 *m_db = nullptr;
    std::int64_t m_started = 0;    // when the running statement was prepared or its step timed, in ms
    std::uint64_t m_steps = 0;     // steps begun on this connection
    std::uint64_t m_timedStep = 0; // the step m_started belongs to
};

// Runs read once on a fresh connection, again (twice at most) when it read a file that another
// program changed under it. Errors of a read that saw such a change count as that change.
template <typename Read> auto readFresh(const QString &path, Read read)
{
    for (int attempt = 1;; ++attempt) {
        Connection connection(path);
        try {
            auto result = read(connection);
            if (connection.unchanged())
                return result;
        } catch (const EStoreError &) {
            if (connection.unchanged())
                throw;
        }
        if (attempt == 3)
            throw messages::unreadable(path, QStringLiteral("другая программа всё время изменяет его"));
    }
}

} // namespace db::sqlite
