#pragma once

// The connection, the table and the query: datasets over a store file opened read-only.

#include "db/dataset.h"

#include <QStringList>

#include <memory>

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

    QString ConnectionString;
    TConnectMode Mode = TConnectMode::cmUnknown;
    bool LoginPrompt = true;
    bool ConnectedWhenLoaded = false;
    // Damage the store finds after a read has returned (a check running beside it), reported from
    // the event loop. Must not throw.
    std::function<void(const EStoreError &)> OnStoreDamage;

    // The file named by "Data Source" in the connection string, as given there.
    QString DataSource() const;

    bool Connected() const { return m_store != nullptr; }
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

class TADOTable : public TDataSet
{
    Q_OBJECT
public:
    using TDataSet::TDataSet;

    TADOConnection *Connection = nullptr;
    QString TableName;
    TCursorType CursorType = TCursorType::ctStatic;
    bool ActiveWhenLoaded = false;

    void Loaded();

protected:
    Rows openRows() override;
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

class TADOQuery : public TDataSet
{
    Q_OBJECT
public:
    using TDataSet::TDataSet;

    TADOConnection *Connection = nullptr;
    TCursorType CursorType = TCursorType::ctStatic;
    // Replaces the command; the query must be closed.
    void setCommand(const TLookupCommand &command);

protected:
    Rows openRows() override;
    void closeRows() override;

private:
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
