/*
** A read-ahead VFS for SQLite, in the manner of SQLite's own VFS shims (ext/misc/vfsstat.c,
** vfslog.c): a VFS that sits over another one, the default unless told otherwise, and passes
** every call down to it but the reads of a main database file.
**
** What it does. SQLite asks for one page at a time, a system call each; a table filled in order
** lies in the file in the order its b-tree is read, so a read that goes on where the last one
** ended is served from one block of ReadAheadBlockBytes read at once, with the pages after it,
** into a buffer of the file's own.
**
** Why that is sound. A block read this way holds what the same reads one by one would have given,
** as long as nothing changes the file in between: within one read transaction SQLite's locks (or,
** without them, the connection's identity check) already ensure that for the pages SQLite keeps
** itself. So the block is dropped whenever SQLite takes or releases a lock on the file or its WAL
** index, that is at each transaction's start and end, and on anything else it asks of the file
** but its sector size, its characteristics and a memory barrier.
**
** How it is used. readAheadVfs() registers it once over the default VFS, not as the default, and
** gives its name for sqlite3_open_v2(); registerReadAheadVfs() puts one over any other VFS.
**
** Its limits. Only the main database file is read ahead; its journal and WAL are read as SQLite
** reads them. Nothing is mapped into memory: a file cut short by another program meanwhile is a
** short read, as before, not a fault. A block that runs past the end of the file is not kept (how
** much of it was read is not told), and the end is read as SQLite reads it. After any other failed
** block read the file is read as SQLite reads it from then on: a bad spot on the disk costs one
** failed read more at most, and the page SQLite asked for is read, and fails or not, on its own.
** Where the block's memory cannot be had, the file is read as SQLite reads it. Extensions are
** never loaded through it. Version 3 of the VFS methods (system calls) is not offered.
*/

#include "db/sqlite/readaheadvfs.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

namespace db::sqlite {

namespace {

constexpr int BlockBytes = ReadAheadBlockBytes;
constexpr const char *VfsName = "readahead";

struct File
{
    sqlite3_file base;          // what SQLite sees; its methods are those below
    sqlite3_io_methods methods; // the real file's, each one passed on with the block dropped first
    sqlite3_file *real;         // the file of the VFS underneath, in the memory after this
    unsigned char *block;       // null for a file not read ahead
    sqlite3_int64 blockAt;      // where the block starts in the file
    int blockBytes;             // what the block holds; 0 when it holds nothing
    sqlite3_int64 nextAt;       // where the last read ended
};

// The VFS a read-ahead VFS sits over, kept in its pAppData.
sqlite3_vfs *below(sqlite3_vfs *vfs)
{
    return static_cast<sqlite3_vfs *>(vfs->pAppData);
}

File &of(sqlite3_file *file)
{
    return *reinterpret_cast<File *>(file);
}

const sqlite3_io_methods &real(sqlite3_file *file)
{
    return *of(file).real->pMethods;
}

void forget(sqlite3_file *file)
{
    of(file).blockBytes = 0;
    of(file).nextAt = -1;
}

// SQLite's own file layer reports a failed read whose reason is an I/O error as damage of the
// file system, which reaches the program as a damaged database. It is a failed read, and is told
// as one.
int asReadError(int rc)
{
    return rc == SQLITE_IOERR_CORRUPTFS ? SQLITE_IOERR_READ : rc;
}

int read(sqlite3_file *file, void *out, int bytes, sqlite3_int64 at)
{
    File &f = of(file);
    if (f.blockBytes > 0 && at >= f.blockAt && at + bytes <= f.blockAt + f.blockBytes) {
        std::memcpy(out, f.block + (at - f.blockAt), size_t(bytes));
        f.nextAt = at + bytes;
        return SQLITE_OK;
    }
    const bool goesOn = at == f.nextAt || (f.blockBytes > 0 && at == f.blockAt + f.blockBytes);
    f.nextAt = at + bytes;
    if (f.block && goesOn && bytes <= BlockBytes) {
        f.blockBytes = 0;
        // Past the end of the file, or failed: see the limits above.
        const int rc = asReadError(real(file).xRead(f.real, f.block, BlockBytes, at));
        if (rc == SQLITE_OK) {
            f.blockAt = at;
            f.blockBytes = BlockBytes;
            std::memcpy(out, f.block, size_t(bytes));
            return SQLITE_OK;
        }
        if (rc != SQLITE_IOERR_SHORT_READ) {
            sqlite3_free(f.block);
            f.block = nullptr;
        }
    }
    return asReadError(real(file).xRead(f.real, out, bytes, at));
}

int close(sqlite3_file *file)
{
    File &f = of(file);
    const int rc = real(file).xClose(f.real);
    sqlite3_free(f.block);
    f.block = nullptr;
    return rc;
}

// One of the real file's methods, passed on; all but those that tell of the file or order memory
// drop the block first.
template <auto Method, bool Drops, typename Signature> struct Pass;
template <auto Method, bool Drops, typename Result, typename... Args>
struct Pass<Method, Drops, Result (*)(sqlite3_file *, Args...)>
{
    static Result call(sqlite3_file *file, Args... args)
    {
        if constexpr (Drops)
            forget(file);
        return (real(file).*Method)(of(file).real, args...);
    }
};
template <auto Method, bool Drops = true>
constexpr auto pass =
    &Pass<Method, Drops, std::remove_reference_t<decltype(std::declval<sqlite3_io_methods>().*Method)>>::call;

// The real file's methods, each passed on as above; those it lacks stay absent, so
// that SQLite sees the file able to do what the real one can and no more.
void mirror(sqlite3_io_methods &to, const sqlite3_io_methods &from)
{
    to = {};
    to.iVersion = from.iVersion;
    auto mine = [](auto own, auto theirs) { return theirs ? own : nullptr; };
    using M = sqlite3_io_methods;
    to.xClose = mine(&close, from.xClose);
    to.xRead = mine(&read, from.xRead);
    to.xWrite = mine(pass<&M::xWrite>, from.xWrite);
    to.xTruncate = mine(pass<&M::xTruncate>, from.xTruncate);
    to.xSync = mine(pass<&M::xSync>, from.xSync);
    to.xFileSize = mine(pass<&M::xFileSize>, from.xFileSize);
    to.xLock = mine(pass<&M::xLock>, from.xLock);
    to.xUnlock = mine(pass<&M::xUnlock>, from.xUnlock);
    to.xCheckReservedLock = mine(pass<&M::xCheckReservedLock>, from.xCheckReservedLock);
    to.xFileControl = mine(pass<&M::xFileControl>, from.xFileControl);
    to.xSectorSize = mine(pass<&M::xSectorSize, false>, from.xSectorSize);
    to.xDeviceCharacteristics = mine(pass<&M::xDeviceCharacteristics, false>, from.xDeviceCharacteristics);
    if (from.iVersion >= 2) {
        to.xShmMap = mine(pass<&M::xShmMap>, from.xShmMap);
        to.xShmLock = mine(pass<&M::xShmLock>, from.xShmLock);
        to.xShmBarrier = mine(pass<&M::xShmBarrier, false>, from.xShmBarrier);
        to.xShmUnmap = mine(pass<&M::xShmUnmap>, from.xShmUnmap);
    }
    if (from.iVersion >= 3) {
        to.xFetch = mine(pass<&M::xFetch>, from.xFetch);
        to.xUnfetch = mine(pass<&M::xUnfetch>, from.xUnfetch);
    }
}

int open(sqlite3_vfs *vfs, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
{
    sqlite3_vfs *underneath = below(vfs);
    File &f = of(file);
    f.base.pMethods = nullptr;
    f.real = reinterpret_cast<sqlite3_file *>(&f + 1);
    f.real->pMethods = nullptr;
    f.block = nullptr;
    f.blockAt = 0;
    f.blockBytes = 0;
    f.nextAt = -1;
    const int rc = underneath->xOpen(underneath, name, f.real, flags, outFlags);
    if (rc != SQLITE_OK) {
        if (f.real->pMethods)
            f.real->pMethods->xClose(f.real);
        return rc;
    }
    // Without the memory for a block, the file is read as SQLite reads it.
    if (flags & SQLITE_OPEN_MAIN_DB)
        f.block = static_cast<unsigned char *>(sqlite3_malloc(BlockBytes));
    mirror(f.methods, *f.real->pMethods);
    f.base.pMethods = &f.methods;
    return SQLITE_OK;
}

// A VFS over underneath with its files opened through open() above; everything else is
// underneath's.
sqlite3_vfs shimOver(const char *name, sqlite3_vfs *underneath)
{
    sqlite3_vfs vfs = *underneath;
    vfs.zName = name;
    vfs.pNext = nullptr;
    vfs.pAppData = underneath;
    vfs.szOsFile = int((sizeof(File) + 7) / 8 * 8) + underneath->szOsFile;
    vfs.xOpen = &open;
    vfs.xDelete = [](sqlite3_vfs *self, const char *path, int sync) {
        return below(self)->xDelete(below(self), path, sync);
    };
    vfs.xAccess = [](sqlite3_vfs *self, const char *path, int flags, int *result) {
        return below(self)->xAccess(below(self), path, flags, result);
    };
    vfs.xFullPathname = [](sqlite3_vfs *self, const char *path, int size, char *out) {
        return below(self)->xFullPathname(below(self), path, size, out);
    };
    vfs.xDlOpen = [](sqlite3_vfs *, const char *) -> void * { return nullptr; };
    vfs.xDlError = [](sqlite3_vfs *, int size, char *out) {
        if (size > 0)
            out[0] = 0;
    };
    vfs.xDlSym = [](sqlite3_vfs *, void *, const char *) -> void (*)(void) { return nullptr; };
    vfs.xDlClose = [](sqlite3_vfs *, void *) {};
    vfs.xRandomness = [](sqlite3_vfs *self, int size, char *out) {
        return below(self)->xRandomness(below(self), size, out);
    };
    vfs.xSleep = [](sqlite3_vfs *self, int microseconds) { return below(self)->xSleep(below(self), microseconds); };
    vfs.xCurrentTime = [](sqlite3_vfs *self, double *now) { return below(self)->xCurrentTime(below(self), now); };
    vfs.xGetLastError = [](sqlite3_vfs *self, int size, char *out) {
        return below(self)->xGetLastError(below(self), size, out);
    };
    vfs.iVersion = std::min(underneath->iVersion, 2);
    if (vfs.iVersion >= 2)
        vfs.xCurrentTimeInt64 = [](sqlite3_vfs *self, sqlite3_int64 *now) {
            return below(self)->xCurrentTimeInt64(below(self), now);
        };
    vfs.xSetSystemCall = nullptr;
    vfs.xGetSystemCall = nullptr;
    vfs.xNextSystemCall = nullptr;
    return vfs;
}

} // namespace

int registerReadAheadVfs(const char *name, sqlite3_vfs *underneath)
{
    // SQLite keeps the pointer for as long as the process runs: the VFS is never unregistered.
    auto *vfs = new sqlite3_vfs(shimOver(name, underneath)); // NOLINT(cppcoreguidelines-owning-memory)
    const int rc = sqlite3_vfs_register(vfs, 0);
    if (rc != SQLITE_OK)
        delete vfs; // NOLINT(cppcoreguidelines-owning-memory)
    return rc;
}

const char *readAheadVfs()
{
    static const bool done = registerReadAheadVfs(VfsName, sqlite3_vfs_find(nullptr)) == SQLITE_OK;
    return done ? VfsName : nullptr;
}

} // namespace db::sqlite
