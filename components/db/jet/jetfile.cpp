#include "db/jet/jetfile.h"

#include "db/jet/jetmdb.h"
#include "db/storemessages.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace db::jet {

namespace {

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

QuietStderr::QuietStderr()
{
    std::fflush(stderr);
    const int saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (saved < 0)
        return;
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0 || dup2(null, STDERR_FILENO) < 0) {
        if (null >= 0)
            ::close(null);
        ::close(saved);
        return;
    }
    ::close(null);
    m_saved = saved;
}

QuietStderr::~QuietStderr()
{
    if (m_saved < 0)
        return;
    std::fflush(stderr);
    dup2(m_saved, STDERR_FILENO);
    ::close(m_saved);
}

JetFile::JetFile(const QString &path, const Header &header)
    : m_path(path)
    , m_header(header)
{
    // The program takes no settings from the environment, and libmdb must not either: these
    // change how it finds files and decodes text, and an empty MDBPATH entry makes a failed
    // lookup loop forever.
    for (const char *name : {"MDBPATH", "MDBICONV", "MDB_JET3_CHARSET", "MDBOPTS"})
        unsetenv(name);

    const QByteArray file = QFile::encodeName(path);
    m_mdb = std::make_unique<MdbLink>();
    {
        QuietStderr quiet;
        m_mdb->handle = mdb_open(file.constData(), MDB_NOFLAGS);
    }
    MdbHandle *mdb = m_mdb->handle;
    if (!mdb)
        throw messages::unreadable(path, QStringLiteral("библиотека mdbtools не смогла открыть файл"));

    // libmdb read the same page 0; it must have come to the same version.
    if (int(mdb->f->jet_version) != header.version || mdb->fmt->pg_size != header.pageSize)
        throw messages::damaged(path, QStringLiteral("заголовок файла противоречив"));

    // Pages are read on a descriptor of our own, which must be the very file libmdb opened.
    m_fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC);
    struct stat ours
    {};
    struct stat libmdbs
    {};
    if (m_fd < 0 || fstat(m_fd, &ours) != 0 || fstat(fileno(mdb->f->stream), &libmdbs) != 0)
        throw messages::unreadable(path, QString::fromLocal8Bit(std::strerror(errno)));
    if (!sameFile(ours, libmdbs))
        throw messages::unreadable(path, QStringLiteral("файл заменили во время открытия"));
    guarded(path, [this] { beginRead(); });
    endRead();
}

JetFile::~JetFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

MdbLink &JetFile::mdb()
{
    m_mdb->handle->cur_pg = 0;
    // libmdb fails every read once its stream has an error: one failed read would stop every
    // later lookup. Each use starts with the stream's state cleared.
    clearerr(m_mdb->handle->f->stream);
    return *m_mdb;
}

void JetFile::throwIfLibmdbReadFailed(int error) const
{
    if (ferror(m_mdb->handle->f->stream))
        throw messages::unreadable(
            m_path, QStringLiteral("ошибка чтения (%1)").arg(QString::fromLocal8Bit(std::strerror(error))));
}

void JetFile::beginRead()
{
    m_cache.fill(nullptr);
    struct stat st
    {};
    if (fstat(m_fd, &st) != 0)
        throw messages::unreadable(m_path, QStringLiteral("не удаётся узнать размер файла"));
    // Access writes whole pages only; a partial last page means the file was cut short.
    if (st.st_size % m_header.pageSize != 0)
        corrupt(QStringLiteral("длина файла (%1 байт) не кратна размеру страницы (%2) — файл обрезан")
                    .arg(qint64(st.st_size))
                    .arg(m_header.pageSize));
    m_pageCount = std::uint32_t(std::min<off_t>(st.st_size / m_header.pageSize, 0xFFFFFF));
}

void JetFile::endRead()
{
    m_cache.fill(nullptr);
}

bool JetFile::replaced() const
{
    struct stat now
    {};
    struct stat open
    {};
    return ::stat(QFile::encodeName(m_path).constData(), &now) != 0 || fstat(m_fd, &open) != 0 || !sameFile(now, open);
}

PagePtr JetFile::page(std::uint32_t number)
{
    if (number >= m_pageCount)
        corrupt(
            QStringLiteral("ссылка на страницу %1 за концом файла (страниц в файле: %2)").arg(number).arg(m_pageCount));
    for (const PagePtr &cached : m_cache) {
        if (cached && cached->number == number)
            return cached;
    }

    auto page = std::make_shared<Page>();
    page->number = number;
    page->bytes.resize(std::size_t(m_header.pageSize));
    const off_t at = off_t(number) * m_header.pageSize;
    std::size_t got = 0;
    while (got < page->bytes.size()) {
        const ssize_t n = ::pread(m_fd, page->bytes.data() + got, page->bytes.size() - got, at + off_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        // A failed read is not damage: the system's reason is told, and the next read tries again.
        if (n < 0)
            throw messages::unreadable(m_path, QStringLiteral("ошибка чтения страницы %1 (%2)")
                                                   .arg(number)
                                                   .arg(QString::fromLocal8Bit(std::strerror(errno))));
        if (n == 0)
            corrupt(QStringLiteral("страница %1 не читается — файл, видимо, обрезан").arg(number));
        got += std::size_t(n);
    }
    // A database key scrambles every page but the header with RC4, keyed by the key and
    // the page number.
    if (number != 0 && m_header.dbKey != 0) {
        const std::uint32_t key = m_header.dbKey ^ number;
        const unsigned char k[4] = {std::uint8_t(key), std::uint8_t(key >> 8), std::uint8_t(key >> 16),
                                    std::uint8_t(key >> 24)};
        rc4(k, 4, page->bytes.data(), m_header.pageSize);
    }
    m_cache[m_nextSlot] = page;
    m_nextSlot = (m_nextSlot + 1) % m_cache.size();
    return page;
}

} // namespace db::jet
