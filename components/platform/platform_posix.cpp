#include "platform/lockedpages.h"
#include "platform/platform.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <utility>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

FileInfo infoOf(const struct stat &st)
{
    FileInfo info;
    // Pipes and sockets match none of these and stay FileKind::Other.
    if (S_ISREG(st.st_mode))
        info.kind = FileKind::Regular;
    else if (S_ISDIR(st.st_mode))
        info.kind = FileKind::Directory;
    else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        info.kind = FileKind::Device;
    info.size = std::int64_t(st.st_size);
    info.device = std::uint64_t(st.st_dev);
    info.index = std::uint64_t(st.st_ino);
    // Seconds and nanoseconds become one count, so two writes within a second can still differ: 5
    // s and 20 ns give 5'000'000'020.
    info.modifiedNs = std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    info.changedNs = std::int64_t(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    return info;
}

std::optional<FileInfo> infoOfDescriptor(int fd)
{
    struct stat st = {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return std::nullopt;
    return infoOf(st);
}

} // namespace

std::optional<FileInfo> fileInfo(const QString &path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return infoOf(st);
}

std::optional<FileInfo> fileInfo(std::FILE *stream)
{
    return infoOfDescriptor(fileno(stream));
}

namespace {

struct NotedStream
{
    int fd;
    int *lastError;
};

ssize_t readNoted(void *cookie, char *buffer, size_t size)
{
    auto *noted = static_cast<NotedStream *>(cookie);
    for (;;) {
        const ssize_t n = ::read(noted->fd, buffer, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            *noted->lastError = errno;
        return n;
    }
}

int seekNoted(void *cookie, off64_t *offset, int whence)
{
    const off_t at = ::lseek(static_cast<NotedStream *>(cookie)->fd, *offset, whence);
    if (at < 0)
        return -1;
    *offset = at;
    return 0;
}

int closeNoted(void *cookie)
{
    auto *noted = static_cast<NotedStream *>(cookie);
    const int result = ::close(noted->fd);
    delete noted;
    return result;
}

} // namespace

void noteReadErrors(std::FILE *&stream, int *lastError)
{
    *lastError = 0;
    const int fd = fcntl(fileno(stream), F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return;
    auto *noted = new (std::nothrow) NotedStream{fd, lastError};
    std::FILE *replacement =
        noted ? fopencookie(noted, "r", cookie_io_functions_t{readNoted, nullptr, seekNoted, closeNoted}) : nullptr;
    if (!replacement) {
        delete noted;
        ::close(fd);
        return;
    }
#ifdef __GLIBC__
    // glibc's streams of one's own making tell no descriptor; this one reads the same file as a
    // descriptor does, and fileno() gives it as it would for the stream replaced.
    replacement->_fileno = fd;
#endif
    std::fclose(stream);
    stream = replacement;
}

ReadOnlyFile::~ReadOnlyFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
{}

ReadOnlyFile &ReadOnlyFile::operator=(ReadOnlyFile &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

bool ReadOnlyFile::open(const QString &path)
{
    if (m_fd >= 0)
        ::close(m_fd);
    // O_NONBLOCK lets a pipe without a writer open at once, and O_NOCTTY keeps a terminal from
    // becoming the controlling one.
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    return m_fd >= 0;
}

bool ReadOnlyFile::isOpen() const
{
    return m_fd >= 0;
}

std::optional<FileInfo> ReadOnlyFile::info() const
{
    return infoOfDescriptor(m_fd);
}

std::int64_t ReadOnlyFile::read(void *buffer, std::int64_t size)
{
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, std::size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        // May be fewer bytes than asked for, so a caller needing them all must loop.
        return n;
    }
}

std::int64_t ReadOnlyFile::readAt(void *buffer, std::int64_t size, std::int64_t offset) const
{
    for (;;) {
        // pread leaves the file position alone, so readAt() does not disturb a sequence of read()
        // calls.
        const ssize_t n = ::pread(m_fd, buffer, std::size_t(size), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

std::FILE *ReadOnlyFile::stream() const
{
    const int fd = m_fd < 0 ? -1 : fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        if (m_fd < 0)
            errno = EBADF;
        return nullptr;
    }
    std::FILE *stream = fdopen(fd, "r");
    if (stream == nullptr) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return stream;
}

namespace {

// The state of a stream made by readingStream.
struct ReadingCookie
{
    std::function<std::int64_t(void *, std::int64_t, std::int64_t)> readAt;
    std::function<std::optional<std::int64_t>()> size;
    std::int64_t position = 0;
};

ssize_t cookieRead(void *cookie, char *buffer, std::size_t size)
{
    auto *state = static_cast<ReadingCookie *>(cookie);
    const std::int64_t n = state->readAt(buffer, std::int64_t(size), state->position);
    if (n > 0)
        state->position += n;
    return ssize_t(n);
}

int cookieSeek(void *cookie, off64_t *offset, int whence)
{
    auto *state = static_cast<ReadingCookie *>(cookie);
    std::int64_t base = 0;
    if (whence == SEEK_CUR) {
        base = state->position;
    } else if (whence == SEEK_END) {
        const std::optional<std::int64_t> size = state->size();
        if (!size)
            return -1;
        base = *size;
    } else if (whence != SEEK_SET) {
        errno = EINVAL;
        return -1;
    }
    if (base + *offset < 0) {
        errno = EINVAL;
        return -1;
    }
    state->position = base + *offset;
    *offset = state->position;
    return 0;
}

int cookieClose(void *cookie)
{
    delete static_cast<ReadingCookie *>(cookie);
    return 0;
}

} // namespace

std::FILE *readingStream(std::function<std::int64_t(void *, std::int64_t, std::int64_t)> readAt,
                         std::function<std::optional<std::int64_t>()> size)
{
    auto state = std::make_unique<ReadingCookie>();
    state->readAt = std::move(readAt);
    state->size = std::move(size);
    const cookie_io_functions_t functions{cookieRead, nullptr, cookieSeek, cookieClose};
    std::FILE *stream = fopencookie(state.get(), "r", functions);
    if (!stream)
        return nullptr;
    // The stream owns its state now: closing it deletes it.
    static_cast<void>(state.release());
    // What is read through it is handed on at once, never kept in a buffer of the stream's.
    setvbuf(stream, nullptr, _IONBF, 0);
    return stream;
}

int closeStream(std::FILE *stream)
{
    return std::fclose(stream);
}

bool streamFailed(std::FILE *stream)
{
    return std::ferror(stream) != 0;
}

void clearStreamError(std::FILE *stream)
{
    std::clearerr(stream);
}

void wipe(void *data, std::size_t size)
{
    explicit_bzero(data, size);
}

namespace detail {

void *mapLockedPages(std::size_t size, std::size_t &mapped)
{
    const auto page = std::size_t(sysconf(_SC_PAGESIZE));
    mapped = (size + page - 1) / page * page;
    void *pages = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED)
        return nullptr;
    // Without the right to lock memory the pages are used all the same, only not held in memory.
    mlock(pages, mapped);
    madvise(pages, mapped, MADV_DONTDUMP);
    return pages;
}

void unmapLockedPages(void *pages, std::size_t mapped)
{
    explicit_bzero(pages, mapped);
    munlock(pages, mapped);
    munmap(pages, mapped);
}

} // namespace detail

QuietStderr::QuietStderr()
{
    std::fflush(stderr);
    const int saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (saved < 0)
        return;
    // Open for reading too: glibc's perror writes through a stream "w+" made on a copy of
    // stderr, and a null device open for writing only makes that fail and sets errno anew.
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0 || dup2(null, STDERR_FILENO) < 0) {
        if (null >= 0)
            ::close(null);
        ::close(saved);
        return;
    }
    ::close(null);
    m_saved = saved;
}

QuietStderr::~QuietStderr()
{
    if (m_saved < 0)
        return;
    // Flushed before the switch, or text buffered during the quiet time would appear on the
    // restored stderr.
    std::fflush(stderr);
    dup2(m_saved, STDERR_FILENO);
    ::close(m_saved);
}

// Linux sets a thread's own priority so.
void lowestThreadPriority()
{
    setpriority(PRIO_PROCESS, id_t(gettid()), 19);
#ifdef SCHED_IDLE
    // Linux runs a thread of the idle class only on a core nothing else wants, and wakes other
    // threads onto that core as onto an idle one: at the lowest nice value alone the thread keeps
    // a core of its own and leaves the program's busy threads to share the other.
    const sched_param idle{};
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle);
#endif
}

// The coarse clock costs a fraction of the precise one and is exact to a few milliseconds.
std::int64_t monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    // 2 s and 345'678'901 ns give 2345.
    return std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

int errnoOfSystemError(int error)
{
    return error;
}

} // namespace platform
