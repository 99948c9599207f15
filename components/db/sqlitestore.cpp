#include "db/sqlitestore.h"

#include "db/sqlitecheck.h"
#include "db/sqliteconnection.h"
#include "db/storemessages.h"

#include <QStringDecoder>

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace db {

namespace {

std::atomic<bool> structureCheck{true};

using sqlite::Connection;
using sqlite::quoted;
using sqlite::Statement;
using sqlite::textOf;

Value valueOf(sqlite3_stmt *stmt, int column)
{
    if (sqlite3_column_type(stmt, column) == SQLITE_NULL)
        return std::nullopt;
    return textOf(stmt, column);
}

// Declared column types mapped by SQLite's own affinity rules. A text column, or one with no
// declared type, serves both as a term and as a definition: SQLite has no separate long text.
ColumnInfo columnInfo(const QString &name, const QString &declared)
{
    const QString type = declared.toUpper();
    auto has = [&](const char *part) { return type.contains(QLatin1String(part)); };
    if (has("INT"))
        return {name, ColumnKind::Number, QStringLiteral("Integer")};
    if (has("CHAR") || has("CLOB") || has("TEXT") || type.isEmpty())
        return {name, ColumnKind::AnyText, QStringLiteral("WideString")};
    if (has("BLOB"))
        return {name, ColumnKind::Binary, QStringLiteral("Blob")};
    if (has("REAL") || has("FLOA") || has("DOUB"))
        return {name, ColumnKind::Number, QStringLiteral("Float")};
    if (has("BOOL"))
        return {name, ColumnKind::Boolean, QStringLiteral("Boolean")};
    if (has("DATE") || has("TIME"))
        return {name, ColumnKind::DateTime, QStringLiteral("DateTime")};
    return {name, ColumnKind::Number, QStringLiteral("BCD")};
}

// What the tables of one file share: its path, and the structural checks started for them.
struct StoreState
{
    QString path;
    StoreDriver::DamageReport report;
    std::map<QString, std::shared_ptr<SqliteCheck>> checks;
};

// How rows are keyed. A table with rowids is read in rowid order and keyed by rowid. A table
// declared WITHOUT ROWID has no integer that finds a row, so its rows are keyed by their place in
// primary key order, the order its b-tree keeps them in: a read by key is then an OFFSET into that
// order, slower than a rowid but exact while the file is unchanged (and checked, like any key,
// against the term it should hold).
struct RowKeys
{
    QString rowid;   // the name that reaches the rowid, empty for a table without one
    QString orderBy; // the rowid, or the primary key's columns
};

// UTF-8 straight into the end of text, with no string in between; a leading BOM is kept as the
// character it is, as QString::fromUtf8 keeps it.
void appendUtf8(QString &text, const char *bytes, int size)
{
    const qsizetype at = text.size();
    text.resize(at + size); // never more UTF-16 units than UTF-8 bytes
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QChar *end = decoder.appendToBuffer(text.data() + at, QByteArrayView(bytes, size));
    text.truncate(end - text.constData());
}

// Reads a table's rows on a thread of its own, ahead of the caller: there SQLite steps and each
// row's bytes are copied into batches, while the caller decodes the rows before. From the first
// step until that thread ends, the connection is used by it alone (the caller only interrupts it);
// the caller checks the file and closes the connection once the last row is taken, as a read on
// one thread does. At most a few batches wait, so the bytes read ahead stay small.
class SqliteCursor final : public RowCursor
{
public:
    SqliteCursor(const QString &path, const QString &select, bool numbered, std::shared_ptr<SqliteCheck> check)
        : m_path(path)
        , m_check(std::move(check))
    {
        std::unique_ptr<Connection> db;
        Statement rows;
        try {
            db = std::make_unique<Connection>(path);
            // The rows come from one read transaction, which ends with the last row.
            db->exec("BEGIN");
            rows = db->prepare(select);
            m_columns = sqlite3_column_count(rows.get()) - 1;
        } catch (const EStoreError &error) {
            throw failed(db && !db->unchanged(), error);
        }
        m_ahead = std::make_unique<Ahead>();
        m_ahead->db = std::move(db);
        m_ahead->rows = std::move(rows);
        m_ahead->thread = std::thread(
            [ahead = m_ahead.get(), numbered, columns = m_columns] { readAhead(*ahead, numbered, columns); });
    }

    ~SqliteCursor() override { stop(); }

    bool advance() override
    {
        while (m_batch.keys.empty() || m_row + 1 >= m_batch.keys.size()) {
            if (m_batch.last)
                return finishRead();
            m_batch = take();
            m_row = size_t(-1);
            if (!m_batch.keys.empty())
                break;
        }
        ++m_row;
        return true;
    }

    RowKey key() const override { return m_batch.keys[m_row]; }
    int columnCount() const override { return m_columns; }

    bool appendValue(int column, QString &text) override
    {
        const std::optional<QByteArrayView> bytes = bytesOf(column);
        if (!bytes)
            return false;
        appendUtf8(text, bytes->data(), int(bytes->size()));
        return true;
    }

    bool appendValueUtf8(int column, QByteArray &bytes) override
    {
        const std::optional<QByteArrayView> value = bytesOf(column);
        if (!value)
            return false;
        // Bytes that are not UTF-8 go the way of appendValue, which replaces what it cannot decode.
        if (value->isValidUtf8()) {
            bytes.append(*value);
        } else {
            QString text;
            appendUtf8(text, value->data(), int(value->size()));
            bytes += text.toUtf8();
        }
        return true;
    }

private:
    // The bytes of one of the current row's values as SQLite gave them; std::nullopt for NULL.
    std::optional<QByteArrayView> bytesOf(int column) const
    {
        const size_t at = m_row * size_t(m_columns) + size_t(column);
        const std::int64_t end = m_batch.ends[at];
        if (end < 0)
            return std::nullopt;
        std::int64_t start = 0;
        for (size_t before = at; before > 0; --before)
            if (m_batch.ends[before - 1] >= 0) {
                start = m_batch.ends[before - 1];
                break;
            }
        return QByteArrayView(m_batch.bytes.data() + start, end - start);
    }

    static constexpr size_t BatchRows = 4096;
    static constexpr size_t BatchesAhead = 8;
    static constexpr size_t SpareBatches = 2;

    struct Batch
    {
        std::vector<RowKey> keys;
        std::vector<std::int64_t> ends; // where each value's bytes end; -1 for NULL
        std::vector<char> bytes;
        bool last = false;          // no batch follows
        std::exception_ptr failure; // with last: the step after this batch's rows failed
    };

    struct Ahead
    {
        std::unique_ptr<Connection> db;
        Statement rows;
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<Batch> batches;
        // Batches the caller is done with, kept with their memory for the thread to fill again.
        std::vector<Batch> spare;
        bool stopped = false;
        std::thread thread;
    };

    static void readAhead(Ahead &ahead, bool numbered, int columns)
    {
        std::int64_t read = 0;
        bool more = true;
        Batch batch;
        while (more) {
            batch.keys.reserve(BatchRows);
            batch.ends.reserve(BatchRows * size_t(columns));
            try {
                sqlite3_stmt *stmt = ahead.rows.get();
                while (batch.keys.size() < BatchRows && (more = ahead.db->step(stmt))) {
                    batch.keys.push_back(numbered ? read : sqlite3_column_int64(stmt, 0));
                    ++read;
                    for (int c = 1; c <= columns; ++c) {
                        // The value itself, read as sqlite3_column_text and _bytes read it but without
                        // their bookkeeping for each call: this thread alone uses the connection, which
                        // has no mutex to hold. No text for a NULL, and for a value whose conversion to
                        // text ran out of memory.
                        sqlite3_value *value = sqlite3_column_value(stmt, c);
                        const auto *bytes = reinterpret_cast<const char *>(sqlite3_value_text(value));
                        if (!bytes) {
                            if (sqlite3_column_type(stmt, c) != SQLITE_NULL)
                                throw ahead.db->failure(SQLITE_NOMEM);
                            batch.ends.push_back(-1);
                            continue;
                        }
                        batch.bytes.insert(batch.bytes.end(), bytes, bytes + sqlite3_value_bytes(value));
                        batch.ends.push_back(std::int64_t(batch.bytes.size()));
                    }
                }
            } catch (...) {
                batch.failure = std::current_exception();
                more = false;
            }
            batch.last = !more;
            std::unique_lock lock(ahead.mutex);
            ahead.changed.wait(lock, [&] { return ahead.stopped || ahead.batches.size() < BatchesAhead; });
            if (ahead.stopped)
                return;
            ahead.batches.push_back(std::move(batch));
            batch = Batch();
            if (!ahead.spare.empty()) {
                batch = std::move(ahead.spare.back());
                ahead.spare.pop_back();
            }
            lock.unlock();
            ahead.changed.notify_all();
        }
    }

    Batch take()
    {
        std::unique_lock lock(m_ahead->mutex);
        m_ahead->changed.wait(lock, [&] { return !m_ahead->batches.empty(); });
        if (m_ahead->spare.size() < SpareBatches) {
            m_batch.keys.clear();
            m_batch.ends.clear();
            m_batch.bytes.clear();
            m_ahead->spare.push_back(std::move(m_batch));
        }
        Batch batch = std::move(m_ahead->batches.front());
        m_ahead->batches.pop_front();
        lock.unlock();
        m_ahead->changed.notify_all();
        return batch;
    }

    // Ends the read: the thread, the statement, its transaction and the connection with its page
    // cache go, so that nothing stays held between reads, whether the read ended well or not.
    void stop()
    {
        if (!m_ahead)
            return;
        {
            std::lock_guard lock(m_ahead->mutex);
            m_ahead->stopped = true;
            m_ahead->db->interrupt();
        }
        m_ahead->changed.notify_all();
        m_ahead->thread.join();
        m_ahead.reset();
    }

    // After the last row: the read's end, or its failure.
    bool finishRead()
    {
        if (!m_ahead)
            return false;
        const bool torn = !m_ahead->db->unchanged();
        stop();
        if (m_batch.failure) {
            try {
                std::rethrow_exception(m_batch.failure);
            } catch (const EStoreError &error) {
                throw failed(torn, error);
            }
        }
        if (torn)
            throw changedMeanwhile();
        return false;
    }

    EStoreError changedMeanwhile() const
    {
        return messages::unreadable(m_path, QStringLiteral("другая программа изменила его во время чтения, список "
                                                           "терминов может быть неполным"));
    }

    EStoreError failed(bool torn, const EStoreError &error)
    {
        // The reading's own error is reported; the check beside it would only repeat it.
        if (m_check)
            m_check->dismiss();
        return torn ? changedMeanwhile() : error;
    }

    QString m_path;
    std::shared_ptr<SqliteCheck> m_check;
    int m_columns = 0;
    std::unique_ptr<Ahead> m_ahead;
    Batch m_batch;
    size_t m_row = 0;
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
        if (structureCheck && !m_store->checks.count(m_name)) {
            check = std::make_shared<SqliteCheck>(m_store->path, m_name, m_store->report);
            m_store->checks.emplace(m_name, check);
        }
        return std::make_unique<SqliteCursor>(m_store->path, sql, numbered, std::move(check));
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

// The rowid is reached by any of its three names that no column has taken; a table declared
// WITHOUT ROWID has none.
QString rowidName(Connection &db, const QString &table, const QList<ColumnInfo> &columns)
{
    for (const char *candidate : {"rowid", "_rowid_", "oid"}) {
        QString name = QString::fromLatin1(candidate);
        if (indexOfName(columns, name, [](const ColumnInfo &c) { return c.name; }) >= 0)
            continue;
        try {
            db.prepare(QStringLiteral("SELECT %1 FROM %2 LIMIT 0").arg(name, quoted(table)));
            return name;
        } catch (const EStoreError &) {
            return {};
        }
    }
    return {};
}

// The order a table without rowids keeps its rows in: its primary key's columns, each with the
// direction and collation the key declares, so that reading in this order walks the b-tree as it
// lies and sorts nothing.
QString primaryKeyOrder(Connection &db, const QString &table)
{
    Statement key = db.prepare(QStringLiteral(
        "SELECT x.name, x.\"desc\", x.coll FROM pragma_index_list(?1) AS l, pragma_index_xinfo(l.name) AS x "
        "WHERE l.origin = 'pk' AND x.key = 1 ORDER BY x.seqno"));
    const QByteArray name = table.toUtf8();
    sqlite3_bind_text(key.get(), 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    QStringList order;
    while (db.step(key.get())) {
        QString column = quoted(textOf(key.get(), 0));
        if (sqlite3_column_type(key.get(), 2) != SQLITE_NULL)
            column += QStringLiteral(" COLLATE ") + quoted(textOf(key.get(), 2));
        if (sqlite3_column_int(key.get(), 1))
            column += QStringLiteral(" DESC");
        order.append(column);
    }
    if (order.isEmpty())
        throw messages::damaged(db.path(),
                                QStringLiteral("у таблицы «%1» нет ни rowid, ни первичного ключа").arg(table));
    return order.join(QStringLiteral(", "));
}

class SqliteStore final : public StoreDriver
{
public:
    explicit SqliteStore(const QString &path)
        : m_store(std::make_shared<StoreState>())
    {
        m_store->path = path;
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
        return sqlite::readFresh(m_store->path, [&](Connection &db) { return openTable(db, name); });
    }

private:
    std::unique_ptr<StoreTable> openTable(Connection &db, const QString &name)
    {
        Statement find = db.prepare(QStringLiteral(
            "SELECT name, type, sql FROM sqlite_schema WHERE type IN ('table', 'view') AND name = ?1 COLLATE NOCASE"));
        const QByteArray wanted = name.toUtf8();
        sqlite3_bind_text(find.get(), 1, wanted.constData(), int(wanted.size()), SQLITE_TRANSIENT);
        if (!db.step(find.get()))
            throw messages::noTable(db.path(), name);
        const QString actual = textOf(find.get(), 0);
        const QString type = textOf(find.get(), 1);
        const QString sql = textOf(find.get(), 2);
        // Views and virtual tables run SQL or code of the file's making; only a plain table is read.
        if (type != QLatin1String("table")
            || sql.trimmed().startsWith(QLatin1String("CREATE VIRTUAL"), Qt::CaseInsensitive))
            throw messages::unsupported(db.path(), QStringLiteral("«%1» — не обычная таблица").arg(actual));

        QList<ColumnInfo> columns;
        Statement info = db.prepare(QStringLiteral("SELECT name, type FROM pragma_table_info(?1)"));
        const QByteArray table = actual.toUtf8();
        sqlite3_bind_text(info.get(), 1, table.constData(), int(table.size()), SQLITE_TRANSIENT);
        while (db.step(info.get()))
            columns.append(columnInfo(textOf(info.get(), 0), textOf(info.get(), 1)));

        RowKeys keys;
        keys.rowid = rowidName(db, actual, columns);
        keys.orderBy = keys.rowid.isEmpty() ? primaryKeyOrder(db, actual) : keys.rowid;
        return std::make_unique<SqliteTable>(m_store, actual, columns, keys);
    }

    std::shared_ptr<StoreState> m_store;
};

} // namespace

std::unique_ptr<StoreDriver> openSqliteStore(const QString &path)
{
    return std::make_unique<SqliteStore>(path);
}

void setStructureCheck(bool on)
{
    structureCheck = on;
}

} // namespace db
