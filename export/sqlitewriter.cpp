#include "outputfile.h"
#include "writers.h"

#include <QStringEncoder>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace exporting {

namespace {

struct DatabaseCloser
{
    void operator()(sqlite3 *db) const { sqlite3_close(db); }
};
struct StatementFinalizer
{
    void operator()(sqlite3_stmt *stmt) const { sqlite3_finalize(stmt); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

#ifndef _WIN32
// SQLite opens its database by a name, and its unix VFS follows no link (so not /proc/self/fd):
// the unnamed output is handed to it through a VFS of its own, which opens the one name below as
// the descriptor given, and every other file as the default VFS does. The file is the export's
// alone while it is written, so it takes no locks; its contents go to the disk in
// OutputFile::finish.
constexpr const char *OutputName = "vedary-export-output";
int outputFd = -1;
sqlite3_vfs *defaultVfs = nullptr;

struct DescriptorFile
{
    sqlite3_file base;
    int fd;
};

int descriptorOf(sqlite3_file *file)
{
    return reinterpret_cast<DescriptorFile *>(file)->fd;
}

int closeFile(sqlite3_file *)
{
    return SQLITE_OK; // the descriptor is the OutputFile's
}

// Reads or writes (pread, pwrite) amount bytes at offset, the interrupted calls retried: the
// bytes done, fewer only at the end of the file, or -1 with errno set.
template <typename Io, typename Bytes> int whole(Io io, int fd, Bytes *at, int amount, sqlite3_int64 offset)
{
    int done = 0;
    while (done < amount) {
        const ssize_t n = io(fd, at + done, std::size_t(amount - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += int(n);
    }
    return done;
}

int readFile(sqlite3_file *file, void *buffer, int amount, sqlite3_int64 offset)
{
    auto *at = static_cast<char *>(buffer);
    const int got = whole(::pread, descriptorOf(file), at, amount, offset);
    if (got < 0)
        return SQLITE_IOERR_READ;
    if (got < amount) {
        std::memset(at + got, 0, std::size_t(amount - got));
        return SQLITE_IOERR_SHORT_READ;
    }
    return SQLITE_OK;
}

int writeFile(sqlite3_file *file, const void *buffer, int amount, sqlite3_int64 offset)
{
    errno = 0;
    if (whole(::pwrite, descriptorOf(file), static_cast<const char *>(buffer), amount, offset) == amount)
        return SQLITE_OK;
    return errno == ENOSPC || errno == EDQUOT ? SQLITE_FULL : SQLITE_IOERR_WRITE;
}

int truncateFile(sqlite3_file *file, sqlite3_int64 size)
{
    return ::ftruncate(descriptorOf(file), off_t(size)) == 0 ? SQLITE_OK : SQLITE_IOERR_TRUNCATE;
}

int syncFile(sqlite3_file *, int)
{
    return SQLITE_OK;
}

int fileSize(sqlite3_file *file, sqlite3_int64 *size)
{
    struct stat info = {};
    if (::fstat(descriptorOf(file), &info) != 0)
        return SQLITE_IOERR_FSTAT;
    *size = info.st_size;
    return SQLITE_OK;
}

int lockFile(sqlite3_file *, int)
{
    return SQLITE_OK;
}

int checkReservedLock(sqlite3_file *, int *reserved)
{
    *reserved = 0;
    return SQLITE_OK;
}

int fileControl(sqlite3_file *, int, void *)
{
    return SQLITE_NOTFOUND;
}

int sectorSize(sqlite3_file *)
{
    return 4096;
}

int deviceCharacteristics(sqlite3_file *)
{
    return 0;
}

const sqlite3_io_methods DescriptorMethods = [] {
    sqlite3_io_methods methods = {};
    methods.iVersion = 1;
    methods.xClose = closeFile;
    methods.xRead = readFile;
    methods.xWrite = writeFile;
    methods.xTruncate = truncateFile;
    methods.xSync = syncFile;
    methods.xFileSize = fileSize;
    methods.xLock = lockFile;
    methods.xUnlock = lockFile;
    methods.xCheckReservedLock = checkReservedLock;
    methods.xFileControl = fileControl;
    methods.xSectorSize = sectorSize;
    methods.xDeviceCharacteristics = deviceCharacteristics;
    return methods;
}();

bool isOutput(const char *name)
{
    return name && std::strcmp(name, OutputName) == 0;
}

int openFile(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *outFlags)
{
    if (!isOutput(name))
        return defaultVfs->xOpen(defaultVfs, name, file, flags, outFlags);
    auto *opened = reinterpret_cast<DescriptorFile *>(file);
    opened->base.pMethods = &DescriptorMethods;
    opened->fd = outputFd;
    if (outFlags)
        *outFlags = flags;
    return SQLITE_OK;
}

int fullPathname(sqlite3_vfs *, const char *name, int size, char *out)
{
    if (!isOutput(name))
        return defaultVfs->xFullPathname(defaultVfs, name, size, out);
    const std::size_t length = std::strlen(name);
    if (length >= std::size_t(size))
        return SQLITE_CANTOPEN;
    std::memcpy(out, name, length + 1);
    return SQLITE_OK;
}

int access(sqlite3_vfs *, const char *name, int flags, int *result)
{
    // Nothing lies beside the output: no journal, no WAL.
    if (std::strncmp(name, OutputName, std::strlen(OutputName)) == 0) {
        *result = 0;
        return SQLITE_OK;
    }
    return defaultVfs->xAccess(defaultVfs, name, flags, result);
}

// The VFS, registered once (not as the default), that opens the output by its descriptor.
const char *descriptorVfs(int fd)
{
    static sqlite3_vfs vfs = [] {
        defaultVfs = sqlite3_vfs_find(nullptr);
        sqlite3_vfs made = *defaultVfs;
        made.zName = "vedary-export-descriptor";
        made.szOsFile = std::max(defaultVfs->szOsFile, int(sizeof(DescriptorFile)));
        made.pNext = nullptr;
        made.xOpen = openFile;
        made.xFullPathname = fullPathname;
        made.xAccess = access;
        return made;
    }();
    static const bool registered = sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
    outputFd = fd;
    return registered ? vfs.zName : nullptr;
}

#endif

// SQLite's result codes as the write errors of the file they are about.
int systemErrorOf(sqlite3 *db, int rc)
{
    switch (rc & 0xff) {
    case SQLITE_FULL: return ENOSPC;
    case SQLITE_READONLY: return EROFS;
    case SQLITE_PERM:
    case SQLITE_CANTOPEN: return EACCES;
    case SQLITE_NOMEM: return ENOMEM;
    default: break;
    }
    const int system = db ? sqlite3_system_errno(db) : 0;
    return system ? system : EIO;
}

} // namespace

void writeSqlite(Entries &entries, const QString &output, Progress &progress)
{
    OutputFile file(output);
    // An unnamed output is opened through its descriptor; a named one by its name.
#ifdef _WIN32
    const char *vfs = nullptr; // on Windows every output has a name
    const QByteArray name = file.temporaryPath().toUtf8();
#else
    const char *vfs = file.temporaryPath().isEmpty() ? descriptorVfs(file.fd()) : nullptr;
    const QByteArray name = vfs ? QByteArray(OutputName) : file.temporaryPath().toUtf8();
#endif
    sqlite3 *opened = nullptr;
    int rc = sqlite3_open_v2(name.constData(), &opened, SQLITE_OPEN_READWRITE, vfs);
    Database db(opened);
    const auto check = [&](int result) {
        if (result != SQLITE_OK && result != SQLITE_DONE && result != SQLITE_ROW)
            throw writeError(output, systemErrorOf(db.get(), result));
    };
    check(rc);
    // The file is new and private until it is put into place: a crash leaves at most the temporary
    // file, which the next export removes, so SQLite keeps no journal and the whole file goes to
    // the disk once, at the end.
    check(sqlite3_exec(db.get(),
                       "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA locking_mode = EXCLUSIVE;"
                       "CREATE TABLE glossary (slovo TEXT, opredelenie TEXT); BEGIN",
                       nullptr, nullptr, nullptr));
    sqlite3_stmt *prepared = nullptr;
    check(sqlite3_prepare_v2(db.get(), "INSERT INTO glossary (slovo, opredelenie) VALUES (?1, ?2)", -1, &prepared,
                             nullptr));
    Statement insert(prepared);
    const int count = entries.count();
    // Each term in UTF-8, the text encoding of the file, into one buffer used again and again.
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    QByteArray term;
    for (int i = 0; i < count; ++i) {
        if (entries.termIsNull(i)) {
            check(sqlite3_bind_null(insert.get(), 1));
        } else {
            const QStringView text = entries.term(i);
            term.resize(encoder.requiredSpace(text.size()) + 1); // never empty: a null pointer would bind NULL
            const qsizetype size = encoder.appendToBuffer(term.data(), text) - term.data();
            check(sqlite3_bind_text64(insert.get(), 1, term.constData(), sqlite3_uint64(size), SQLITE_STATIC,
                                      SQLITE_UTF8));
        }
        if (const std::optional<std::string_view> definition = entries.definition(i))
            check(sqlite3_bind_text64(insert.get(), 2, definition->empty() ? "" : definition->data(),
                                      definition->size(), SQLITE_STATIC, SQLITE_UTF8));
        else
            check(sqlite3_bind_null(insert.get(), 2));
        check(sqlite3_step(insert.get()));
        check(sqlite3_reset(insert.get()));
        progress.written(i + 1, count);
    }
    insert.reset();
    check(sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr));
    check(sqlite3_close(db.release()));
    file.finish();
    file.commit();
}

} // namespace exporting
