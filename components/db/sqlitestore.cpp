#include "db/sqlitestore.h"

#include "db/storemessages.h"

#include <QElapsedTimer>
#include <QFile>
#include <QUrl>

#include <sqlite3.h>

namespace db {

namespace {

// No single statement of ours may run longer than this; anything slower is a file built to stall us.
constexpr qint64 StatementTimeLimitMs = 20'000;
// What SQLite itself may allocate, whatever a file declares.
constexpr sqlite3_int64 HeapLimitBytes = 1024LL * 1024 * 1024;

struct DbCloser
{
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};
struct StmtFinalizer
{
    void operator()(sqlite3_stmt *stmt) const { sqlite3_finalize(stmt); }
};
using DbHandle = std::unique_ptr<sqlite3, DbCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

QString quoted(QString identifier)
{
    return QLatin1Char('"') + identifier.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

QString textOf(sqlite3_stmt *stmt, int column)
{
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    return QString::fromUtf8(bytes, sqlite3_column_bytes(stmt, column));
}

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

// One open database file, shared by the tables read from it.
class Database
{
public:
    // immutable: read the file as it stands, without the WAL index a reader would otherwise create.
    Database(const QString &path, bool immutable)
        : m_path(path)
    {
        sqlite3_hard_heap_limit64(HeapLimitBytes);
        sqlite3 *raw = nullptr;
        QByteArray file = "file:" + QUrl::toPercentEncoding(QFileInfo(path).absoluteFilePath(), "/");
        if (immutable)
            file += "?immutable=1";
        const int rc = sqlite3_open_v2(file.constData(), &raw,
                                       SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI, nullptr);
        m_db.reset(raw);
        if (rc != SQLITE_OK)
            throw failure(rc);
        sqlite3_extended_result_codes(m_db.get(), 1);
        sqlite3_db_config(m_db.get(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(m_db.get(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_db_config(m_db.get(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
        sqlite3_db_config(m_db.get(), SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
        sqlite3_db_config(m_db.get(), SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
        sqlite3_busy_timeout(m_db.get(), 2000);
        sqlite3_progress_handler(m_db.get(), 10'000, &Database::onProgress, this);
        exec("PRAGMA query_only = ON");
        exec("PRAGMA cell_size_check = ON");
        exec("PRAGMA mmap_size = 0");
    }

    const QString &path() const { return m_path; }

    Statement prepare(const QString &sql)
    {
        startClock();
        sqlite3_stmt *raw = nullptr;
        const QByteArray text = sql.toUtf8();
        const int rc = sqlite3_prepare_v2(m_db.get(), text.constData(), int(text.size()), &raw, nullptr);
        Statement stmt(raw);
        if (rc != SQLITE_OK)
            throw failure(rc);
        return stmt;
    }

    // One step, true while a row is there; any error becomes a message naming the file.
    bool step(sqlite3_stmt *stmt)
    {
        startClock();
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        throw failure(sqlite3_extended_errcode(m_db.get()));
    }

    void exec(const char *sql)
    {
        Statement stmt = prepare(QString::fromLatin1(sql));
        while (step(stmt.get())) {}
    }

    EStoreError failure(int rc) const
    {
        switch (rc & 0xff) {
        case SQLITE_CORRUPT: return messages::damaged(m_path, QStringLiteral("база данных SQLite повреждена"));
        case SQLITE_NOTADB: return messages::damaged(m_path, QStringLiteral("заголовок базы данных SQLite испорчен"));
        case SQLITE_INTERRUPT: return messages::damaged(m_path, QStringLiteral("чтение длится слишком долго"));
        case SQLITE_NOMEM: return messages::damaged(m_path, QStringLiteral("чтение требует слишком много памяти"));
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return messages::unreadable(m_path, QStringLiteral("файл заблокирован другой программой"));
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
        case SQLITE_AUTH: return messages::unreadable(m_path, QStringLiteral("нет доступа к файлу или его журналу"));
        case SQLITE_IOERR: return messages::unreadable(m_path, QStringLiteral("ошибка чтения"));
        default:
            return messages::damaged(m_path,
                                     QStringLiteral("ошибка SQLite: %1").arg(QString::fromUtf8(sqlite3_errstr(rc))));
        }
    }

private:
    void startClock() { m_clock.start(); }

    static int onProgress(void *self)
    {
        return static_cast<Database *>(self)->m_clock.elapsed() > StatementTimeLimitMs ? 1 : 0;
    }

    QString m_path;
    DbHandle m_db;
    QElapsedTimer m_clock;
};

class SqliteCursor final : public RowCursor
{
public:
    SqliteCursor(std::shared_ptr<Database> db, const QString &select, const QString &from)
        : m_db(std::move(db))
    {
        // Count and rows come from one read transaction, so the count is exact for the rows read.
        m_db->exec("BEGIN");
        m_inTransaction = true;
        Statement count = m_db->prepare(QStringLiteral("SELECT count(*) FROM %1").arg(from));
        m_count = m_db->step(count.get()) ? sqlite3_column_int64(count.get(), 0) : 0;
        m_rows = m_db->prepare(select);
    }

    ~SqliteCursor() override { finish(); }

    std::int64_t rowCount() const override { return m_count; }

    bool next(Row &row) override
    {
        if (!m_rows)
            return false;
        if (!m_db->step(m_rows.get())) {
            const bool shortfall = m_read < m_count;
            finish();
            if (shortfall)
                throw messages::damaged(m_db->path(), QStringLiteral("строк меньше, чем объявлено"));
            return false;
        }
        ++m_read;
        row.key = sqlite3_column_int64(m_rows.get(), 0);
        const int columns = sqlite3_column_count(m_rows.get());
        row.values.resize(columns - 1);
        for (int c = 1; c < columns; ++c)
            row.values[c - 1] = valueOf(m_rows.get(), c);
        return true;
    }

private:
    void finish()
    {
        m_rows.reset();
        if (m_inTransaction) {
            m_inTransaction = false;
            try {
                m_db->exec("COMMIT");
            } catch (const EStoreError &) {
                // A read transaction that cannot end cleanly ends when the connection closes.
            }
        }
    }

    std::shared_ptr<Database> m_db;
    Statement m_rows;
    std::int64_t m_count = 0;
    std::int64_t m_read = 0;
    bool m_inTransaction = false;
};

class SqliteTable final : public StoreTable
{
public:
    SqliteTable(std::shared_ptr<Database> db, QString name, QList<ColumnInfo> columns, QString key)
        : m_db(std::move(db))
        , m_name(std::move(name))
        , m_columns(std::move(columns))
        , m_key(std::move(key))
    {}

    QString name() const override { return m_name; }
    const QList<ColumnInfo> &columns() const override { return m_columns; }

    std::unique_ptr<RowCursor> scan(const QList<int> &columns) override
    {
        // Rows in rowid order, the table's own order; a table without rowids is read in key order
        // and numbered as it is read.
        const QString key = m_key.isEmpty() ? QStringLiteral("0") : m_key;
        QString sql = QStringLiteral("SELECT %1%2 FROM %3").arg(key, selectList(columns), quoted(m_name));
        if (!m_key.isEmpty())
            sql += QStringLiteral(" ORDER BY ") + m_key;
        return std::make_unique<SqliteCursor>(m_db, sql, quoted(m_name));
    }

    std::optional<Row> fetch(RowKey key, const QList<int> &columns) override
    {
        if (m_key.isEmpty())
            return std::nullopt;
        Statement stmt = m_db->prepare(
            QStringLiteral("SELECT %1%2 FROM %3 WHERE %1 = ?1").arg(m_key, selectList(columns), quoted(m_name)));
        sqlite3_bind_int64(stmt.get(), 1, key);
        if (!m_db->step(stmt.get()))
            return std::nullopt;
        Row row;
        row.key = key;
        for (int c = 0; c < columns.size(); ++c)
            row.values.append(valueOf(stmt.get(), c + 1));
        return row;
    }

private:
    QString selectList(const QList<int> &columns) const
    {
        QString list;
        for (int c : columns)
            list += QStringLiteral(", ") + quoted(m_columns.at(c).name);
        return list;
    }

    std::shared_ptr<Database> m_db;
    QString m_name;
    QList<ColumnInfo> m_columns;
    QString m_key; // the name that reaches the rowid, empty for a table without one
};

// A file in WAL mode with no WAL beside it holds all its data itself. A reader would create the
// WAL and its index to read it; reading it as immutable creates nothing. Once another program
// writes to it, the WAL is there, and the file is read the shared way again.
bool walWithoutLog(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(20);
    return header.size() == 20 && (header.at(18) == 2 || header.at(19) == 2)
           && !QFile::exists(path + QLatin1String("-wal"));
}

class SqliteStore final : public StoreDriver
{
public:
    explicit SqliteStore(const QString &path)
        : m_path(path)
        , m_immutable(walWithoutLog(path))
    {
        m_db = std::make_shared<Database>(path, m_immutable);
        // Reading the schema proves the file is a database SQLite can read at all.
        m_db->exec("SELECT count(*) FROM sqlite_schema");
    }

    std::unique_ptr<StoreTable> openTable(const QString &name) override
    {
        if (m_immutable && QFile::exists(m_path + QLatin1String("-wal"))) {
            m_db = std::make_shared<Database>(m_path, false);
            m_immutable = false;
        }
        Statement find = m_db->prepare(QStringLiteral(
            "SELECT name, type, sql FROM sqlite_schema WHERE type IN ('table', 'view') AND name = ?1 COLLATE NOCASE"));
        const QByteArray wanted = name.toUtf8();
        sqlite3_bind_text(find.get(), 1, wanted.constData(), int(wanted.size()), SQLITE_TRANSIENT);
        if (!m_db->step(find.get()))
            throw messages::noTable(m_db->path(), name);
        const QString actual = textOf(find.get(), 0);
        const QString type = textOf(find.get(), 1);
        const QString sql = textOf(find.get(), 2);
        // Views and virtual tables run SQL or code of the file's making; only a plain table is read.
        if (type != QLatin1String("table")
            || sql.trimmed().startsWith(QLatin1String("CREATE VIRTUAL"), Qt::CaseInsensitive))
            throw messages::unsupported(m_db->path(), QStringLiteral("«%1» — не обычная таблица").arg(actual));

        QList<ColumnInfo> columns;
        Statement info = m_db->prepare(QStringLiteral("SELECT name, type FROM pragma_table_info(?1)"));
        const QByteArray table = actual.toUtf8();
        sqlite3_bind_text(info.get(), 1, table.constData(), int(table.size()), SQLITE_TRANSIENT);
        while (m_db->step(info.get()))
            columns.append(columnInfo(textOf(info.get(), 0), textOf(info.get(), 1)));

        return std::make_unique<SqliteTable>(m_db, actual, columns, rowidName(actual, columns));
    }

private:
    // The rowid is reached by any of its three names that no column has taken; a table declared
    // WITHOUT ROWID has none.
    QString rowidName(const QString &table, const QList<ColumnInfo> &columns)
    {
        for (const char *candidate : {"rowid", "_rowid_", "oid"}) {
            const QString name = QString::fromLatin1(candidate);
            const bool taken = std::any_of(columns.begin(), columns.end(), [&](const ColumnInfo &c) {
                return c.name.compare(name, Qt::CaseInsensitive) == 0;
            });
            if (taken)
                continue;
            try {
                m_db->prepare(QStringLiteral("SELECT %1 FROM %2 LIMIT 0").arg(name, quoted(table)));
                return name;
            } catch (const EStoreError &) {
                return {};
            }
        }
        return {};
    }

    QString m_path;
    bool m_immutable;
    std::shared_ptr<Database> m_db;
};

} // namespace

std::unique_ptr<StoreDriver> openSqliteStore(const QString &path)
{
    return std::make_unique<SqliteStore>(path);
}

} // namespace db
