#include "db/sqlite/schema.h"

#include "db/sqlite/connection.h"
#include "db/storemessages.h"

#include <sqlite3.h>

namespace db::sqlite {

namespace {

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

} // namespace

TableSchema readTableSchema(Connection &db, const QString &name)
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
    return {actual, columns, keys};
}

} // namespace db::sqlite
