#include "db/ado.h"

#include "db/openstore.h"
#include "support/errors.h"
#include "support/handlers.h"

#include <utility>

namespace {

int columnIndex(const db::StoreTable &table, const QString &name)
{
    return db::indexOfName(table.columns(), name, [](const db::ColumnInfo &c) { return c.name; });
}

} // namespace

QString connectionStringValue(const QString &value)
{
    const bool plain = !value.isEmpty() && !value.front().isSpace() && !value.back().isSpace()
                       && !value.contains(QLatin1Char(';')) && value.front() != QLatin1Char('"')
                       && value.front() != QLatin1Char('\'');
    if (plain)
        return value;
    QString quoted = value;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

TADOConnection::~TADOConnection() = default;

void TADOConnection::Open()
{
    if (m_store)
        return;
    m_store = openDetached(FileName, Options);
}

std::unique_ptr<db::StoreDriver> TADOConnection::openDetached(const QString &fileName,
                                                              const db::StoreOptions &options) const
{
    std::unique_ptr<db::StoreDriver> store = db::openStore(fileName, options);
    // Damage is reported from the event loop, when OnStoreDamage is read.
    store->setDamageReport([this](const EStoreError &error) {
        if (OnStoreDamage)
            handlers::invoke(OnStoreDamage, error);
    });
    return store;
}

std::unique_ptr<db::StoreDriver> TADOConnection::adopt(std::unique_ptr<db::StoreDriver> store)
{
    if (m_store)
        return store;
    m_store = std::move(store);
    return nullptr;
}

void TADOConnection::Close()
{
    m_store.reset();
}

void TADOConnection::WaitForChecks()
{
    if (m_store)
        m_store->waitForChecks();
}

void TADOConnection::Loaded()
{
    if (ConnectedWhenLoaded)
        Open();
}

db::StoreDriver &TADOConnection::store()
{
    Open();
    return *m_store;
}

void TADOTable::Loaded()
{
    if (ActiveWhenLoaded)
        Open();
}

std::unique_ptr<db::StoreTable> TCustomADODataSet::openTable(const QString &name)
{
    if (!Connection)
        throw error(QStringLiteral("Missing Connection or ConnectionString"));
    return Connection->store().openTable(name);
}

void TADOTable::ReadAhead()
{
    if (Active() || m_reading.pending() || m_ahead || m_aheadFailure)
        return;
    if (Connection && !Connection->isOpen()) {
        // The thread is given copies of what it reads of the connection; the table's name and
        // fields stay as they are until Open().
        const bool started = m_reading.start([this, connection = Connection, fileName = Connection->FileName,
                                              options = Connection->Options](const std::stop_token &) {
            Ahead ahead;
            ahead.store = connection->openDetached(fileName, options);
            const std::shared_ptr<db::StoreTable> table = ahead.store->openTable(TableName);
            ahead.plan = planFor(*table);
            ahead.rows = rowsFor(table, ahead.plan);
            return ahead;
        });
        if (started)
            return;
    }
    try {
        m_ahead = readTable();
    } catch (const db::ReadDeferred &) {
        // Left to Open, which reads the table itself.
    } catch (...) {
        m_aheadFailure = std::current_exception();
    }
}

TDataSet::Rows TADOTable::openRows()
{
    if (m_reading.pending()) {
        std::optional<Ahead> ahead;
        try {
            ahead = m_reading.take();
        } catch (const db::ReadDeferred &) {
            // Read here, where a password may be asked for.
            return readTable();
        }
        return taken(std::move(*ahead));
    }
    if (m_aheadFailure)
        std::rethrow_exception(std::exchange(m_aheadFailure, nullptr));
    if (m_ahead) {
        Rows rows = std::move(*m_ahead);
        m_ahead.reset();
        return rows;
    }
    return readTable();
}

TDataSet::Rows TADOTable::taken(Ahead ahead)
{
    // The rows read from the store opened ahead, which the connection reads on from now; one it
    // has opened meanwhile stays its own, and this one is kept as long as the rows may read it.
    m_kept = Connection->adopt(std::move(ahead.store));
    bind(ahead.plan);
    return std::move(ahead.rows);
}

TDataSet::Rows TADOTable::readTable()
{
    std::shared_ptr<db::StoreTable> table = openTable(TableName);
    const Plan plan = planFor(*table);
    bind(plan);
    return rowsFor(table, plan);
}

TADOTable::Plan TADOTable::planFor(const db::StoreTable &table) const
{
    // Persistent fields bind exactly their own columns, by name and kind. Long text is read by
    // the row's key only when a field asks for it, the way ADO defers long fields: reading the
    // rows decodes none of it. A forward-only cursor, which visits each row once, reads it with
    // the row.
    const bool forwardOnly = CursorType == TCursorType::ctOpenForwardOnly;
    Plan plan;
    for (TField *field : Fields()) {
        const int c = columnIndex(table, field->FieldName());
        if (c < 0)
            throw error(QStringLiteral("Field '%1' not found").arg(field->FieldName()));
        const db::ColumnInfo &column = table.columns().at(c);
        if (!field->accepts(column.kind))
            throw error(QStringLiteral("Type mismatch for field '%1', expecting: %2 actual: %3")
                            .arg(field->FieldName(), TField::typeName(field->DataType()), column.kindName));
        if (field->DataType() == TFieldType::Memo && !forwardOnly) {
            plan.postponed.append({field, int(plan.deferred.size())});
            plan.deferred.append(c);
        } else {
            plan.bound.append({field, int(plan.columns.size())});
            plan.columns.append(c);
        }
    }
    return plan;
}

TDataSet::Rows TADOTable::rowsFor(const std::shared_ptr<db::StoreTable> &table, const Plan &plan) const
{
    Rows rows;
    rows.cursor = table->scan(plan.columns);
    rows.forwardOnly = CursorType == TCursorType::ctOpenForwardOnly;
    if (!plan.deferred.isEmpty())
        rows.deferred = [table, deferred = plan.deferred](db::RowKey key, int index) -> db::Value {
            const std::optional<db::Row> row = table->fetch(key, {deferred.at(index)});
            return row ? row->values.at(0) : std::nullopt;
        };
    return rows;
}

void TADOTable::bind(const Plan &plan)
{
    for (const auto &[field, index] : plan.bound)
        bindField(field, index);
    for (const auto &[field, index] : plan.postponed)
        bindField(field, index, true);
}

void TADOQuery::setCommand(const TLookupCommand &command)
{
    Close();
    m_command = command;
}

void TADOQuery::closeRows()
{
    clearFields();
}

// The rows of the command: the row at the hint where it still matches; else the matching rows'
// keys found by a scan of the match column alone, and the one wanted read by its key; else, where
// that key finds no row or another one, every row read and the matches counted.
TDataSet::Rows TADOQuery::openRows()
{
    // A query without a connection fails as every dataset does, before it asks for a command.
    if (Connection && !m_command)
        throw error(QStringLiteral("No SQL statement available"));
    std::unique_ptr<db::StoreTable> table = openTable(m_command ? m_command->table : QString());
    const QList<int> columns = bindResultFields(*table);
    const int matchColumn = columnIndex(*table, m_command->matchColumn);
    if (matchColumn < 0)
        throw error(QStringLiteral("Field '%1' not found").arg(m_command->matchColumn));
    const qsizetype matchAt = columns.indexOf(matchColumn);

    Rows result;
    const auto found = [&](std::optional<db::Row> row) {
        if (!row)
            return false;
        result.rows.append(std::move(*row));
        return true;
    };
    if (found(rowAtHint(*table, columns, matchAt)))
        return result;
    const QList<db::RowKey> keys = keysOfMatches(*table, matchColumn);
    if (keys.isEmpty())
        return result;
    const int wanted = int(std::min<qsizetype>(m_command->occurrence, keys.size() - 1));
    if (!found(rowByKey(*table, keys.at(wanted), columns, matchAt)))
        found(rowByCount(*table, columns, matchColumn, wanted));
    return result;
}

// Fields are built afresh from the columns of each result; the columns they read, in their order.
QList<int> TADOQuery::bindResultFields(const db::StoreTable &table)
{
    clearFields();
    QList<int> columns;
    for (const QString &name : m_command->columns) {
        const int c = columnIndex(table, name);
        if (c < 0) {
            clearFields();
            throw error(QStringLiteral("Field '%1' not found").arg(name));
        }
        bindField(new TField(this, table.columns().at(c).name, TFieldType::Unknown), int(columns.size()));
        columns.append(c);
    }
    return columns;
}

// The row where the hint says it was last seen, while it still holds the value.
std::optional<db::Row> TADOQuery::rowAtHint(db::StoreTable &table, const QList<int> &columns, qsizetype matchAt) const
{
    if (!m_command->hint || matchAt < 0)
        return std::nullopt;
    std::optional<db::Row> row = table.fetch(*m_command->hint, columns);
    return row && matches(row->values.at(matchAt)) ? row : std::nullopt;
}

// The keys of the rows that hold the value, found by their match column alone.
QList<db::RowKey> TADOQuery::keysOfMatches(db::StoreTable &table, int matchColumn) const
{
    QList<db::RowKey> keys;
    std::unique_ptr<db::RowCursor> cursor = table.scan({matchColumn});
    db::Row row;
    while (cursor->next(row))
        if (matches(row.values.at(0)))
            keys.append(row.key);
    return keys;
}

// The row read directly by its key. A damaged file may hold two rows under one key: a direct read
// that lands on the other one is not the row wanted.
std::optional<db::Row> TADOQuery::rowByKey(db::StoreTable &table, db::RowKey key, const QList<int> &columns,
                                           qsizetype matchAt) const
{
    std::optional<db::Row> row = table.fetch(key, columns);
    return row && (matchAt < 0 || matches(row->values.at(matchAt))) ? row : std::nullopt;
}

// The wanted-th match found by reading every row (the last when fewer match).
std::optional<db::Row> TADOQuery::rowByCount(db::StoreTable &table, const QList<int> &columns, int matchColumn,
                                             int wanted) const
{
    std::unique_ptr<db::RowCursor> cursor = table.scan(columns + QList<int>{matchColumn});
    db::Row row;
    std::optional<db::Row> last;
    int seen = 0;
    while (cursor->next(row)) {
        if (!matches(row.values.constLast()))
            continue;
        row.values.removeLast();
        last = row;
        if (seen++ == wanted)
            break;
    }
    return last;
}

void TDataSource::setDataSet(TDataSet *dataSet)
{
    if (m_dataSet)
        disconnect(m_dataSet, nullptr, this, nullptr);
    m_dataSet = dataSet;
    if (dataSet) {
        connect(dataSet, &TDataSet::recordChanged, this, &TDataSource::dataChanged);
        connect(dataSet, &TDataSet::stateChanged, this, &TDataSource::stateChanged);
    }
    emit dataChanged();
}
