#include "outputfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace exporting {

namespace {

constexpr std::size_t BufferSize = std::size_t(1) << 20;
constexpr int HandledSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The temporary files a signal must remove: names the handler may read at any moment, each slot
// set before its file exists and cleared after it is renamed or removed.
constexpr std::size_t Slots = 8;
std::array<std::atomic<const char *>, Slots> unfinished{};
bool replaceExisting = false;

void onSignal(int signal)
{
    // Files first, then the folders they were in.
    for (auto &name : unfinished)
        if (const char *path = name.load())
            ::unlink(path);
    for (auto &name : unfinished)
        if (const char *path = name.load())
            ::rmdir(path);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Holds the handled signals back while it lives.
class SignalsHeld
{
public:
    SignalsHeld()
    {
        sigset_t held;
        sigemptyset(&held);
        for (int s : HandledSignals)
            sigaddset(&held, s);
        sigprocmask(SIG_BLOCK, &held, &m_before);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &m_before, nullptr); }
    SignalsHeld(const SignalsHeld &) = delete;
    SignalsHeld &operator=(const SignalsHeld &) = delete;

private:
    sigset_t m_before;
};

void track(const char *path)
{
    for (auto &name : unfinished) {
        const char *none = nullptr;
        if (name.compare_exchange_strong(none, path))
            return;
    }
    std::abort(); // more files at once than any format writes
}

void untrack(const char *path)
{
    for (auto &name : unfinished) {
        const char *mine = path;
        if (name.compare_exchange_strong(mine, nullptr))
            return;
    }
}

QString whyNot(int error)
{
    switch (error) {
    case EACCES:
    case EPERM: return QStringLiteral("нет прав на запись в папку, где он должен лежать");
    case ENOENT: return QStringLiteral("папки, где он должен лежать, нет");
    case ENOTDIR: return QStringLiteral("часть пути к нему — не папка");
    case EISDIR: return QStringLiteral("это папка, а не файл");
    case EROFS: return QStringLiteral("диск доступен только для чтения");
    case ENOSPC: return QStringLiteral("на диске не осталось места");
    case EDQUOT: return QStringLiteral("исчерпана дисковая квота");
    case EFBIG: return QStringLiteral("файл слишком велик для этого диска");
    case ENAMETOOLONG: return QStringLiteral("слишком длинное имя");
    case EIO: return QStringLiteral("ошибка ввода-вывода");
    default: return QStringLiteral("ошибка записи (%1)").arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}

} // namespace

RemovedOnSignal::RemovedOnSignal(const QString &path)
    : m_path(QFile::encodeName(path))
{
    const SignalsHeld held;
    track(m_path.constData());
}

RemovedOnSignal::~RemovedOnSignal()
{
    const SignalsHeld held;
    untrack(m_path.constData());
}

EWriteError writeError(const QString &path, int error)
{
    return EWriteError(QStringLiteral("Не удаётся записать файл «%1»: %2")
                           .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()), whyNot(error)));
}

EWriteError alreadyThere(const QString &path)
{
    return EWriteError(QStringLiteral("Файл «%1» уже есть; чтобы заменить его, добавьте --force")
                           .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())));
}

void writeAll(int fd, const char *bytes, std::size_t size, const QString &path)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw writeError(path, errno);
        bytes += n;
        size -= std::size_t(n);
    }
}

void setReplaceExisting(bool replace)
{
    replaceExisting = replace;
}

void removeUnfinishedOnSignal()
{
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int s : HandledSignals)
        sigaddset(&action.sa_mask, s);
    for (int s : HandledSignals)
        sigaction(s, &action, nullptr);
}

OutputFile::OutputFile(const QString &path)
    : m_path(QFileInfo(path).absoluteFilePath())
{
    const QFileInfo info(m_path);
    m_local = QFile::encodeName(info.dir().filePath(QStringLiteral(".%1.XXXXXX").arg(info.fileName())));
    m_local.detach(); // the handler reads these very bytes
    const SignalsHeld held;
    track(m_local.constData());
    m_fd = ::mkostemp(m_local.data(), O_CLOEXEC);
    if (m_fd < 0) {
        const int error = errno;
        untrack(m_local.constData());
        throw writeError(m_path, error);
    }
    m_temporary = QFile::decodeName(m_local);
    // mkstemp makes the file private; the result is a file like any other the user makes.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(m_fd, 0666 & ~mask);
    m_buffer.reserve(BufferSize);
}

OutputFile::~OutputFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_committed) {
        const SignalsHeld held;
        ::unlink(m_local.constData());
        untrack(m_local.constData());
    }
}

void OutputFile::write(const char *bytes, std::size_t size)
{
    if (m_buffer.size() + size > BufferSize)
        flush();
    if (size >= BufferSize) {
        writeOut(bytes, size); // a large piece goes as it is, never copied
        return;
    }
    m_buffer.insert(m_buffer.end(), bytes, bytes + size);
}

void OutputFile::flush()
{
    writeOut(m_buffer.data(), m_buffer.size());
    m_buffer.clear();
}

void OutputFile::writeOut(const char *bytes, std::size_t size)
{
    writeAll(m_fd, bytes, size, m_path);
    m_written += size;
}

void OutputFile::finish()
{
    flush();
    if (::fsync(m_fd) != 0)
        throw writeError(m_path, errno);
    const int fd = std::exchange(m_fd, -1);
    if (::close(fd) != 0)
        throw writeError(m_path, errno);
}

void OutputFile::commit()
{
    commitAll({this});
}

void OutputFile::commitAll(const std::vector<OutputFile *> &files)
{
    const SignalsHeld held;
    for (OutputFile *file : files) {
        const QByteArray target = QFile::encodeName(file->m_path);
        // Without leave to replace, a file that appeared meanwhile is not replaced either.
        const unsigned flags = replaceExisting ? 0 : RENAME_NOREPLACE;
        if (::renameat2(AT_FDCWD, file->m_local.constData(), AT_FDCWD, target.constData(), flags) != 0) {
            if (errno == EEXIST)
                throw alreadyThere(file->m_path);
            throw writeError(file->m_path, errno);
        }
        file->m_committed = true;
        untrack(file->m_local.constData());
    }
}

} // namespace exporting
