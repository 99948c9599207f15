#include "db/jet/jetfile.h"

#include "db/jet/jetmdb.h"
#include "db/storemessages.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace db::jet {

namespace {

// libmdb's handle on the file: made from page 0 as already read where libmdb can read a buffer
// (it then reads nothing of the file itself), else opened by the path. Either way its stream is
// then the one given, on the file open here (ours). openError is the system's reason when the
// open by the path fails.
MdbHandle *openLibmdb(const QString &path, QByteArray page0, std::FILE *stream,
                      const std::optional<platform::FileInfo> &ours, int &openError)
{
    QuietStderr quiet;
    errno = 0;
    MdbHandle *mdb = mdb_open_buffer(page0.data(), std::size_t(page0.size()), MDB_NOFLAGS);
    if (!mdb) {
        // libmdb built without a memory stream (as for Windows): it opens the path, which must
        // name the very file open here.
        errno = 0;
        mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
        openError = errno;
        const std::optional<platform::FileInfo> libmdbs = mdb ? platform::fileInfo(mdb->f->stream) : std::nullopt;
        if (mdb && (!ours || !libmdbs || !ours->sameFile(*libmdbs))) {
            mdb_close(mdb);
            throw messages::unreadable(path, QStringLiteral("файл заменили во время открытия"));
        }
    }
    if (mdb) {
        std::fclose(mdb->f->stream);
        mdb->f->stream = stream;
    }
    return mdb;
}

} // namespace

JetFile::JetFile(const QString &path, platform::ReadOnlyFile file, const QByteArray &page0, const Header &header,
                 std::shared_ptr<const PageCipher> cipher)
    : m_path(path)
    , m_header(header)
    , m_cipher(std::move(cipher))
    , m_file(std::move(file))
{
    // The program takes no settings from the environment, and libmdb must not either: these
    // change how it finds files and decodes text, and an empty MDBPATH entry makes a failed
    // lookup loop forever.
    for (const char *name : {"MDBPATH", "MDBICONV", "MDB_JET3_CHARSET", "MDBOPTS"})
        qunsetenv(name);

    // libmdb reads the file through a stream of its own on this open file, sharing it as this
    // one does: it keeps no one from changing, renaming or deleting the file.
    std::FILE *stream = nullptr;
    if (m_cipher)
        stream = platform::readingStream(
            [this](void *buffer, std::int64_t size, std::int64_t offset) {
                // The reason of a failed read is kept here, as noteReadErrors keeps it for a plain file.
                const std::int64_t read = readDecrypted(buffer, size, offset);
                if (read < 0)
                    m_libmdbReadError = errno;
                return read;
            },
            [this]() -> std::optional<std::int64_t> {
                const std::optional<platform::FileInfo> info = m_file.info();
                return info ? std::optional<std::int64_t>(info->size) : std::nullopt;
            });
    else
        stream = m_file.stream();
    if (!stream)
        throw messages::unreadable(path, QString::fromLocal8Bit(std::strerror(errno)));
    m_mdb = std::make_unique<MdbLink>();
    int openError = 0;
    try {
        m_mdb->handle = openLibmdb(path, page0, stream, m_file.info(), openError);
    } catch (...) {
        platform::closeStream(stream);
        throw;
    }
    MdbHandle *mdb = m_mdb->handle;
    // The header was read already: what fails here is mostly libmdb's own read of it.
    if (!mdb) {
        platform::closeStream(stream);
        throw messages::unreadable(path, openError != 0
                                             ? QStringLiteral("библиотека mdbtools не смогла открыть файл (%1)")
                                                   .arg(QString::fromLocal8Bit(std::strerror(openError)))
                                             : QStringLiteral("библиотека mdbtools не смогла открыть файл"));
    }

    // libmdb read the same page 0; it must have come to the same version.
    if (int(mdb->f->jet_version) != header.version || mdb->fmt->pg_size != header.pageSize)
        throw messages::damaged(path, QStringLiteral("заголовок файла противоречив"));
    // Its stream gives the pages decrypted: libmdb must not unscramble them with the key once more.
    if (m_cipher)
        mdb->f->db_key = 0;
    // libmdb prints its complaint about a failed read before it returns, and errno goes with it:
    // the stream keeps the reason of its last failed read.
    platform::noteReadErrors(mdb->f->stream, &m_libmdbReadError);
    guarded(path, [this] { beginRead(); });
    endRead();
}

JetFile::~JetFile() = default;

MdbLink &JetFile::mdb()
{
    m_mdb->handle->cur_pg = 0;
    // libmdb fails every read once its stream has an error: one failed read would stop every
    // later lookup. Each use starts with the stream's state cleared.
    platform::clearStreamError(m_mdb->handle->f->stream);
    m_libmdbReadError = 0;
    return *m_mdb;
}

void JetFile::throwIfLibmdbReadFailed(int error) const
{
    if (platform::streamFailed(m_mdb->handle->f->stream))
        throw messages::unreadable(m_path, QStringLiteral("ошибка чтения (%1)")
                                               .arg(QString::fromLocal8Bit(
                                                   std::strerror(m_libmdbReadError != 0 ? m_libmdbReadError : error))));
}

void JetFile::beginRead()
{
    m_cache.fill(nullptr);
    const std::optional<platform::FileInfo> info = m_file.info();
    if (!info)
        throw messages::unreadable(m_path, QStringLiteral("не удаётся узнать размер файла"));
    // Access writes whole pages only; a partial last page means the file was cut short.
    if (info->size % m_header.pageSize != 0)
        corrupt(QStringLiteral("длина файла (%1 байт) не кратна размеру страницы (%2) — файл обрезан")
                    .arg(qint64(info->size))
                    .arg(m_header.pageSize));
    m_pageCount = std::uint32_t(std::min<std::int64_t>(info->size / m_header.pageSize, 0xFFFFFF));
}

void JetFile::endRead()
{
    m_cache.fill(nullptr);
}

bool JetFile::replaced() const
{
    const std::optional<platform::FileInfo> now = platform::fileInfo(m_path);
    const std::optional<platform::FileInfo> open = m_file.info();
    return !now || !open || !now->sameFile(*open);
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
    const std::int64_t at = std::int64_t(number) * m_header.pageSize;
    std::size_t got = 0;
    while (got < page->bytes.size()) {
        const std::int64_t n =
            m_file.readAt(page->bytes.data() + got, std::int64_t(page->bytes.size() - got), at + std::int64_t(got));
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
    // the page number; a password encrypts them.
    if (number != 0 && m_cipher) {
        m_cipher->decrypt(number, page->bytes.data(), m_header.pageSize);
    } else if (number != 0 && m_header.dbKey != 0) {
        const std::uint32_t key = m_header.dbKey ^ number;
        const unsigned char k[4] = {std::uint8_t(key), std::uint8_t(key >> 8), std::uint8_t(key >> 16),
                                    std::uint8_t(key >> 24)};
        rc4(k, 4, page->bytes.data(), m_header.pageSize);
    }
    m_cache[m_nextSlot] = page;
    m_nextSlot = (m_nextSlot + 1) % m_cache.size();
    return page;
}

std::int64_t JetFile::readDecrypted(void *buffer, std::int64_t size, std::int64_t offset) const
{
    const int pageSize = m_header.pageSize;
    std::vector<unsigned char> page(std::size_t(pageSize), 0);
    auto *to = static_cast<unsigned char *>(buffer);
    std::int64_t done = 0;
    while (done < size) {
        const std::int64_t at = offset + done;
        const auto number = std::uint32_t(at / pageSize);
        const std::int64_t start = std::int64_t(number) * pageSize;
        std::int64_t got = 0;
        while (got < pageSize) {
            const std::int64_t n = m_file.readAt(page.data() + got, pageSize - got, start + got);
            if (n < 0)
                return done > 0 ? done : -1;
            if (n == 0)
                break;
            got += n;
        }
        // A page cut short is handed on as it lies; libmdb and the checks here find it short.
        if (got == pageSize && number != 0)
            m_cipher->decrypt(number, page.data(), pageSize);
        const std::int64_t from = at - start;
        if (got <= from)
            break;
        const std::int64_t n = std::min(got - from, size - done);
        std::memcpy(to + done, page.data() + from, std::size_t(n));
        done += n;
    }
    return done;
}

} // namespace db::jet
