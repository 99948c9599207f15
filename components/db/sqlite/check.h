#pragma once

// SQLite reads a damaged b-tree without noticing: a leaf whose cell count was cut yields fewer rows,
// a child page named twice yields rows twice. Its structural check finds both. This runs it for one
// table and its indexes (all a lookup can read) on a connection and thread of its own, beside the
// reading, so that it costs the reader nothing when a second core is free. Where the system starts
// no thread, the check runs when it is waited for.

#include "support/backgroundresult.h"
#include "support/errors.h"

#include <QString>

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace db {

class SqliteCheck
{
public:
    using Report = std::function<void(const EStoreError &)>;
    // Starts the check, at once or, fromEventLoop, once the event loop of the application's main
    // thread runs (of the thread that made this object, where there is no application object). Damage it finds is
    // handed to report from that event loop, unless the finding was taken or dismissed first.
    SqliteCheck(const QString &path, const QString &table, Report report, bool fromEventLoop = false);
    // Stops the check if it still runs, and waits for its thread.
    ~SqliteCheck() = default;
    SqliteCheck(const SqliteCheck &) = delete;
    SqliteCheck &operator=(const SqliteCheck &) = delete;

    // Waits for the check to end and takes its finding, which then is no longer reported: the damage
    // found, or nothing for a sound table (or a check that was stopped, or that read a file changed
    // under it and so proves nothing).
    std::optional<EStoreError> wait();
    // Stops the check and drops its finding, for a reading that failed with an error of its own.
    void dismiss();

private:
    void start();
    void deliver();

    QString m_path;
    QString m_table;
    Report m_report;
    bool m_unstarted = false;           // no thread was started for the check, and wait() has not run it
    std::unique_ptr<QObject> m_starter; // where the start waits for the event loop: its timer's context
    BackgroundResult<std::optional<EStoreError>> m_result;
};

} // namespace db
