#pragma once

// Reads made to fail from below, for tests: the program's read, pread and fread calls, and
// those of libmdb and SQLite, pass through this executable's own definitions of those functions,
// which fail the reads asked for with an I/O error and pass every other on.

#include <QString>

namespace readfaults {

// Reads of this file (by identity: links and other names of it count) are the ones counted.
void watch(const QString &path);
// From now on, lets `skip` reads of the watched file through, then fails the next `count`;
// with onlyStdio, only reads through a stdio stream (fread) count.
void failReads(int skip, int count = 1, bool onlyStdio = false);
// How many reads were failed since the last call of failReads.
int failures();
// Fails nothing more.
void stop();

} // namespace readfaults
