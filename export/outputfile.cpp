#include "outputfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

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

// The hidden name a temporary file of this program gets beside the one it is for; the process's id
// in it tells a later export whether its writer is still running.
QByteArray hiddenName(const QFileInfo &info)
{
    return QFile::encodeName(
        info.dir().filePath(QStringLiteral(".%1.vedary-export-%2-XXXXXX").arg(info.fileName()).arg(::getpid())));
}

// A name that opens the file a descriptor has open, unnamed or not.
QByteArray descriptorPath(int fd)
{
    return QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(fd);
}

// Removes, once a run for each folder, what exports killed while writing there left: files of
// this program's hidden names, of this user, whose process is gone. Nothing else is touched.
void removeLeftovers(const QString &folder)
{
    static QStringList cleaned;
    if (cleaned.contains(folder))
        return;
    cleaned.append(folder);
    static const QRegularExpression leftover(QStringLiteral("^\\..+\\.vedary-export-(\\d{1,9})-[A-Za-z0-9]{6}$"));
    const QDir dir(folder);
    for (const QString &name : dir.entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch match = leftover.match(name);
        if (!match.hasMatch())
            continue;
        const pid_t writer = pid_t(match.captured(1).toInt());
        // A process still there, or one not to be asked, may be writing it.
        if (writer <= 0 || writer == ::getpid() || ::kill(writer, 0) == 0 || errno != ESRCH)
            continue;
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        struct stat info = {};
        if (::lstat(path.constData(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid())
            ::unlink(path.constData());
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
    removeLeftovers(info.absolutePath());
    // Open for reading too, as SQLite reads what it writes. The mode is that of any new file, the
    // umask applied.
    m_fd = ::open(QFile::encodeName(info.absolutePath()).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    // It is linked into place through /proc, which must be there.
    if (m_fd >= 0 && ::access(descriptorPath(m_fd).constData(), F_OK) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_unnamed = m_fd >= 0;
    if (!m_unnamed)
        openNamed(info);
    try {
        m_buffer.reserve(BufferSize);
    } catch (...) {
        discard();
        throw;
    }
}

void OutputFile::openNamed(const QFileInfo &info)
{
    m_local = hiddenName(info);
    m_local.detach(); // the handler reads these very bytes
    const SignalsHeld held;
    track(m_local.constData());
    m_fd = ::mkostemp(m_local.data(), O_CLOEXEC);
    if (m_fd < 0) {
        const int error = errno;
        untrack(m_local.constData());
        m_local.clear();
        throw writeError(m_path, error);
    }
    m_temporary = QFile::decodeName(m_local);
    // mkstemp makes the file private; the result is a file like any other the user makes.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(m_fd, 0666 & ~mask);
}

OutputFile::~OutputFile()
{
    discard();
}

void OutputFile::discard() noexcept
{
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
    if (!m_committed && !m_local.isEmpty()) {
        const SignalsHeld held;
        ::unlink(m_local.constData());
        untrack(m_local.constData());
        m_local.clear();
    }
}

void OutputFile::write(const char *bytes, std::size_t size)
{
    if (m_buffer.size() + size > BufferSize)
        flush();
    if (size >= BufferSize) {
        m_buffer.insert(m_buffer.end(), bytes, bytes + size);
        flush();
        return;
    }
    m_buffer.insert(m_buffer.end(), bytes, bytes + size);
}

void OutputFile::flush()
{
    const char *at = m_buffer.data();
    std::size_t left = m_buffer.size();
    while (left > 0) {
        const ssize_t n = ::write(m_fd, at, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw writeError(m_path, errno);
        at += n;
        left -= std::size_t(n);
        m_written += std::size_t(n);
    }
    m_buffer.clear();
    if (m_buffer.capacity() > BufferSize)
        std::vector<char>().swap(m_buffer);
}

void OutputFile::finish()
{
    flush();
    if (::fsync(m_fd) != 0)
        throw writeError(m_path, errno);
    // An unnamed file stays open: it is linked into place through its descriptor.
    if (m_unnamed)
        return;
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
    for (OutputFile *file : files)
        file->putInPlace();
}

void OutputFile::putInPlace()
{
    const QByteArray target = QFile::encodeName(m_path);
    if (m_unnamed && !replaceExisting) {
        // A link fails where a name is there already, a file that appeared meanwhile too.
        if (::linkat(AT_FDCWD, descriptorPath(m_fd).constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW) != 0)
            throw errno == EEXIST ? alreadyThere(m_path) : writeError(m_path, errno);
        m_committed = true;
        ::close(std::exchange(m_fd, -1));
        return;
    }
    if (m_unnamed) {
        // Replacing takes a name to rename from: linked under a hidden one first, which the
        // handled signals are held back from meanwhile and a later export would recognise.
        linkHidden();
    }
    // Without leave to replace, a file that appeared meanwhile is not replaced either.
    const unsigned flags = replaceExisting ? 0 : RENAME_NOREPLACE;
    if (::renameat2(AT_FDCWD, m_local.constData(), AT_FDCWD, target.constData(), flags) != 0) {
        const int error = errno;
        throw error == EEXIST ? alreadyThere(m_path) : writeError(m_path, error);
    }
    m_committed = true;
    untrack(m_local.constData());
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
}

void OutputFile::linkHidden()
{
    const QFileInfo info(m_path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_local = hiddenName(info);
        m_local.detach();
        // The X's of the pattern, as mkstemp would fill them.
        static constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        for (qsizetype i = m_local.size() - 6; i < m_local.size(); ++i)
            m_local[i] = Letters[QRandomGenerator::global()->bounded(int(sizeof Letters - 1))];
        track(m_local.constData());
        if (::linkat(AT_FDCWD, descriptorPath(m_fd).constData(), AT_FDCWD, m_local.constData(), AT_SYMLINK_FOLLOW) == 0)
            return;
        const int error = errno;
        untrack(m_local.constData());
        m_local.clear();
        if (error != EEXIST)
            throw writeError(m_path, error);
    }
    throw writeError(m_path, EEXIST);
}

} // namespace exporting
