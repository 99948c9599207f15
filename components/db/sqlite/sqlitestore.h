#pragma once

#include "db/store.h"

namespace db {

// Opens an SQLite database read-only. The file is taken as coming from anywhere: only real
// tables are read, the schema's SQL is never trusted, and every statement is bounded in time.
std::unique_ptr<StoreDriver> openSqliteStore(const QString &path, const StoreOptions &options = {});

} // namespace db
