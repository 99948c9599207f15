#include "system.h"

#include <QFile>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace exporting::sys {

std::atomic<bool> stopAsked{false};

namespace {

constexpr int HandledSignals[] = {SIGINT, SIGTERM, SIGHUP};
void (*removeOnSignal)() = nullptr;
thread_local int holds = 0;
thread_local sigset_t before;

void onSignal(int signal)
{
    if (removeOnSignal)
        removeOnSignal();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

int result(int rc)
{
    return rc == 0 ? 0 : errno;
}

} // namespace

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

QString fromNativePath(const QByteArray &path)
{
    return QFile::decodeName(path);
}

int createUnique(QByteArray &pattern)
{
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) {
        // mkstemp makes the file private; the result is a file like any other the user makes.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    return fd;
}

int createUnnamed(const QString &folder)
{
    const QByteArray path = nativePath(folder);
#ifdef O_TMPFILE
    const int fd = ::open(path.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT))
        return fd;
#endif
    // Where the file system cannot make one unnamed, it is made under a name taken away at once,
    // with the interruptions held back meanwhile.
    const InterruptionsHeld held;
    QByteArray name = path + "/.vedary-export.XXXXXX";
    const int named = ::mkostemp(name.data(), O_CLOEXEC);
    if (named >= 0)
        ::unlink(name.constData());
    return named;
}

namespace {

// A name that opens the file a descriptor has open, unnamed or not.
QByteArray descriptorPath(int fd)
{
    return QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(fd);
}

} // namespace

int createUnnamedOutput(const QString &folder)
{
    // Open for reading too, as SQLite reads what it writes; the umask applied to the mode.
    const int fd = ::open(nativePath(folder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    // It is linked into place through /proc, which must be there.
    if (fd >= 0 && ::access(descriptorPath(fd).constData(), F_OK) != 0) {
        ::close(fd);
        errno = EOPNOTSUPP;
        return -1;
    }
    return fd;
}

int linkInto(int fd, const char *target)
{
    return result(::linkat(AT_FDCWD, descriptorPath(fd).constData(), AT_FDCWD, target, AT_SYMLINK_FOLLOW));
}

std::int64_t processId()
{
    return ::getpid();
}

bool processEnded(std::int64_t id)
{
    return id > 0 && ::kill(pid_t(id), 0) != 0 && errno == ESRCH;
}

bool ownPlainFile(const char *path)
{
    struct stat info = {};
    return ::lstat(path, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid();
}

int removeFile(const char *path)
{
    return result(::unlink(path));
}

int removeFolder(const char *path)
{
    return result(::rmdir(path));
}

int syncFile(int fd)
{
    return result(::fsync(fd));
}

int closeFile(int fd)
{
    return result(::close(fd));
}

int writeAll(int fd, const char *bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        bytes += n;
        size -= std::size_t(n);
    }
    return 0;
}

std::int64_t readAt(int fd, char *bytes, std::size_t size, std::uint64_t offset)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, bytes + done, size - done, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += std::size_t(n);
    }
    return std::int64_t(done);
}

int rename(const char *from, const char *to, Rename how)
{
    const unsigned flags = how == Rename::NoReplace ? RENAME_NOREPLACE : how == Rename::Exchange ? RENAME_EXCHANGE : 0;
    return result(::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags));
}

bool isPlainFile(const char *path)
{
    struct stat info = {};
    return ::lstat(path, &info) == 0 && S_ISREG(info.st_mode);
}

bool exists(const char *path)
{
    struct stat info = {};
    return ::lstat(path, &info) == 0;
}

Identity identityOf(const char *path)
{
    struct stat info = {};
    if (::lstat(path, &info) != 0)
        return {};
    return {std::uint64_t(info.st_dev), std::uint64_t(info.st_ino)};
}

Identity identityOf(int fd)
{
    struct stat info = {};
    if (::fstat(fd, &info) != 0)
        return {};
    return {std::uint64_t(info.st_dev), std::uint64_t(info.st_ino)};
}

InterruptionsHeld::InterruptionsHeld()
{
    if (holds++ > 0)
        return;
    sigset_t held;
    sigemptyset(&held);
    for (int s : HandledSignals)
        sigaddset(&held, s);
    sigprocmask(SIG_BLOCK, &held, &before);
}

InterruptionsHeld::~InterruptionsHeld()
{
    if (--holds == 0)
        sigprocmask(SIG_SETMASK, &before, nullptr);
}

void onInterruption(void (*removeUnfinished)())
{
    removeOnSignal = removeUnfinished;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int s : HandledSignals)
        sigaddset(&action.sa_mask, s);
    for (int s : HandledSignals)
        sigaction(s, &action, nullptr);
}

void runEnded() {}

FolderLock::FolderLock(const QString &folder)
    : m_lock(::open(nativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    if (m_lock >= 0)
        while (::flock(int(m_lock), LOCK_EX) != 0 && errno == EINTR) {}
}

FolderLock::~FolderLock()
{
    if (m_lock >= 0)
        ::close(int(m_lock)); // and the lock with it
}

} // namespace exporting::sys
