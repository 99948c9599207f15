#pragma once

// What the driver asks of a file's schema: whether a table is one it may read, its columns and
// their kinds, and how its rows are keyed. The schema's SQL is never run, only looked at.

#include "db/store.h"

#include <QList>
#include <QString>

namespace db::sqlite {

class Connection;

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

// A plain table as the schema declares it.
struct TableSchema
{
    QString name; // as the file spells it
    QList<ColumnInfo> columns;
    RowKeys keys;
};

// The plain table whose name equals name without regard to case; throws EStoreError when there is
// none, or when it is a view or a virtual table (they run SQL or code of the file's making).
TableSchema readTableSchema(Connection &db, const QString &name);

} // namespace db::sqlite
