#pragma once

// The rows of one SELECT, read on a thread of their own ahead of the caller (see cursor.cpp).

#include "db/store.h"

#include <QString>

#include <memory>

namespace db {
class SqliteCheck;
}

namespace db::sqlite {

// Reads the rows select yields: its first column the row's key (the rowid, or 0 where numbered:
// then each row is keyed by its place), the rest the values asked for. The read's own error, if
// any, dismisses check, the structural check started beside it.
std::unique_ptr<RowCursor> openCursor(const QString &path, const QString &select, bool numbered,
                                      std::shared_ptr<SqliteCheck> check);

} // namespace db::sqlite
