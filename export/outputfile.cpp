#include "outputfile.h"

#include "system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace exporting {

namespace {

constexpr std::size_t BufferSize = std::size_t(1) << 20;

// The temporary files an interruption must remove: names the handler may read at any moment, each
// slot set before its file exists and cleared after it is renamed or removed.
constexpr std::size_t Slots = 8;
std::array<std::atomic<const char *>, Slots> unfinished{};
bool replaceExisting = false;

void removeUnfinished()
{
    // Files first, then the folders they were in.
    for (auto &name : unfinished)
        if (const char *path = name.load())
            sys::removeFile(path);
    for (auto &name : unfinished)
        if (const char *path = name.load())
            sys::removeFolder(path);
}

using SignalsHeld = sys::InterruptionsHeld;

// Stores the pointer, not a copy: the bytes must stay in place until untrack.
void track(const char *path)
{
    for (auto &name : unfinished) {
        // Set anew for each slot, because a failed exchange overwrites it with the name found
        // there.
        const char *none = nullptr;
        if (name.compare_exchange_strong(none, path))
            return;
    }
    std::abort(); // more files at once than any format writes
}

// Compares addresses, not text, so it needs the very pointer given to track.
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
    return sys::nativePath(
        info.dir().filePath(QStringLiteral(".%1.vedary-export-%2-XXXXXX").arg(info.fileName()).arg(sys::processId())));
}

// Where a file that was there under path is kept while the new one takes its place: a hidden name
// of this process's, which a later export would recognise.
QByteArray asideName(const QString &path)
{
    QByteArray name = hiddenName(QFileInfo(path));
    name.chop(6);
    return name + "before";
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
        const std::int64_t writer = match.captured(1).toLongLong();
        // A process still there, or one not to be asked, may be writing it.
        if (writer == sys::processId() || !sys::processEnded(writer))
            continue;
        const QByteArray path = sys::nativePath(dir.filePath(name));
        if (sys::ownPlainFile(path.constData()))
            sys::removeFile(path.constData());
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
#ifdef EDQUOT
    case EDQUOT: return QStringLiteral("исчерпана дисковая квота");
#endif
    case EFBIG: return QStringLiteral("файл слишком велик для этого диска");
    case ENAMETOOLONG: return QStringLiteral("слишком длинное имя");
    case EIO: return QStringLiteral("ошибка ввода-вывода");
    default: return QStringLiteral("ошибка записи (%1)").arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}

} // namespace

RemovedOnSignal::RemovedOnSignal(const QString &path)
    : m_path(sys::nativePath(path))
{
    const SignalsHeld held;
    track(m_path.constData());
}

RemovedOnSignal::~RemovedOnSignal()
{
    // The name leaves the table here, before m_path and its bytes are destroyed.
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
    if (const int error = sys::writeAll(fd, bytes, size))
        throw writeError(path, error);
}

void setReplaceExisting(bool replace)
{
    replaceExisting = replace;
}

void removeUnfinishedOnSignal()
{
    sys::onInterruption(removeUnfinished);
}

OutputFile::OutputFile(const QString &path)
    : m_path(QFileInfo(path).absoluteFilePath())
{
    const QFileInfo info(m_path);
    removeLeftovers(info.absolutePath());
    m_fd = sys::createUnnamedOutput(info.absolutePath());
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
    m_fd = sys::createUnique(m_local);
    if (m_fd < 0) {
        const int error = errno;
        untrack(m_local.constData());
        m_local.clear();
        throw writeError(m_path, error);
    }
    m_temporary = sys::fromNativePath(m_local);
}

OutputFile::~OutputFile()
{
    discard();
}

void OutputFile::discard() noexcept
{
    if (m_fd >= 0)
        sys::closeFile(std::exchange(m_fd, -1));
    if (!m_committed && !m_local.isEmpty()) {
        const SignalsHeld held;
        sys::removeFile(m_local.constData());
        untrack(m_local.constData());
        m_local.clear();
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
    if (const int error = sys::syncFile(m_fd))
        throw writeError(m_path, error);
    // An unnamed file stays open: it is linked into place through its descriptor.
    if (m_unnamed) {
        const sys::Identity identity = sys::identityOf(m_fd);
        m_device = identity.device;
        m_inode = identity.index;
        return;
    }
    const int fd = std::exchange(m_fd, -1);
    if (const int error = sys::closeFile(fd))
        throw writeError(m_path, error);
    const sys::Identity identity = sys::identityOf(m_local.constData());
    m_device = identity.device;
    m_inode = identity.index;
}

void OutputFile::commit()
{
    commitAll({this});
}

namespace {

using sys::FolderLock;

int renamed(const char *from, const char *to, sys::Rename how)
{
    return sys::rename(from, to, how);
}

bool isFile(const char *path)
{
    return sys::isPlainFile(path);
}

// One step of putting files in place, and how to take it back.
struct Placed
{
    QByteArray from; // where the file was (for a file set aside, where it is kept meanwhile)
    QByteArray to;
    bool exchanged = false;   // the file that was there lies at from meanwhile
    std::uint64_t device = 0; // what lies at to, for a file of this run's
    std::uint64_t inode = 0;
};

// Takes the steps back, the last first: a file this run put in place is removed (only where it
// is still the same file), one that was there returns. What could not be taken back is returned.
QStringList undo(std::vector<Placed> &placed)
{
    QStringList left;
    for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
        bool back = false;
        if (it->exchanged) {
            back = renamed(it->from.constData(), it->to.constData(), sys::Rename::Exchange) == 0;
        } else if (it->inode == 0) { // a file that was there, set aside
            back = renamed(it->from.constData(), it->to.constData(), sys::Rename::NoReplace) == 0;
        } else {
            back = !sys::exists(it->to.constData())
                   || sys::identityOf(it->to.constData()) != sys::Identity{it->device, it->inode}
                   || sys::removeFile(it->to.constData()) == 0;
        }
        if (!back)
            left.append(QDir::toNativeSeparators(sys::fromNativePath(it->to)));
    }
    placed.clear();
    return left;
}

} // namespace

EWriteError notAFile(const QString &path)
{
    return EWriteError(QStringLiteral("Файл «%1» — не обычный файл (папка, устройство, канал или ссылка): заменяется "
                                      "только обычный файл")
                           .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())));
}

void OutputFile::commitAll(const std::vector<OutputFile *> &files)
{
    const SignalsHeld held;
    const FolderLock lock(QFileInfo(files.front()->m_path).absolutePath());
    std::vector<Placed> placed;
    try {
        // A file that was there under the last name (the one that makes the set seen) goes out of
        // sight first, kept until the new set is whole.
        OutputFile *last = files.back();
        const QByteArray lastTarget = sys::nativePath(last->m_path);
        const QByteArray aside = asideName(last->m_path);
        if (files.size() > 1 && replaceExisting
            && renamed(lastTarget.constData(), aside.constData(), sys::Rename::NoReplace) == 0) {
            placed.push_back({aside, lastTarget});
            if (!isFile(aside.constData()))
                throw notAFile(last->m_path);
        }
        for (OutputFile *file : files) {
            const QByteArray target = sys::nativePath(file->m_path);
            if (file->m_unnamed && !replaceExisting) {
                // A link fails where a name is there already, a file that appeared meanwhile too.
                if (const int error = sys::linkInto(file->m_fd, target.constData()))
                    throw error == EEXIST ? alreadyThere(file->m_path) : writeError(file->m_path, error);
                placed.push_back({QByteArray(), target, false, file->m_device, file->m_inode});
                continue;
            }
            // Replacing takes a name to rename from: linked under a hidden one first, which the
            // handled signals are held back from meanwhile and a later export would recognise.
            if (file->m_unnamed && file->m_local.isEmpty())
                file->linkHidden();
            Placed step{file->m_local, target, false, file->m_device, file->m_inode};
            int error = ENOENT;
            // With leave to replace, the file there changes places with the new one, so that it can
            // be looked at, and put back, before it goes; without it, a file that appeared meanwhile
            // is not replaced either.
            if (replaceExisting) {
                error = renamed(step.from.constData(), target.constData(), sys::Rename::Exchange);
                if (error == 0) {
                    step.exchanged = true;
                    placed.push_back(step);
                    if (!isFile(step.from.constData()))
                        throw notAFile(file->m_path);
                } else if (error == EINVAL) {
                    // A system that cannot exchange: the file there is set aside first, and looked at.
                    const QByteArray aside = asideName(file->m_path);
                    error = renamed(target.constData(), aside.constData(), sys::Rename::NoReplace);
                    if (error == 0) {
                        placed.push_back({aside, target});
                        if (!isFile(aside.constData()))
                            throw notAFile(file->m_path);
                    }
                    error = error == 0 ? ENOENT : error;
                }
            }
            if (error == ENOENT) {
                error = renamed(step.from.constData(), target.constData(), sys::Rename::NoReplace);
                if (error == EEXIST)
                    throw alreadyThere(file->m_path);
                if (error == 0)
                    placed.push_back(step);
            }
            if (error != 0)
                throw writeError(file->m_path, error);
        }
    } catch (const EWriteError &error) {
        const bool any = !placed.empty();
        const QStringList left = undo(placed);
        if (!any)
            throw;
        throw EWriteError(
            error.message()
            + (left.isEmpty()
                   ? QStringLiteral("; на месте ничего из выгрузки не осталось, прежние файлы не тронуты")
                   : QStringLiteral("; не удалось убрать или вернуть: «%1»").arg(left.join(QStringLiteral("», «")))));
    }
    // The new set is in place: what was there before goes.
    for (const Placed &step : placed)
        if (step.exchanged || step.inode == 0)
            sys::removeFile(step.from.constData());
    for (OutputFile *file : files) {
        file->m_committed = true;
        if (!file->m_local.isEmpty())
            untrack(file->m_local.constData());
        if (file->m_fd >= 0)
            sys::closeFile(std::exchange(file->m_fd, -1));
    }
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
        const int error = sys::linkInto(m_fd, m_local.constData());
        if (error == 0)
            return;
        untrack(m_local.constData());
        m_local.clear();
        if (error != EEXIST)
            throw writeError(m_path, error);
    }
    throw writeError(m_path, EEXIST);
}

} // namespace exporting
