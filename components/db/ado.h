#pragma once

// The connection, the table and the query: datasets over a store file opened read-only.

#include "db/dataset.h"
#include "support/backgroundresult.h"

#include <QStringList>

#include <exception>
#include <memory>
#include <optional>

// A value as a connection string holds it: as it stands where that reads back the same, else in
// double quotes, each double quote inside doubled.
QString connectionStringValue(const QString &value);

enum class TConnectMode { cmUnknown, cmShareDenyNone };
// A static cursor reads every row as the dataset opens and defers long text to the row's key; a
// forward-only one reads each row whole, long text included, as the dataset moves on.
enum class TCursorType { ctStatic, ctOpenForwardOnly };

class TADOConnection : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~TADOConnection() override;

    // What the connection is, for those who read it; the connection itself opens FileName.
    QString ConnectionString;
    // The store file, by its path as given (relative to the working directory or whole).
    QString FileName;
    TConnectMode Mode = TConnectMode::cmUnknown;
    bool LoginPrompt = true;
    bool ConnectedWhenLoaded = false;
    // Damage the store finds after a read has returned (a check running beside it), reported from
    // the event loop. Must not throw.
    std::function<void(const EStoreError &)> OnStoreDamage;
    // How the store is read, beyond what the file calls for; taken when the connection opens.
    db::StoreOptions Options;

    // Opens the file read-only, sharing it with everyone, with the driver its content calls for.
    void Open();
    void Close();
    void Loaded();
    // Waits for the checks the store runs beside its readings, so that damage they find is handed
    // to OnStoreDamage now, before this returns, instead of from the event loop later.
    void WaitForChecks();

    db::StoreDriver &store();
    bool isOpen() const { return m_store != nullptr; }

    // A store of the file opened with these options, its damage reported through this connection
    // as Open() wires it, for the connection to take later (adopt): it reads and changes nothing of
    // the connection, so it may run on another thread while the connection's owner goes on.
    std::unique_ptr<db::StoreDriver> openDetached(const QString &fileName, const db::StoreOptions &options) const;
    // Takes a store opened that way as the open one, where none is open yet; else hands it back.
    std::unique_ptr<db::StoreDriver> adopt(std::unique_ptr<db::StoreDriver> store);

private:
    std::unique_ptr<db::StoreDriver> m_store;
};

// What the table and the query share: the connection they read through.
class TCustomADODataSet : public TDataSet
{
    Q_OBJECT
public:
    using TDataSet::TDataSet;

    TADOConnection *Connection = nullptr;
    TCursorType CursorType = TCursorType::ctStatic;

protected:
    // The table of that name in the connection's store, the connection opened first where it is
    // not; throws where the dataset has no connection.
    std::unique_ptr<db::StoreTable> openTable(const QString &name);
};

class TADOTable : public TCustomADODataSet
{
    Q_OBJECT
public:
    using TCustomADODataSet::TCustomADODataSet;

    QString TableName;
    bool ActiveWhenLoaded = false;

    void Loaded();
    // Begins now the reading that Open() makes, as the table, its fields and the connection's
    // file and options stand now: the store and the table opened and the rows' read started, on
    // a thread of its own (where the system gives none, here), so that the rows are read while the
    // caller does other work. Nothing of the table, its fields or the connection may change until
    // Open(). A failure met is kept, not thrown: Open() throws it, where it would have been met,
    // so that it is reported at the same point and in the same order. Nothing is shown of the
    // table before Open().
    void ReadAhead();

protected:
    Rows openRows() override;

private:
    // Which value of the rows each field reads, and the columns the rows and the deferred reads
    // are made of.
    struct Plan
    {
        QList<int> columns;
        QList<int> deferred;
        QList<std::pair<TField *, int>> bound;     // with the value's place among columns
        QList<std::pair<TField *, int>> postponed; // with the value's place among deferred
    };
    // What the read ahead made: the store it opened, the plan and the rows begun.
    struct Ahead
    {
        std::unique_ptr<db::StoreDriver> store;
        Plan plan;
        Rows rows;
    };

    Rows readTable();
    // The plan for the fields over the table's columns; throws where a field has no column or
    // one of another kind. Reads the fields, changes nothing.
    Plan planFor(const db::StoreTable &table) const;
    Rows rowsFor(const std::shared_ptr<db::StoreTable> &table, const Plan &plan) const;
    void bind(const Plan &plan);
    Rows taken(Ahead ahead);

    BackgroundResult<Ahead> m_reading;       // begun by ReadAhead on a thread, for Open
    std::optional<Rows> m_ahead;             // or begun here, where there was no thread
    std::exception_ptr m_aheadFailure;       // or what that met
    std::unique_ptr<db::StoreDriver> m_kept; // a store opened ahead that the connection did not take
};

// Rows of one table whose column equals a value exactly, every character literal, with NULL
// taken as the empty text. The current row is the occurrence-th match in the table's own
// order (the last when fewer match). A hint names where that row was last seen: it is read
// directly and used when it still matches, before any scan.
// The occurrence and the hint are here because a list may hold the same text several times and
// each entry must show its own row: a query by value alone would always find the first, and a
// list of many rows would wait on a scan for every selection. They are what the caller saw when
// it enumerated the rows, handed in through its own data layer.
struct TLookupCommand
{
    QString table;
    QStringList columns;
    QString matchColumn;
    QString value;
    int occurrence = 0;
    std::optional<db::RowKey> hint;
};

class TADOQuery : public TCustomADODataSet
{
    Q_OBJECT
public:
    using TCustomADODataSet::TCustomADODataSet;

    // Replaces the command; the query must be closed.
    void setCommand(const TLookupCommand &command);

protected:
    Rows openRows() override;
    void closeRows() override;

private:
    QList<int> bindResultFields(const db::StoreTable &table);
    std::optional<db::Row> rowAtHint(db::StoreTable &table, const QList<int> &columns, qsizetype matchAt) const;
    QList<db::RowKey> keysOfMatches(db::StoreTable &table, int matchColumn) const;
    std::optional<db::Row> rowByKey(db::StoreTable &table, db::RowKey key, const QList<int> &columns,
                                    qsizetype matchAt) const;
    std::optional<db::Row> rowByCount(db::StoreTable &table, const QList<int> &columns, int matchColumn,
                                      int wanted) const;
    bool matches(const db::Value &value) const { return value.value_or(QString()) == m_command->value; }

    std::optional<TLookupCommand> m_command;
};

class TDataSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    bool AutoEdit = true;
    TDataSet *DataSet() const { return m_dataSet; }
    void setDataSet(TDataSet *dataSet);

signals:
    // Bound controls reload on both: the dataset opened, closed, moved or changed state.
    void dataChanged();
    void stateChanged();

private:
    QPointer<TDataSet> m_dataSet;
};
