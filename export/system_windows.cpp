#include "system.h"

#include "platform/platform.h"

#include <QDir>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>
#include <string>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace exporting::sys {

std::atomic<bool> stopAsked{false};

namespace {

std::recursive_mutex held; // what the console handler waits for
void (*removeOnInterruption)() = nullptr;
HANDLE ended = nullptr; // set once the export has ended

std::wstring wide(const char *path)
{
    return QString::fromUtf8(path).toStdWString();
}

int errorNumber(DWORD error)
{
    switch (error) {
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_DIRECTORY: return ENOTDIR;
    default: return platform::errnoOfSystemError(int(error));
    }
}

int lastError()
{
    return errorNumber(GetLastError());
}

// A new file at path: shared for reading, writing and deleting, as the files the export writes
// are read by SQLite and removed by the console handler while open.
int created(const std::wstring &path, DWORD attributes)
{
    const HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, CREATE_NEW, attributes, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = lastError();
        return -1;
    }
    const int fd = _open_osfhandle(intptr_t(handle), _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        errno = EMFILE;
    }
    return fd;
}

void makeUnique(QByteArray &pattern)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (qsizetype i = pattern.size() - 6; i < pattern.size(); ++i)
        pattern[i] = letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
}

BOOL WINAPI onConsoleEvent(DWORD)
{
    // The export stops at its next row and its files go with the unwinding; a commit under way
    // ends first. What is left after a while goes here.
    stopAsked = true;
    if (ended)
        WaitForSingleObject(ended, 3000); // the system ends a closing console's programs after 5 s
    {
        const std::lock_guard lock(held);
        if (removeOnInterruption)
            removeOnInterruption();
    }
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

} // namespace

QByteArray nativePath(const QString &path)
{
    return path.toUtf8();
}

QString fromNativePath(const QByteArray &path)
{
    return QString::fromUtf8(path);
}

int createUnique(QByteArray &pattern)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        makeUnique(pattern);
        const int fd = created(wide(pattern.constData()), FILE_ATTRIBUTE_NORMAL);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

int createUnnamed(const QString &folder)
{
    QByteArray name = nativePath(folder) + "/.vedary-export.XXXXXX";
    for (int attempt = 0; attempt < 100; ++attempt) {
        makeUnique(name);
        const int fd = created(wide(name.constData()),
                               FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

int createUnnamedOutput(const QString &)
{
    errno = EOPNOTSUPP; // a file Windows gives no name cannot be given one later
    return -1;
}

int linkInto(int, const char *)
{
    return EOPNOTSUPP;
}

std::int64_t processId()
{
    return std::int64_t(GetCurrentProcessId());
}

bool processEnded(std::int64_t id)
{
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, DWORD(id));
    if (!process)
        return GetLastError() == ERROR_INVALID_PARAMETER; // no process of that id
    const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

bool ownPlainFile(const char *path)
{
    return isPlainFile(path);
}

int removeFile(const char *path)
{
    return DeleteFileW(wide(path).c_str()) ? 0 : lastError();
}

int removeFolder(const char *path)
{
    return RemoveDirectoryW(wide(path).c_str()) ? 0 : lastError();
}

int syncFile(int fd)
{
    return FlushFileBuffers(HANDLE(_get_osfhandle(fd))) ? 0 : lastError();
}

int closeFile(int fd)
{
    return _close(fd) == 0 ? 0 : EIO;
}

int writeAll(int fd, const char *bytes, std::size_t size)
{
    const HANDLE handle = HANDLE(_get_osfhandle(fd));
    while (size > 0) {
        DWORD written = 0;
        const DWORD part = DWORD(std::min<std::size_t>(size, std::size_t(1) << 30));
        if (!WriteFile(handle, bytes, part, &written, nullptr))
            return lastError();
        bytes += written;
        size -= written;
    }
    return 0;
}

std::int64_t readAt(int fd, char *bytes, std::size_t size, std::uint64_t offset)
{
    const HANDLE handle = HANDLE(_get_osfhandle(fd));
    std::size_t done = 0;
    while (done < size) {
        OVERLAPPED at = {};
        at.Offset = DWORD((offset + done) & 0xFFFFFFFFu);
        at.OffsetHigh = DWORD((offset + done) >> 32);
        DWORD read = 0;
        const DWORD part = DWORD(std::min<std::size_t>(size - done, std::size_t(1) << 30));
        if (!ReadFile(handle, bytes + done, part, &read, &at)) {
            if (GetLastError() == ERROR_HANDLE_EOF)
                break;
            errno = lastError();
            return -1;
        }
        if (read == 0)
            break;
        done += read;
    }
    return std::int64_t(done);
}

int rename(const char *from, const char *to, Rename how)
{
    if (how == Rename::Exchange)
        return EINVAL;
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (how == Rename::Replace ? MOVEFILE_REPLACE_EXISTING : 0);
    return MoveFileExW(wide(from).c_str(), wide(to).c_str(), flags) ? 0 : lastError();
}

bool isPlainFile(const char *path)
{
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES
        || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0)
        return false;
    // A device's name (NUL, CON, COM1, ...) in any folder names the device.
    const std::optional<platform::FileInfo> info = platform::fileInfo(QString::fromUtf8(path));
    return info && info->kind == platform::FileKind::Regular;
}

bool exists(const char *path)
{
    return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

Identity identityOf(const char *path)
{
    const std::optional<platform::FileInfo> info = platform::fileInfo(QString::fromUtf8(path));
    return info ? Identity{info->device, info->index} : Identity{};
}

Identity identityOf(int fd)
{
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!GetFileInformationByHandle(HANDLE(_get_osfhandle(fd)), &info))
        return {};
    return {info.dwVolumeSerialNumber, (std::uint64_t(info.nFileIndexHigh) << 32) | std::uint64_t(info.nFileIndexLow)};
}

InterruptionsHeld::InterruptionsHeld()
{
    held.lock();
}

InterruptionsHeld::~InterruptionsHeld()
{
    held.unlock();
}

void onInterruption(void (*removeUnfinished)())
{
    removeOnInterruption = removeUnfinished;
    if (!ended)
        ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

void runEnded()
{
    if (ended)
        SetEvent(ended);
}

FolderLock::FolderLock(const QString &folder)
{
    // A mutex named after the folder, the same for every way of writing its path.
    const QString name =
        QStringLiteral("Local\\vedary-export-") + QString::number(qHash(QDir::cleanPath(folder).toLower()), 16);
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, name.toStdWString().c_str());
    if (mutex && WaitForSingleObject(mutex, INFINITE) != WAIT_FAILED)
        m_lock = std::intptr_t(mutex);
    else if (mutex)
        CloseHandle(mutex);
}

FolderLock::~FolderLock()
{
    if (m_lock != -1) {
        ReleaseMutex(HANDLE(m_lock));
        CloseHandle(HANDLE(m_lock));
    }
}

} // namespace exporting::sys
