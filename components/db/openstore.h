#pragma once

// Opening a store file with the driver its first bytes call for: the one place that knows every
// driver, above them and the store interface they implement (store.h).

#include "db/store.h"

namespace db {

// Opens the file read-only with the driver its first bytes call for. Throws EStoreError
// naming the file and what is wrong.
std::unique_ptr<StoreDriver> openStore(const QString &path, const StoreOptions &options = {});

} // namespace db
