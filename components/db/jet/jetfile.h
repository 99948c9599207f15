#pragma once

// One Access file opened read-only, once, handed out a page at a time. libmdb parses table
// definitions, reading through a stream of its own on the same open file; every other page is
// read here at its offset. Every page number is checked against the file's length, so a pointer
// out of the file is a fault to report, never a zero-filled page.
//
// Nothing read is kept from one read to the next: each read (opening a table, an
// enumeration, a lookup) begins by taking the file's length anew and ends by dropping the
// pages it kept, so another program's changes made before it began are all seen.

#include "db/jet/jetcrypt.h"
#include "db/jet/jetformat.h"
#include "db/storemessages.h"
#include "platform/platform.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace db::jet {

// Runs f, turning a fault found in the file's bytes into the user's message about the file.
template <class F> auto guarded(const QString &path, F &&f) -> decltype(f())
{
    try {
        return f();
    } catch (const Corrupt &fault) {
        throw messages::damaged(path, fault.what);
    }
}

// The libmdb handle; jetmdb.h defines it, so that <mdbtools.h> (and glib) stay inside the
// few files that call libmdb.
struct MdbLink;

struct Page
{
    std::uint32_t number = 0;
    std::vector<unsigned char> bytes;

    const unsigned char *data() const { return bytes.data(); }
    int size() const { return int(bytes.size()); }
    int type() const { return bytes[0]; }
};
using PagePtr = std::shared_ptr<const Page>;

// Page types, the first byte of every page.
inline constexpr int DataPage = 0x01;
inline constexpr int TableDefinitionPage = 0x02;
inline constexpr int UsageBitmapPage = 0x05;

// Keeps libmdb's diagnostics off the user's terminal while it runs. Used only around the few
// calls that may print (opening, reading a table definition).
using QuietStderr = platform::QuietStderr;

class JetFile
{
public:
    // Takes the file open at path, whose page 0 has already been read (page0) and found to say
    // header, and readies libmdb on it. An encrypted file's pages are decrypted with cipher as they
    // are read, libmdb's too, through a stream that decrypts (nothing decrypted is written
    // anywhere). Throws EStoreError.
    JetFile(const QString &path, platform::ReadOnlyFile file, const QByteArray &page0, const Header &header,
            std::shared_ptr<const PageCipher> cipher = nullptr);
    ~JetFile();
    JetFile(const JetFile &) = delete;
    JetFile &operator=(const JetFile &) = delete;

    const QString &path() const { return m_path; }
    const Header &header() const { return m_header; }
    bool jet3() const { return m_header.version == int(Version::Jet3); }
    int pageSize() const { return m_header.pageSize; }
    // Whole pages in the file when the current read began; a partial last page is not one.
    std::uint32_t pageCount() const { return m_pageCount; }
    // libmdb's handle, ready to read a table definition as the file is now: libmdb keeps the
    // last page it read, and that copy is dropped here. (Its stdio stream holds nothing
    // stale: libmdb seeks to the end before every page, which empties the stream's buffer.)
    MdbLink &mdb();
    // After libmdb failed: a read that failed under it is a read error (the system's reason is
    // `error`, errno as libmdb left it), not damage, and is raised as one.
    void throwIfLibmdbReadFailed(int error) const;

    // Data page layout: where the row count sits; the row offsets follow it.
    int rowCountOffset() const { return jet3() ? 8 : 12; }

    // Begins a read: takes the file's length anew and drops the pages kept so far. Throws
    // Corrupt when the length is not a whole number of pages, EStoreError when it cannot
    // be taken.
    void beginRead();
    // Ends a read: drops the pages kept for it.
    void endRead();
    // Whether the path no longer names the file open here: another program replaced it (a
    // rename over it, as a save to a new file does) or removed it.
    bool replaced() const;

    // The page, unscrambled for a file with a database key, decrypted for an encrypted one.
    // Throws Corrupt when it lies outside the file or cannot be read whole.
    PagePtr page(std::uint32_t number);

private:
    // Bytes of the file as its pages read decrypted, for libmdb's stream: the count, 0 at the
    // end, -1 with errno set.
    std::int64_t readDecrypted(void *buffer, std::int64_t size, std::int64_t offset) const;

    QString m_path;
    Header m_header;
    std::shared_ptr<const PageCipher> m_cipher;
    std::unique_ptr<MdbLink> m_mdb;
    int m_libmdbReadError = 0; // the system's reason of the last failed read of libmdb's stream
    platform::ReadOnlyFile m_file;
    std::uint32_t m_pageCount = 0;

    // A few pages read during the current read: a scan reads a data page and the memo
    // pages its rows point to, and consecutive rows mostly point to the same few.
    std::array<PagePtr, 8> m_cache;
    std::size_t m_nextSlot = 0;
};

// One read of the file, from beginRead to endRead.
class ReadScope
{
public:
    explicit ReadScope(JetFile &file)
        : m_file(&file)
    {
        file.beginRead();
    }
    ~ReadScope() { m_file->endRead(); }
    ReadScope(const ReadScope &) = delete;
    ReadScope &operator=(const ReadScope &) = delete;

private:
    JetFile *m_file;
};

} // namespace db::jet
