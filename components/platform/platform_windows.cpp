#include "platform/lockedpages.h"
#include "platform/platform.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <utility>
#include <windows.h>

namespace platform {

namespace {

int nearestErrno(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EACCES;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    default: return EIO;
    }
}

void setErrnoFromLastError()
{
    errno = nearestErrno(GetLastError());
}

std::int64_t nanoseconds(LARGE_INTEGER ticks)
{
    return std::int64_t(ticks.QuadPart) * 100; // FILETIME counts 100 ns
}

std::optional<FileInfo> infoOfHandle(HANDLE handle)
{
    // Both values mean no file: null is how ReadOnlyFile marks itself closed, INVALID_HANDLE_VALUE
    // is what failed opens and _get_osfhandle() give.
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return std::nullopt;
    }
    FileInfo info;
    const DWORD type = GetFileType(handle);
    // Consoles and other character devices, like the pipes below, are not asked for disk file
    // details: only the kind is set, and size, identity and times stay 0.
    if (type == FILE_TYPE_CHAR) {
        info.kind = FileKind::Device;
        return info;
    }
    if (type != FILE_TYPE_DISK) {
        info.kind = FileKind::Other;
        return info;
    }
    BY_HANDLE_FILE_INFORMATION by = {};
    FILE_BASIC_INFO basic = {};
    // Two queries are needed: the first gives size, volume and file index, the second the change
    // time, which the first lacks.
    if (!GetFileInformationByHandle(handle, &by)
        || !GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
        setErrnoFromLastError();
        return std::nullopt;
    }
    // A file deleted while open keeps its name until the last handle closes: it is gone all the
    // same, as a removed file is on POSIX systems.
    FILE_STANDARD_INFO standard = {};
    // If this query itself fails, the file counts as present.
    if (GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) && standard.DeletePending) {
        errno = ENOENT;
        return std::nullopt;
    }
    info.kind = (by.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::Directory : FileKind::Regular;
    // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    // High 1 and low 5 give 4'294'967'301.
    info.size = std::int64_t((std::uint64_t(by.nFileSizeHigh) << 32) | by.nFileSizeLow);
    info.device = by.dwVolumeSerialNumber;
    info.index = (std::uint64_t(by.nFileIndexHigh) << 32) | by.nFileIndexLow;
    info.modifiedNs = nanoseconds(basic.LastWriteTime);
    info.changedNs = nanoseconds(basic.ChangeTime);
    return info;
}

// Opens an existing file, never creating one. Failure is INVALID_HANDLE_VALUE, not null, with
// errno set; on success the caller must close the handle.
HANDLE openShared(const QString &path, DWORD access, DWORD flags)
{
    SECURITY_ATTRIBUTES notInherited = {sizeof notInherited, nullptr, FALSE};
    const HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), access,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &notInherited,
                                      OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        setErrnoFromLastError();
    return handle;
}

} // namespace

std::optional<FileInfo> fileInfo(const QString &path)
{
    // Attributes only: a folder opens too (backup semantics), and nothing is read.
    const HANDLE handle = openShared(path, FILE_READ_ATTRIBUTES, FILE_FLAG_BACKUP_SEMANTICS);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::optional<FileInfo> info = infoOfHandle(handle);
    CloseHandle(handle);
    return info;
}

std::optional<FileInfo> fileInfo(std::FILE *stream)
{
    // The handle still belongs to the stream, so it is not closed here.
    return infoOfHandle(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))));
}

void noteReadErrors(std::FILE *&, int *)
{
    // The C runtime has no streams of the program's own making: errno is read after the call.
}

ReadOnlyFile::~ReadOnlyFile()
{
    if (m_handle != nullptr)
        CloseHandle(m_handle);
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile &&other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr))
{}

ReadOnlyFile &ReadOnlyFile::operator=(ReadOnlyFile &&other) noexcept
{
    if (this != &other) {
        if (m_handle != nullptr)
            CloseHandle(m_handle);
        m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
}

bool ReadOnlyFile::open(const QString &path)
{
    if (m_handle != nullptr)
        CloseHandle(m_handle);
    const HANDLE handle = openShared(path, GENERIC_READ, FILE_ATTRIBUTE_NORMAL);
    // Failure is stored as null, the one value the other methods and the destructor take for
    // closed.
    m_handle = handle == INVALID_HANDLE_VALUE ? nullptr : handle;
    return m_handle != nullptr;
}

bool ReadOnlyFile::isOpen() const
{
    return m_handle != nullptr;
}

std::optional<FileInfo> ReadOnlyFile::info() const
{
    return infoOfHandle(m_handle);
}

std::int64_t ReadOnlyFile::read(void *buffer, std::int64_t size)
{
    DWORD got = 0;
    // ReadFile takes a 32-bit count, and a request of 4 GiB would wrap to 0 and look like the end
    // of the file. Larger requests are cut to 1 GiB, so callers must expect short reads.
    const DWORD want = DWORD(std::min<std::int64_t>(size, 1 << 30));
    if (!ReadFile(m_handle, buffer, want, &got, nullptr)) {
        // A pipe whose writer has closed reports a broken pipe, which here is simply the end of
        // the data.
        if (GetLastError() == ERROR_HANDLE_EOF || GetLastError() == ERROR_BROKEN_PIPE)
            return 0;
        setErrnoFromLastError();
        return -1;
    }
    return got;
}

std::int64_t ReadOnlyFile::readAt(void *buffer, std::int64_t size, std::int64_t offset) const
{
    // An explicit offset: the handle's own position is neither used nor relied upon.
    OVERLAPPED at = {};
    // The offset travels in two 32-bit halves: 5 GiB is 0x140000000, so Offset gets 0x40000000 and
    // OffsetHigh 1.
    at.Offset = DWORD(std::uint64_t(offset));
    at.OffsetHigh = DWORD(std::uint64_t(offset) >> 32);
    DWORD got = 0;
    const DWORD want = DWORD(std::min<std::int64_t>(size, 1 << 30));
    if (!ReadFile(m_handle, buffer, want, &got, &at)) {
        // With an explicit offset, reading at the end of the file fails with this code instead of
        // succeeding with 0 bytes.
        if (GetLastError() == ERROR_HANDLE_EOF)
            return 0;
        setErrnoFromLastError();
        return -1;
    }
    return got;
}

std::FILE *ReadOnlyFile::stream() const
{
    HANDLE copy = nullptr;
    // Not inherited, with this handle's access and sharing.
    if (m_handle == nullptr
        || !DuplicateHandle(GetCurrentProcess(), m_handle, GetCurrentProcess(), &copy, 0, FALSE,
                            DUPLICATE_SAME_ACCESS)) {
        if (m_handle == nullptr)
            errno = EBADF;
        else
            setErrnoFromLastError();
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(copy), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(copy);
        return nullptr;
    }
    std::FILE *stream = _fdopen(fd, "rb");
    if (stream == nullptr) {
        const int error = errno;
        _close(fd);
        errno = error;
    }
    return stream;
}

void wipe(void *data, std::size_t size)
{
    SecureZeroMemory(data, size);
}

namespace detail {

void *mapLockedPages(std::size_t size, std::size_t &mapped)
{
    SYSTEM_INFO system = {};
    GetSystemInfo(&system);
    const std::size_t page = system.dwPageSize;
    mapped = (size + page - 1) / page * page;
    void *pages = VirtualAlloc(nullptr, mapped, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    // Beyond the process's working set the pages are used all the same, only not held in memory.
    if (pages)
        VirtualLock(pages, mapped);
    return pages;
}

void unmapLockedPages(void *pages, std::size_t mapped)
{
    SecureZeroMemory(pages, mapped);
    VirtualUnlock(pages, mapped);
    VirtualFree(pages, 0, MEM_RELEASE);
}

} // namespace detail

QuietStderr::QuietStderr()
{
    std::fflush(stderr);
    const int err = _fileno(stderr);
    if (err < 0)
        return;
    // The null device is opened once and kept: the store's open quiets stderr for each table it
    // reads, and under Wine each open of the device takes about a tenth of a millisecond.
    static const int null = _open("NUL", _O_WRONLY | _O_NOINHERIT);
    if (null < 0)
        return;
    const int saved = _dup(err);
    if (saved < 0)
        return;
    if (_dup2(null, err) < 0) {
        _close(saved);
        return;
    }
    m_saved = saved;
}

QuietStderr::~QuietStderr()
{
    if (m_saved < 0)
        return;
    // What was buffered while quiet goes to the null device before stderr comes back.
    std::fflush(stderr);
    _dup2(m_saved, _fileno(stderr));
    _close(m_saved);
}

void lowestThreadPriority()
{
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST);
}

std::int64_t monotonicMs()
{
    // The clock's starting point is arbitrary, so only differences between two readings mean
    // anything.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int errnoOfSystemError(int error)
{
    return error == 0 ? 0 : nearestErrno(DWORD(error));
}

} // namespace platform
