#pragma once

// The interface every store file format implements. A driver opens one file
// read-only, finds tables by name and reads their rows; it knows nothing of
// datasets, fields or what the tables hold.

#include "platform/platform.h"
#include "support/errors.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace db {

// Where a row lies in its store, stable while the file is unchanged: the SQLite rowid,
// or the Jet page and row number. Used to read the row again without a scan.
using RowKey = std::int64_t;

// The kinds of column the datasets tell apart. SQLite's TEXT serves both text and memo.
enum class ColumnKind { Text, Memo, AnyText, Number, Boolean, DateTime, Binary, Other };

struct ColumnInfo
{
    QString name;
    ColumnKind kind = ColumnKind::Other;
    // The field type name shown in a type mismatch message ("WideString", "Memo", "Integer", ...).
    QString kindName;
};

// The position of the first item whose name equals `name` without regard to case, as Access
// and SQLite compare column names; -1 when none does.
template <class Items, class NameOf> int indexOfName(const Items &items, const QString &name, NameOf nameOf)
{
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (nameOf(items.at(i)).compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

// A NULL value is std::nullopt; every other value comes as text.
using Value = std::optional<QString>;

struct Row
{
    RowKey key = 0;
    QList<Value> values; // in the order of the columns asked for
};

class RowCursor
{
public:
    virtual ~RowCursor() = default;
    // Moves to the next row in the store's own order; false after the last. Nothing of the row
    // is decoded yet. Throws EStoreError on a read error, and where the store itself declares
    // how many rows there are, when the rows do not come to that number.
    virtual bool advance() = 0;
    // Where the row advance() moved to lies.
    virtual RowKey key() const = 0;
    // How many columns were asked for.
    virtual int columnCount() const = 0;
    // Appends the value of one of the asked columns (by its place among them) of the current
    // row to text, decoded only now; false, with nothing appended, for NULL. Throws EStoreError.
    virtual bool appendValue(int column, QString &text) = 0;
    // The same value as UTF-8, appended to bytes; false, with nothing appended, for NULL. A store
    // that keeps its text as UTF-8 hands it over without decoding it.
    virtual bool appendValueUtf8(int column, QByteArray &bytes)
    {
        QString text;
        if (!appendValue(column, text))
            return false;
        bytes += text.toUtf8();
        return true;
    }

    // The next row with every value decoded; false after the last.
    bool next(Row &row)
    {
        if (!advance())
            return false;
        row.key = key();
        row.values.resize(columnCount());
        for (int c = 0; c < columnCount(); ++c) {
            QString text;
            row.values[c] = appendValue(c, text) ? Value(std::move(text)) : std::nullopt;
        }
        return true;
    }
};

class StoreTable
{
public:
    virtual ~StoreTable() = default;
    virtual QString name() const = 0;
    virtual const QList<ColumnInfo> &columns() const = 0;
    // Every row, in the store's own order, reading the columns at the given indexes.
    virtual std::unique_ptr<RowCursor> scan(const QList<int> &columns) = 0;
    // One row read directly by its key; std::nullopt when no live row of this table is there.
    virtual std::optional<Row> fetch(RowKey key, const QList<int> &columns) = 0;
};

class StoreDriver
{
public:
    virtual ~StoreDriver() = default;
    // The table of that name (compared as the format does); throws EStoreError when there is none.
    virtual std::unique_ptr<StoreTable> openTable(const QString &name) = 0;

    // Where damage goes that a check beside a reading finds later, after the reading's rows
    // perhaps: called on the thread that read, from its event loop, never from inside a read.
    // A driver whose reads find all the damage themselves never calls it.
    using DamageReport = std::function<void(const EStoreError &)>;
    // By value, so that a driver keeps it by moving.
    virtual void setDamageReport(DamageReport /*report*/) {} // NOLINT(performance-unnecessary-value-param)
    // Waits for the checks started beside the readings so far to end, and hands what they found
    // to the report at once, on this thread: for a program that must know the file sound before
    // it goes on.
    virtual void waitForChecks() {}
};

// The password of a file protected with one, asked for when the file proves to be: again after a
// wrong one (wrongBefore), std::nullopt when none is given. Its bytes are the password's UTF-16LE
// units as typed. It may throw, to stop the open.
using PasswordSource = std::function<std::optional<platform::SecretBytes>(bool wrongBefore)>;
// Thrown by a password source to leave the open of a protected file to a later one: a read ahead
// that meets it keeps no failure, and the dataset's own open reads the file, asking then.
struct ReadDeferred
{};

// How a driver reads a file, beyond what the file itself calls for.
struct StoreOptions
{
    // Where a protected file's password comes from; none: a protected file is refused.
    PasswordSource password;
    // Whether the first reading of a table starts a structural check beside it, where the driver
    // has one (SQLite's: db/sqlite/check.h). On unless turned off, which only a benchmark
    // measuring what the check costs does.
    bool structureCheck = true;
    // Whether that check waits for the event loop of the program's main thread to run before it
    // starts, instead of starting at once: for a program that reads the table and then has
    // work of its own on every core before it turns to its events, which the check would slow.
    // Where it is waited for before that, it runs then.
    bool checkFromEventLoop = false;
};

} // namespace db
