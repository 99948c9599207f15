#pragma once

// The few operating system services the readers use, one implementation per system
// (platform_posix.cpp, platform_windows.cpp). Failures set errno to the nearest POSIX code, so
// that callers tell the reasons the same way everywhere.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>

namespace platform {

enum class FileKind { Regular, Directory, Device, Other };

// What identifies a file and its current version.
struct FileInfo
{
    FileKind kind = FileKind::Other;
    std::int64_t size = 0;
    // The file itself: device and inode (Windows: volume serial number and file index).
    std::uint64_t device = 0;
    std::uint64_t index = 0;
    // Last write and last status change (Windows: the change time of the file's basic
    // information), in nanoseconds since the system's epoch.
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;

    bool sameFile(const FileInfo &other) const { return device == other.device && index == other.index; }
    // The same file, not changed: its identity, size and times.
    bool sameVersion(const FileInfo &other) const
    {
        return sameFile(other) && size == other.size && modifiedNs == other.modifiedNs && changedNs == other.changedNs;
    }
};

// The file a path names, following links.
std::optional<FileInfo> fileInfo(const QString &path);
// The file a C stream has open.
std::optional<FileInfo> fileInfo(std::FILE *stream);

// A file opened for reading only. It takes no lock and lets others read, write, rename and
// delete it meanwhile; it is not inherited by child processes, and a pipe or device in its
// place does not block the open. It may be handed on from the code that opened it to the code
// that reads it.
class ReadOnlyFile
{
public:
    ReadOnlyFile() = default;
    ~ReadOnlyFile();
    ReadOnlyFile(ReadOnlyFile &&other) noexcept;
    ReadOnlyFile &operator=(ReadOnlyFile &&other) noexcept;

    bool open(const QString &path);
    bool isOpen() const;
    std::optional<FileInfo> info() const;
    // Reads up to size bytes from the current position, or at offset: the count read, 0 at
    // the end of the file, -1 on failure. An interrupted call is retried.
    std::int64_t read(void *buffer, std::int64_t size);
    std::int64_t readAt(void *buffer, std::int64_t size, std::int64_t offset) const;
    // A C stream of its own, for a library that reads through stdio, on this very open file: the
    // handle duplicated (sharing as this one does, not inherited), not the path opened again. The
    // caller closes it with fclose. nullptr with errno set when it cannot be made.
    std::FILE *stream() const;

private:
#ifdef _WIN32
    void *m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};

// Gives a C stream that reads the same file as stream and, whenever one of its reads fails, keeps
// the system's error number in *lastError: a library that reads through the stream and then
// prints a complaint of its own may change errno before its caller can look. Where that cannot
// be done, stream is left as it is and *lastError stays 0.
void noteReadErrors(std::FILE *&stream, int *lastError);

// A C stream, read only, whose bytes come from readAt (as ReadOnlyFile::readAt: the count read,
// 0 at the end, -1 with errno set) and whose end is at size(): for a library that reads through
// stdio what is not the file's bytes as they lie. It keeps no buffer of its own. The caller closes
// it with closeStream (or the library with its fclose). nullptr with errno set when it cannot be
// made. Windows' C runtime has no such streams: there the stream is a placeholder, never read,
// that only the stdio calls of the Windows libmdb (mdbstdio.h) serve from readAt and size.
std::FILE *readingStream(std::function<std::int64_t(void *, std::int64_t, std::int64_t)> readAt,
                         std::function<std::optional<std::int64_t>()> size);
// Closes a C stream, one made by readingStream too.
int closeStream(std::FILE *stream);
// ferror and clearerr of a C stream, one made by readingStream too.
bool streamFailed(std::FILE *stream);
void clearStreamError(std::FILE *stream);

// Bytes kept only in memory: locked against being swapped out where the system allows it, left
// out of core dumps, and wiped when they go. For passwords and keys.
class SecretBytes
{
public:
    SecretBytes() = default;
    explicit SecretBytes(std::size_t size);
    SecretBytes(const unsigned char *bytes, std::size_t size);
    ~SecretBytes();
    SecretBytes(SecretBytes &&other) noexcept;
    SecretBytes &operator=(SecretBytes &&other) noexcept;
    SecretBytes(const SecretBytes &) = delete;
    SecretBytes &operator=(const SecretBytes &) = delete;

    unsigned char *data() { return m_data; }
    const unsigned char *data() const { return m_data; }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

private:
    void release();

    unsigned char *m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_mapped = 0;
};

// Overwrites memory with zeros in a way the compiler does not leave out.
void wipe(void *data, std::size_t size);

// Keeps stderr quiet while it lives: it goes to the null device and comes back when this goes
// out of scope. If the redirection cannot be set up, messages simply stay visible.
class QuietStderr
{
public:
    QuietStderr();
    ~QuietStderr();
    QuietStderr(const QuietStderr &) = delete;
    QuietStderr &operator=(const QuietStderr &) = delete;

private:
    int m_saved = -1;
};

// The errno nearest to an error code the system itself gave (what SQLite's
// sqlite3_system_errno() reports): the code itself on POSIX systems, a Windows error mapped as
// the failures of this layer are on Windows. 0 stays 0.
int errnoOfSystemError(int error);

// Puts the calling thread at the lowest priority the system gives a normal user's thread (on Linux, the
// idle class: it runs only where no other thread wants the core).
void lowestThreadPriority();

// A monotonic clock in milliseconds, cheap enough to read at every step of a long statement.
std::int64_t monotonicMs();

} // namespace platform
