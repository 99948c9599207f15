#pragma once

// A file written beside the one it is for and put into place only once it is whole: an error,
// Ctrl+C or a termination signal leaves nothing behind but what was there before. Where the system
// allows it the file has no name while it is written (O_TMPFILE), so that not even SIGKILL leaves
// one; otherwise it has a hidden name with the process's id, and a later export into the same
// folder removes what a killed one left.

#include "support/errors.h"

#include <QByteArray>
#include <QFileInfo>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace exporting {

// A file that cannot be written, in the user's words.
class EWriteError : public Exception
{
public:
    using Exception::Exception;
    const char *kindName() const noexcept override { return "EWriteError"; }
};

// "Не удаётся записать файл «path»: why", why from the system's error number.
EWriteError writeError(const QString &path, int error);
// The output is there already and may not be replaced.
EWriteError alreadyThere(const QString &path);
// What is there under the output's name is no plain file, and is never replaced.
EWriteError notAFile(const QString &path);

// Writes all of bytes to the file open at fd, written again where a signal cut it short; a failure
// is the write error of path.
void writeAll(int fd, const char *bytes, std::size_t size, const QString &path);

// Whether files written from now on may replace files already there.
void setReplaceExisting(bool replace);

// Removes the temporary files of every OutputFile still open when SIGINT, SIGTERM or SIGHUP
// arrives, then ends the program by that signal. Installed once, before the first file.
void removeUnfinishedOnSignal();

// While it lives, a file or an empty folder of the program's own that a signal removes as well.
class RemovedOnSignal
{
public:
    explicit RemovedOnSignal(const QString &path);
    ~RemovedOnSignal();
    RemovedOnSignal(const RemovedOnSignal &) = delete;
    RemovedOnSignal &operator=(const RemovedOnSignal &) = delete;

private:
    QByteArray m_path;
};

class OutputFile
{
public:
    // Creates the temporary file beside path, readable as a new file would be, after removing what
    // exports killed earlier left in that folder.
    explicit OutputFile(const QString &path);
    // Removes the temporary file unless it was committed.
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    const QString &path() const { return m_path; }
    // The temporary file's name; empty while it has none (then it is reached by fd()).
    const QString &temporaryPath() const { return m_temporary; }
    int fd() const { return m_fd; }

    // Buffered writing at the end.
    void write(const char *bytes, std::size_t size);
    void write(const QByteArray &bytes) { write(bytes.constData(), std::size_t(bytes.size())); }
    void flush();
    // Bytes written so far.
    std::size_t size() const { return m_written + m_buffer.size(); }

    // Flushes and puts the contents on the disk, the file still not in place.
    void finish();
    // Puts the finished file into place: links the unnamed file there, or renames the named one.
    void commit();
    // Commits every file as one step that no signal interrupts, in the order given, the last one
    // (which makes the set seen) after every other is in place; with leave to replace, a file there
    // under the last name is taken away first. Only plain files are replaced. Exports into one
    // folder commit one after the other. A step that fails takes back every step before it: what
    // was there before is there again, and the message says what could not be taken back.
    static void commitAll(const std::vector<OutputFile *> &files);

private:
    void writeOut(const char *bytes, std::size_t size);
    void openNamed(const QFileInfo &info);
    void discard() noexcept;
    void linkHidden();

    QString m_path;
    QString m_temporary;
    QByteArray m_local; // the temporary name, for the signal handler; empty while unnamed
    int m_fd = -1;
    bool m_unnamed = false;
    bool m_committed = false;
    std::uint64_t m_device = 0; // the finished file's identity
    std::uint64_t m_inode = 0;
    std::vector<char> m_buffer;
    std::size_t m_written = 0;
};

} // namespace exporting
