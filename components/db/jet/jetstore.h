#pragma once

// The store driver for Microsoft Access files (Jet 3, Jet 4, ACE): mdbtools' libmdb opens the
// file and parses table definitions; every other page is read directly (db/jet/jetfile.h).

#include "db/store.h"
#include "platform/platform.h"

#include <QString>

#include <memory>

namespace db {

// Opens an Access file read-only. The caller has checked that it exists, is readable and
// carries a Jet or ACE signature. Throws EStoreError with a message naming the file and
// what is wrong, also for versions this driver does not read, for files protected by a
// password when the options' source gives none, and for encryptions it does not read. A Jet 3
// or Jet 4 database password is compared as Access compares it; an ACE file encrypted with a
// password is decrypted page by page as it is read (db/jet/jetcrypt.h).
std::unique_ptr<StoreDriver> openJetStore(const QString &path, const StoreOptions &options = {});
// The same on the file already open at path, read from its start or not: no other open of the
// path is made for page 0 or for libmdb.
std::unique_ptr<StoreDriver> openJetStore(const QString &path, platform::ReadOnlyFile file,
                                          const StoreOptions &options = {});

} // namespace db
