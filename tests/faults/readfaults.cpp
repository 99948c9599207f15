/*
 * Each wrapper below asks failHere about its descriptor, then either sets EIO and reports failure
 * or hands the call to the next definition of the same function. A test calls watch first and
 * failReads after it; both fill the counters and the file identity that failHere consults under
 * one mutex. The faults switch themselves off after the last one asked for, and stop switches them
 * off early.
 */
#include "readfaults.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<bool> armed{false};
std::mutex guard;
dev_t watchedDevice = 0;
ino_t watchedInode = 0;
int toSkip = 0;
int toFail = 0;
bool stdioOnly = false;
std::atomic<int> failed{0};

// Whether this read of fd is one to fail.
bool failHere(int fd, bool stdio = false)
{
    if (!armed.load(std::memory_order_relaxed) || (stdioOnly && !stdio))
        return false;
    // fstat can overwrite errno, and a read that is passed on must leave its caller's errno as it
    // was.
    const int saved = errno;
    struct stat info = {};
    const bool watched = ::fstat(fd, &info) == 0 && info.st_dev == watchedDevice && info.st_ino == watchedInode;
    errno = saved;
    if (!watched)
        return false;
    std::lock_guard lock(guard);
    // With skip 2 and count 1, two matching reads pass here, the third takes toFail from 1 to 0,
    // disarms and fails, and the fourth passes.
    if (toSkip > 0) {
        --toSkip;
        return false;
    }
    if (toFail == 0)
        return false;
    if (--toFail == 0)
        armed = false;
    ++failed;
    return true;
}

template <typename F> F real(const char *name)
{
    // RTLD_NEXT searches only the objects after this one; a default lookup could return the
    // wrapper itself and recurse without end.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

namespace readfaults {

void watch(const QString &path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        qFatal("cannot watch %s", qPrintable(path));
    std::lock_guard lock(guard);
    watchedDevice = info.st_dev;
    watchedInode = info.st_ino;
}

void failReads(int skip, int count, bool onlyStdio)
{
    std::lock_guard lock(guard);
    stdioOnly = onlyStdio;
    toSkip = skip;
    toFail = count;
    failed = 0;
    // Arming comes last, once the counters are set; a count of 0 leaves everything passing.
    armed = count > 0;
}

int failures()
{
    return failed;
}

void stop()
{
    std::lock_guard lock(guard);
    armed = false;
    toFail = 0;
}

} // namespace readfaults

extern "C" {

ssize_t read(int fd, void *buffer, size_t bytes)
{
    static const auto next = real<ssize_t (*)(int, void *, size_t)>("read");
    if (failHere(fd)) {
        errno = EIO;
        return -1;
    }
    return next(fd, buffer, bytes);
}

ssize_t pread(int fd, void *buffer, size_t bytes, off_t at)
{
    static const auto next = real<ssize_t (*)(int, void *, size_t, off_t)>("pread");
    if (failHere(fd)) {
        errno = EIO;
        return -1;
    }
    return next(fd, buffer, bytes, at);
}

ssize_t pread64(int fd, void *buffer, size_t bytes, off64_t at)
{
    static const auto next = real<ssize_t (*)(int, void *, size_t, off64_t)>("pread64");
    if (failHere(fd)) {
        errno = EIO;
        return -1;
    }
    return next(fd, buffer, bytes, at);
}

size_t fread(void *buffer, size_t size, size_t count, FILE *stream)
{
    static const auto next = real<size_t (*)(void *, size_t, size_t, FILE *)>("fread");
    if (failHere(fileno(stream), true)) {
        // As the C library leaves a stream whose read failed.
        stream->_flags |= _IO_ERR_SEEN;
        errno = EIO;
        return 0;
    }
    return next(buffer, size, count, stream);
}

} // extern "C"
