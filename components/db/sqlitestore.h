#pragma once

#include "db/store.h"

namespace db {

// Opens an SQLite database read-only. The file is taken as coming from anywhere: only real
// tables are read, the schema's SQL is never trusted, and every statement is bounded in time.
std::unique_ptr<StoreDriver> openSqliteStore(const QString &path);

// Whether the first reading of a table starts the structural check beside it (db/sqlitecheck.h).
// On unless turned off, which only a benchmark measuring what the check costs does.
void setStructureCheck(bool on);

} // namespace db
