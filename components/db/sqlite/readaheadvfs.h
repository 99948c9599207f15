#pragma once

// A read-ahead VFS shim for SQLite (see readaheadvfs.cpp for what it does and its limits).

struct sqlite3_vfs;

namespace db::sqlite {

// The name of the read-ahead VFS over SQLite's default VFS, registered on first use (not as the
// default); null where it could not be registered, and SQLite's default is used instead.
const char *readAheadVfs();

// Registers a read-ahead VFS of that name over underneath, which must outlive every connection that
// uses it; not as the default. Returns an SQLite result code. For a VFS other than the default,
// such as one that injects faults to test this one.
int registerReadAheadVfs(const char *name, sqlite3_vfs *underneath);

// The size of the block read at once.
constexpr int ReadAheadBlockBytes = 64 * 1024; // within the processor's second-level cache

} // namespace db::sqlite
