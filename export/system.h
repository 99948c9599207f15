#pragma once

// The few system calls the export's files need, one implementation per system (system_posix.cpp,
// system_windows.cpp). Failures are POSIX error numbers everywhere, so that the messages tell
// the reasons the same way.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace exporting::sys {

// A path as the calls below take it, and back.
QByteArray nativePath(const QString &path);
QString fromNativePath(const QByteArray &path);

// A new file of the program's own, readable and writable; its name is pattern with its last six
// characters (XXXXXX) made unique in place. The descriptor, or -1 with errno set.
int createUnique(QByteArray &pattern);
// A new file in folder with no name that anyone sees, gone with the program however it ends.
// The descriptor, or -1 with errno set.
int createUnnamed(const QString &folder);

// A new file in folder with no name yet, for an output: readable and writable, its mode that of any
// new file, and one that can be linked into place (linkInto). -1 with errno set where the system
// has none.
int createUnnamedOutput(const QString &folder);
// Gives the unnamed file open at fd the name target, which must not be there: 0, or the error
// number (EEXIST when it is).
int linkInto(int fd, const char *target);

// The program's process, and whether the process of an id has ended.
std::int64_t processId();
bool processEnded(std::int64_t id);
// Whether path is a plain file of the program's user (what it may remove as its own).
bool ownPlainFile(const char *path);

// 0, or the error number.
int removeFile(const char *path);
int removeFolder(const char *path);
int syncFile(int fd);
// Writes all of bytes; 0, or the error number.
int writeAll(int fd, const char *bytes, std::size_t size);
// Reads size bytes at offset: the count read (less only at the end), or -1 with errno set.
std::int64_t readAt(int fd, char *bytes, std::size_t size, std::uint64_t offset);
int closeFile(int fd);

enum class Rename {
    NoReplace, // fails with EEXIST when to is there
    Replace,
    Exchange, // to and from change places; EINVAL where the system cannot
};
int rename(const char *from, const char *to, Rename how);

// Whether path names a plain file itself: not a folder, a device, a FIFO, nor a link.
bool isPlainFile(const char *path);
// Whether something, of any kind, is at path itself (a link not followed).
bool exists(const char *path);

// The file's identity (device and index), 0 where it cannot be told.
struct Identity
{
    std::uint64_t device = 0;
    std::uint64_t index = 0;
    bool operator==(const Identity &) const = default;
};
Identity identityOf(const char *path);
Identity identityOf(int fd);

// Holds the interruptions (signals, Ctrl+C, the console closing) back while it lives; nested
// holds are one.
class InterruptionsHeld
{
public:
    InterruptionsHeld();
    ~InterruptionsHeld();
    InterruptionsHeld(const InterruptionsHeld &) = delete;
    InterruptionsHeld &operator=(const InterruptionsHeld &) = delete;
};

// Calls removeUnfinished when the program is interrupted (SIGINT, SIGTERM, SIGHUP; on Windows
// Ctrl+C, Ctrl+Break, the console closing, the user logging off or the system shutting down),
// then ends it as the interruption would.
void onInterruption(void (*removeUnfinished)());

// Where an interruption cannot end the program at once (Windows, whose console handler runs on a
// thread of its own while the export goes on), it asks the export to stop: the export's loops
// ask at every row, and stop by throwing Interrupted, which unwinds the files away. runEnded()
// tells the handler the export has ended, either way.
struct Interrupted
{};
extern std::atomic<bool> stopAsked;
inline void stopIfAsked()
{
    if (stopAsked.load(std::memory_order_relaxed))
        throw Interrupted{};
}
void runEnded();

// Holds the lock of a folder while it lives: the exports into one folder take turns.
class FolderLock
{
public:
    explicit FolderLock(const QString &folder);
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

private:
    std::intptr_t m_lock = -1;
};

} // namespace exporting::sys
