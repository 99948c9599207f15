#pragma once

// The connection, the table and the query: datasets over a store file opened read-only.

#include "db/dataset.h"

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
    // Begins now the reading that Open() makes, as the table and its fields stand now: the
    // connection and the table opened, the fields bound and the rows' read started where the store
    // reads ahead on a thread of its own, so that the rows are read while the caller does other
    // work. A failure met here is kept, not thrown: Open() throws it, where it would have been
    // met, so that it is reported at the same point and in the same order. Nothing is shown of
    // the table before Open().
    void ReadAhead();

protected:
    Rows openRows() override;

private:
    Rows readTable();

    std::optional<Rows> m_ahead;       // begun by ReadAhead, for Open
    std::exception_ptr m_aheadFailure; // or what it met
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
