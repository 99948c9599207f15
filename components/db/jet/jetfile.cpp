#include "db/jet/jetfile.h"

#include "db/jet/jetmdb.h"
#include "db/storemessages.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace db::jet {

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

    struct stat st
    {};
    if (fstat(fileno(mdb->f->stream), &st) != 0)
        throw messages::unreadable(path, QStringLiteral("не удаётся узнать размер файла"));
    // Access writes whole pages only; a partial last page means the file was cut short.
    if (st.st_size % header.pageSize != 0)
        throw messages::damaged(path,
                                QStringLiteral("длина файла (%1 байт) не кратна размеру страницы (%2) — файл обрезан")
                                    .arg(qint64(st.st_size))
                                    .arg(header.pageSize));
    m_pageCount = std::uint32_t(std::min<off_t>(st.st_size / header.pageSize, 0xFFFFFF));
}

JetFile::~JetFile() = default;

PagePtr JetFile::page(std::uint32_t number)
{
    if (number >= m_pageCount)
        corrupt(
            QStringLiteral("ссылка на страницу %1 за концом файла (страниц в файле: %2)").arg(number).arg(m_pageCount));
    for (const PagePtr &cached : m_cache) {
        if (cached && cached->number == number)
            return cached;
    }
    MdbHandle *mdb = m_mdb->handle;
    if (mdb_read_alt_pg(mdb, number) != m_header.pageSize)
        corrupt(QStringLiteral("страница %1 не читается").arg(number));

    auto page = std::make_shared<Page>();
    page->number = number;
    page->bytes.assign(mdb->alt_pg_buf, mdb->alt_pg_buf + m_header.pageSize);
    m_cache[m_nextSlot] = page;
    m_nextSlot = (m_nextSlot + 1) % m_cache.size();
    return page;
}

} // namespace db::jet
