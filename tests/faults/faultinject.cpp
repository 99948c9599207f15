// A library preloaded into a program under test (LD_PRELOAD) that makes allocations, thread
// starts and reads fail where the environment asks, as memory, threads or a disk run out below
// the program. Linux and glibc only: it forwards to glibc's own allocator and finds the next
// pthread_create and read with dlsym.
//
// VEDARY_FAULTS, items separated by commas:
//   alloc=N         the N-th allocation fails, once
//   alloc-above=S   every allocation of S bytes or more fails
//   main-thread     only the main thread's allocations count: the same run fails the same
//                   allocation every time, however the other threads' work interleaves
//   thread=K        the K-th pthread_create fails with EAGAIN, once
//   threads-from=K  the K-th pthread_create and every later one fail
//   own-threads     only the threads the C++ library starts count (std::thread, std::async:
//                   the program's own), not Qt's
//   read=K          the K-th read of VEDARY_FAULTS_FILE fails with EIO, once
//   no-tmpfile      unnamed files cannot be made (open with O_TMPFILE fails with EOPNOTSUPP, as on
//                   a file system without them)
//   later           nothing counts until the program calls vedary_faults_arm()
//   at-read         nothing counts until the first read of VEDARY_FAULTS_FILE (where the reading
//                   of the file begins); vedary_faults_arm_at_read() waits for the next one again
// VEDARY_FAULTS_REPORT names a file that, at a normal exit, is given one line: the allocations,
// thread starts and reads counted, and how many of them were failed.
//
// Allocations are operator new, malloc, calloc and realloc called from the program itself (Qt's
// containers and strings made inline in it included) or SQLite: code that
// tells a failed allocation to its caller. GLib is left out (its g_malloc aborts by design), and so
// are Qt's libraries: their own code is not built to survive a failed allocation (widgets, text
// documents and the application object are left broken and crash later), nor are the other
// libraries (ICU 72 crashes in its own locale code, Qt reaches the C++ library's own allocators),
// which may take a null pointer for memory.

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

// glibc's own allocator, under the names it gives it for replacements to call.
extern "C" {
void *__libc_malloc(std::size_t size);                    // NOLINT(bugprone-reserved-identifier)
void *__libc_calloc(std::size_t count, std::size_t size); // NOLINT(bugprone-reserved-identifier)
void *__libc_realloc(void *block, std::size_t size);      // NOLINT(bugprone-reserved-identifier)
}

namespace {

struct Range
{
    std::uintptr_t from = 0;
    std::uintptr_t to = 0;
};

// What the environment asked for. Written once, before anything is counted.
struct Plan
{
    long allocAt = 0;
    std::size_t allocAbove = 0;
    bool mainThreadOnly = false;
    pthread_t mainThread{};
    long threadAt = 0;
    bool threadsSticky = false;
    bool ownThreadsOnly = false;
    bool noTmpfile = false;
    long readAt = 0;
    dev_t readDevice = 0;
    ino_t readInode = 0;
    char report[4096] = {};
};

Plan plan;
std::atomic<bool> armed{false};
std::atomic<bool> armAtRead{false};
std::atomic<long> allocations{0};
std::atomic<long> threads{0};
std::atomic<long> reads{0};
std::atomic<long> failed{0};

// The code of the libraries whose malloc calls count.
constexpr int MaxRanges = 16;
Range counted[MaxRanges];
int rangeCount = 0;
// The C++ library's code, which starts the program's own threads.
Range cxxLibrary;

bool countedCaller(const void *returnAddress)
{
    const auto at = reinterpret_cast<std::uintptr_t>(returnAddress);
    for (int i = 0; i < rangeCount; ++i)
        if (at >= counted[i].from && at < counted[i].to)
            return true;
    return false;
}

int noteRange(dl_phdr_info *info, std::size_t, void *)
{
    const char *name = info->dlpi_name;
    if (std::strstr(name, "libstdc++.so"))
        for (int i = 0; i < info->dlpi_phnum; ++i) {
            const ElfW(Phdr) &segment = info->dlpi_phdr[i];
            if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X))
                cxxLibrary = {info->dlpi_addr + segment.p_vaddr, info->dlpi_addr + segment.p_vaddr + segment.p_memsz};
        }
    static const char *const libraries[] = {"libsqlite3.so"};
    bool wanted = name[0] == '\0'; // the program itself
    for (const char *library : libraries)
        wanted = wanted || std::strstr(name, library) != nullptr;
    if (!wanted || rangeCount == MaxRanges)
        return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) &segment = info->dlpi_phdr[i];
        if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X) && rangeCount < MaxRanges)
            counted[rangeCount++] = {info->dlpi_addr + segment.p_vaddr,
                                     info->dlpi_addr + segment.p_vaddr + segment.p_memsz};
    }
    return 0;
}

bool allocationFails(std::size_t size)
{
    if (!armed.load(std::memory_order_relaxed))
        return false;
    if (plan.mainThreadOnly && !pthread_equal(pthread_self(), plan.mainThread))
        return false;
    const long n = ++allocations;
    if (n == plan.allocAt || (plan.allocAbove != 0 && size >= plan.allocAbove)) {
        ++failed;
        return true;
    }
    return false;
}

long number(const char *text)
{
    return std::strtol(text, nullptr, 10);
}

void readPlan()
{
    const char *faults = std::getenv("VEDARY_FAULTS");
    bool later = false;
    for (const char *item = faults; item && *item;) {
        const char *end = std::strchr(item, ',');
        const std::size_t length = end ? std::size_t(end - item) : std::strlen(item);
        const auto is = [&](const char *key) {
            const std::size_t n = std::strlen(key);
            return length > n && std::strncmp(item, key, n) == 0;
        };
        if (is("alloc="))
            plan.allocAt = number(item + 6);
        else if (is("alloc-above="))
            plan.allocAbove = std::size_t(number(item + 12));
        else if (is("thread="))
            plan.threadAt = number(item + 7);
        else if (is("threads-from=")) {
            plan.threadAt = number(item + 13);
            plan.threadsSticky = true;
        } else if (is("read="))
            plan.readAt = number(item + 5);
        else if (length == 5 && std::strncmp(item, "later", 5) == 0)
            later = true;
        else if (length == 10 && std::strncmp(item, "no-tmpfile", 10) == 0)
            plan.noTmpfile = true;
        else if (length == 11 && std::strncmp(item, "main-thread", 11) == 0)
            plan.mainThreadOnly = true;
        else if (length == 11 && std::strncmp(item, "own-threads", 11) == 0)
            plan.ownThreadsOnly = true;
        else if (length == 7 && std::strncmp(item, "at-read", 7) == 0)
            armAtRead = true;
        item = end ? end + 1 : nullptr;
    }
    if (const char *file = std::getenv("VEDARY_FAULTS_FILE")) {
        struct stat info = {};
        if (::stat(file, &info) == 0) {
            plan.readDevice = info.st_dev;
            plan.readInode = info.st_ino;
        }
    }
    if (const char *report = std::getenv("VEDARY_FAULTS_REPORT"))
        std::strncpy(plan.report, report, sizeof plan.report - 1);
    plan.mainThread = pthread_self();
    // Processes this one starts run without faults, and do not write over its report.
    for (const char *name : {"LD_PRELOAD", "VEDARY_FAULTS", "VEDARY_FAULTS_FILE", "VEDARY_FAULTS_REPORT"})
        ::unsetenv(name);
    dl_iterate_phdr(noteRange, nullptr);
    armed = faults && !later && !armAtRead;
}

__attribute__((constructor)) void start()
{
    readPlan();
}

__attribute__((destructor)) void report()
{
    if (plan.report[0] == '\0')
        return;
    armed = false;
    const int fd = ::open(plan.report, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    char line[128];
    const int n = std::snprintf(line, sizeof line, "%ld %ld %ld %ld\n", allocations.load(), threads.load(),
                                reads.load(), failed.load());
    if (n > 0 && ::write(fd, line, std::size_t(n)) < 0) {
        // Nothing to be done about it: the report is missing and the test says so.
    }
    ::close(fd);
}

bool readFails(int fd)
{
    const bool waiting = armAtRead.load(std::memory_order_relaxed);
    if (!waiting && (!armed.load(std::memory_order_relaxed) || plan.readAt == 0))
        return false;
    const int saved = errno;
    struct stat info = {};
    const bool watched = ::fstat(fd, &info) == 0 && info.st_dev == plan.readDevice && info.st_ino == plan.readInode;
    errno = saved;
    if (!watched)
        return false;
    if (waiting && armAtRead.exchange(false))
        armed = true;
    if (plan.readAt == 0)
        return false;
    if (++reads != plan.readAt)
        return false;
    ++failed;
    return true;
}

template <typename F> F next(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void *allocate(std::size_t size, const void *caller)
{
    if (countedCaller(caller) && allocationFails(size))
        return nullptr;
    return __libc_malloc(size == 0 ? 1 : size);
}

void *allocateOrThrow(std::size_t size, const void *caller)
{
    void *block = allocate(size, caller);
    if (!block)
        throw std::bad_alloc();
    return block;
}

void *allocateAligned(std::size_t size, std::align_val_t alignment, const void *caller)
{
    if (countedCaller(caller) && allocationFails(size))
        return nullptr;
    const std::size_t align = std::size_t(alignment);
    return std::aligned_alloc(align, (size + align - 1) / align * align);
}

} // namespace

// The program's own allocations in C++.
// Each passes on who called it: that decides whether the allocation counts.
void *operator new(std::size_t size)
{
    return allocateOrThrow(size, __builtin_return_address(0));
}
void *operator new[](std::size_t size)
{
    return allocateOrThrow(size, __builtin_return_address(0));
}
void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    return allocate(size, __builtin_return_address(0));
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept
{
    return allocate(size, __builtin_return_address(0));
}
void *operator new(std::size_t size, std::align_val_t alignment)
{
    if (void *block = allocateAligned(size, alignment, __builtin_return_address(0)))
        return block;
    throw std::bad_alloc();
}
void *operator new[](std::size_t size, std::align_val_t alignment)
{
    if (void *block = allocateAligned(size, alignment, __builtin_return_address(0)))
        return block;
    throw std::bad_alloc();
}
void *operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t &) noexcept
{
    return allocateAligned(size, alignment, __builtin_return_address(0));
}
void *operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t &) noexcept
{
    return allocateAligned(size, alignment, __builtin_return_address(0));
}

extern "C" {

// vedary_faults_arm(true) starts the counting asked for with "later"; false stops every fault.
__attribute__((visibility("default"))) void vedary_faults_arm(bool on)
{
    armed = on;
}

// The faults begin at the next read of VEDARY_FAULTS_FILE.
__attribute__((visibility("default"))) void vedary_faults_arm_at_read()
{
    armed = false;
    armAtRead = true;
}

void *malloc(std::size_t size)
{
    if (countedCaller(__builtin_return_address(0)) && allocationFails(size))
        return nullptr;
    return __libc_malloc(size);
}

void *calloc(std::size_t count, std::size_t size)
{
    if (countedCaller(__builtin_return_address(0)) && allocationFails(count * size))
        return nullptr;
    return __libc_calloc(count, size);
}

void *realloc(void *block, std::size_t size)
{
    if (size != 0 && countedCaller(__builtin_return_address(0)) && allocationFails(size))
        return nullptr;
    return __libc_realloc(block, size);
}

int pthread_create(pthread_t *thread, const pthread_attr_t *attributes, void *(*run)(void *), void *argument)
{
    static const auto real =
        next<int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *)>("pthread_create");
    const auto caller = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
    const bool own = caller >= cxxLibrary.from && caller < cxxLibrary.to;
    if (armed.load(std::memory_order_relaxed) && (own || !plan.ownThreadsOnly)) {
        const long k = ++threads;
        if (plan.threadAt != 0 && (k == plan.threadAt || (plan.threadsSticky && k > plan.threadAt))) {
            ++failed;
            return EAGAIN;
        }
    }
    return real(thread, attributes, run, argument);
}

int open64(const char *path, int flags, ...)
{
    static const auto real = next<int (*)(const char *, int, ...)>("open64");
    va_list arguments;
    va_start(arguments, flags);
    // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized): started on the line above
    const mode_t mode = (flags & (O_CREAT | __O_TMPFILE)) != 0 ? mode_t(va_arg(arguments, int)) : 0;
    va_end(arguments);
    if (plan.noTmpfile && (flags & __O_TMPFILE) == __O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return real(path, flags, mode);
}

int open(const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized): started on the line above
    const mode_t mode = (flags & (O_CREAT | __O_TMPFILE)) != 0 ? mode_t(va_arg(arguments, int)) : 0;
    va_end(arguments);
    return open64(path, flags, mode);
}

ssize_t read(int fd, void *buffer, std::size_t bytes)
{
    static const auto real = next<ssize_t (*)(int, void *, std::size_t)>("read");
    if (readFails(fd)) {
        errno = EIO;
        return -1;
    }
    return real(fd, buffer, bytes);
}

ssize_t pread64(int fd, void *buffer, std::size_t bytes, off64_t at)
{
    static const auto real = next<ssize_t (*)(int, void *, std::size_t, off64_t)>("pread64");
    if (readFails(fd)) {
        errno = EIO;
        return -1;
    }
    return real(fd, buffer, bytes, at);
}

ssize_t pread(int fd, void *buffer, std::size_t bytes, off_t at)
{
    return pread64(fd, buffer, bytes, at);
}

} // extern "C"
