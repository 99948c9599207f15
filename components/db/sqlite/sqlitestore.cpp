// The SQLite store: its tables found through the schema (schema.h), their rows read by a cursor
// on a thread of its own (cursor.h) or one at a time on a fresh connection (connection.h), and
// the structural check (check.h) started beside each table's first reading.

#include "db/sqlite/sqlitestore.h"

#include "db/sqlite/check.h"
#include "db/sqlite/connection.h"
#include "db/sqlite/cursor.h"
#include "db/sqlite/schema.h"

#include <sqlite3.h>

#include <map>

namespace db {

namespace {

using sqlite::Connection;
using sqlite::quoted;
using sqlite::RowKeys;
using sqlite::Statement;
using sqlite::textOf;

Value valueOf(sqlite3_stmt *stmt, int column)
{
    if (sqlite3_column_type(stmt, column) == SQLITE_NULL)
        return std::nullopt;
    return textOf(stmt, column);
}

// What the tables of one file share: its path, how it is read, and the structural checks started
// for them.
struct StoreState
{
    QString path;
    StoreOptions options;
    StoreDriver::DamageReport report;
    std::map<QString, std::shared_ptr<SqliteCheck>> checks;
};

class SqliteTable final : public StoreTable
{
public:
    SqliteTable(std::shared_ptr<StoreState> store, QString name, QList<ColumnInfo> columns, RowKeys keys)
        : m_store(std::move(store))
        , m_name(std::move(name))
        , m_columns(std::move(columns))
        , m_keys(std::move(keys))
    {}

    QString name() const override { return m_name; }
    const QList<ColumnInfo> &columns() const override { return m_columns; }

    std::unique_ptr<RowCursor> scan(const QList<int> &columns) override
    {
        const bool numbered = m_keys.rowid.isEmpty();
        const QString sql = QStringLiteral("SELECT %1%2 FROM %3 ORDER BY %4")
                                .arg(numbered ? QStringLiteral("0") : m_keys.rowid, selectList(columns), quoted(m_name),
                                     m_keys.orderBy);
        // The first reading of a table starts its structural check beside it.
        std::shared_ptr<SqliteCheck> check;
        if (m_store->options.structureCheck && !m_store->checks.count(m_name)) {
            check = std::make_shared<SqliteCheck>(m_store->path, m_name, m_store->report,
                                                  m_store->options.checkFromEventLoop);
            m_store->checks.emplace(m_name, check);
        }
        return sqlite::openCursor(m_store->path, sql, numbered, std::move(check));
    }

    std::optional<Row> fetch(RowKey key, const QList<int> &columns) override
    {
        // A place in key order is never negative (and SQLite would read OFFSET -1 as 0).
        if (m_keys.rowid.isEmpty() && key < 0)
            return std::nullopt;
        const QString sql = m_keys.rowid.isEmpty() ? QStringLiteral("SELECT 0%1 FROM %2 ORDER BY %3 LIMIT 1 OFFSET ?1")
                                                         .arg(selectList(columns), quoted(m_name), m_keys.orderBy)
                                                   : QStringLiteral("SELECT 0%1 FROM %2 WHERE %3 = ?1")
                                                         .arg(selectList(columns), quoted(m_name), m_keys.rowid);
        return sqlite::readFresh(m_store->path, [&](Connection &db) -> std::optional<Row> {
            Statement stmt = db.prepare(sql);
            sqlite3_bind_int64(stmt.get(), 1, key);
            if (!db.step(stmt.get()))
                return std::nullopt;
            Row row;
            row.key = key;
            for (int c = 0; c < columns.size(); ++c)
                row.values.append(valueOf(stmt.get(), c + 1));
            return row;
        });
    }

private:
    QString selectList(const QList<int> &columns) const
    {
        QString list;
        for (int c : columns)
            list += QStringLiteral(", ") + quoted(m_columns.at(c).name);
        return list;
    }

    std::shared_ptr<StoreState> m_store;
    QString m_name;
    QList<ColumnInfo> m_columns;
    RowKeys m_keys;
};

class SqliteStore final : public StoreDriver
{
public:
    SqliteStore(const QString &path, const StoreOptions &options)
        : m_store(std::make_shared<StoreState>())
    {
        m_store->path = path;
        m_store->options = options;
        // Reading the schema proves the file is a database SQLite can read at all.
        sqlite::readFresh(path, [](Connection &db) {
            db.exec("SELECT count(*) FROM sqlite_schema");
            return true;
        });
    }

    void setDamageReport(DamageReport report) override { m_store->report = std::move(report); }

    void waitForChecks() override
    {
        for (const auto &[table, check] : m_store->checks) {
            const std::optional<EStoreError> finding = check->wait();
            if (finding && m_store->report)
                m_store->report(*finding);
        }
    }

    std::unique_ptr<StoreTable> openTable(const QString &name) override
    {
        sqlite::TableSchema table =
            sqlite::readFresh(m_store->path, [&](Connection &db) { return sqlite::readTableSchema(db, name); });
        return std::make_unique<SqliteTable>(m_store, std::move(table.name), std::move(table.columns),
                                             std::move(table.keys));
    }

private:
    std::shared_ptr<StoreState> m_store;
};

} // namespace

std::unique_ptr<StoreDriver> openSqliteStore(const QString &path, const StoreOptions &options)
{
    return std::make_unique<SqliteStore>(path, options);
}

} // namespace db
