#include "db/ado.h"

#include "db/storemessages.h"
#include "errors.h"
#include "handlers.h"

namespace {

// "key=value;key=value", keys case-insensitive, values optionally in single or double quotes.
QString connectionValue(const QString &connectionString, const QString &wanted)
{
    for (const QString &part : connectionString.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq < 0 || part.left(eq).trimmed().compare(wanted, Qt::CaseInsensitive) != 0)
            continue;
        QString value = part.mid(eq + 1).trimmed();
        if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\''))
            && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

int columnIndex(const db::StoreTable &table, const QString &name)
{
    return db::indexOfName(table.columns(), name, [](const db::ColumnInfo &c) { return c.name; });
}

} // namespace

TADOConnection::~TADOConnection() = default;

QString TADOConnection::DataSource() const
{
    return connectionValue(ConnectionString, QStringLiteral("Data Source"));
}

void TADOConnection::Open()
{
    if (m_store)
        return;
    m_store = db::openStore(DataSource());
    m_store->setDamageReport([this](const EStoreError &error) {
        if (OnStoreDamage)
            handlers::invoke(OnStoreDamage, error);
    });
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

TDataSet::Rows TADOTable::openRows()
{
    if (!Connection)
        throw error(QStringLiteral("Missing Connection or ConnectionString"));
    std::shared_ptr<db::StoreTable> table = Connection->store().openTable(TableName);

    // Persistent fields bind exactly their own columns, by name and kind. Long text is read by
    // the row's key only when a field asks for it, the way ADO defers long fields: reading the
    // rows decodes none of it. A forward-only cursor, which visits each row once, reads it with
    // the row.
    const bool forwardOnly = CursorType == TCursorType::ctOpenForwardOnly;
    QList<int> columns;
    QList<int> deferred;
    for (TField *field : Fields()) {
        const int c = columnIndex(*table, field->FieldName());
        if (c < 0)
            throw error(QStringLiteral("Field '%1' not found").arg(field->FieldName()));
        const db::ColumnInfo &column = table->columns().at(c);
        if (!field->accepts(column.kind))
            throw error(QStringLiteral("Type mismatch for field '%1', expecting: %2 actual: %3")
                            .arg(field->FieldName(), TField::typeName(field->DataType()), column.kindName));
        if (field->DataType() == TFieldType::Memo && !forwardOnly) {
            bindField(field, int(deferred.size()), true);
            deferred.append(c);
        } else {
            bindField(field, int(columns.size()));
            columns.append(c);
        }
    }
    Rows rows;
    rows.cursor = table->scan(columns);
    rows.forwardOnly = forwardOnly;
    if (!deferred.isEmpty())
        rows.deferred = [table, deferred](db::RowKey key, int index) -> db::Value {
            const std::optional<db::Row> row = table->fetch(key, {deferred.at(index)});
            return row ? row->values.at(0) : std::nullopt;
        };
    return rows;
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

TDataSet::Rows TADOQuery::openRows()
{
    if (!Connection)
        throw error(QStringLiteral("Missing Connection or ConnectionString"));
    if (!m_command)
        throw error(QStringLiteral("No SQL statement available"));
    const TLookupCommand &cmd = *m_command;
    std::unique_ptr<db::StoreTable> table = Connection->store().openTable(cmd.table);

    // Fields are built afresh from the columns of each result.
    clearFields();
    QList<int> columns;
    for (const QString &name : cmd.columns) {
        const int c = columnIndex(*table, name);
        if (c < 0) {
            clearFields();
            throw error(QStringLiteral("Field '%1' not found").arg(name));
        }
        bindField(new TField(this, table->columns().at(c).name, TFieldType::Unknown), int(columns.size()));
        columns.append(c);
    }

    const int matchColumn = columnIndex(*table, cmd.matchColumn);
    if (matchColumn < 0)
        throw error(QStringLiteral("Field '%1' not found").arg(cmd.matchColumn));
    const auto matches = [&](const db::Value &value) { return value.value_or(QString()) == cmd.value; };
    const qsizetype matchAt = columns.indexOf(matchColumn);

    Rows result;
    if (cmd.hint && matchAt >= 0) {
        if (std::optional<db::Row> row = table->fetch(*cmd.hint, columns); row && matches(row->values.at(matchAt))) {
            result.rows.append(*row);
            return result;
        }
    }

    // The hint no longer matches: find the matching rows by their term alone, then read the one wanted.
    QList<db::RowKey> keys;
    {
        std::unique_ptr<db::RowCursor> cursor = table->scan({matchColumn});
        db::Row row;
        while (cursor->next(row))
            if (matches(row.values.at(0)))
                keys.append(row.key);
    }
    if (keys.isEmpty())
        return result;
    const int wanted = int(std::min<qsizetype>(cmd.occurrence, keys.size() - 1));
    // A damaged file may hold two rows under one key: a direct read that lands on the other
    // one is not the row wanted, and the scan below finds it.
    std::optional<db::Row> direct = table->fetch(keys.at(wanted), columns);
    if (direct && (matchAt < 0 || matches(direct->values.at(matchAt)))) {
        result.rows.append(*direct);
        return result;
    }

    // A key that finds no row, or another one: read them all and count the matches.
    std::unique_ptr<db::RowCursor> cursor = table->scan(columns + QList<int>{matchColumn});
    db::Row row;
    int seen = 0;
    while (cursor->next(row)) {
        if (!matches(row.values.constLast()))
            continue;
        row.values.removeLast();
        result.rows = {row};
        if (seen++ == wanted)
            break;
    }
    return result;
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
