#pragma once

// A file written under a temporary name beside the one it is for, and renamed into place only
// once it is whole: an error, Ctrl+C or a termination signal leaves nothing behind but what was
// there before.

#include "support/errors.h"

#include <QByteArray>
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
    // Creates the temporary file beside path, readable as a new file would be.
    explicit OutputFile(const QString &path);
    // Removes the temporary file unless it was committed.
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    const QString &path() const { return m_path; }
    const QString &temporaryPath() const { return m_temporary; }
    int fd() const { return m_fd; }

    // Buffered writing at the end.
    void write(const char *bytes, std::size_t size);
    void write(const QByteArray &bytes) { write(bytes.constData(), std::size_t(bytes.size())); }
    void flush();
    // Bytes written so far.
    std::size_t size() const { return m_written + m_buffer.size(); }

    // Flushes, puts the contents on the disk and closes the file, still under its temporary name.
    void finish();
    // Renames the finished file into place.
    void commit();
    // Commits every file as one step that no signal interrupts, in the order given, the last one
    // (which makes the set seen) after every other is in place; with leave to replace, a file there
    // under the last name is taken away first. Only plain files are replaced. Exports into one
    // folder commit one after the other. A step that fails takes back every step before it: what
    // was there before is there again, and the message says what could not be taken back.
    static void commitAll(const std::vector<OutputFile *> &files);

private:
    void writeOut(const char *bytes, std::size_t size);

    QString m_path;
    QString m_temporary;
    QByteArray m_local; // the temporary name, for the signal handler
    int m_fd = -1;
    bool m_committed = false;
    std::uint64_t m_device = 0; // the finished file's identity
    std::uint64_t m_inode = 0;
    std::vector<char> m_buffer;
    std::size_t m_written = 0;
};

} // namespace exporting
