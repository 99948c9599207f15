#pragma once

// One Access file opened read-only through libmdb, handed out a page at a time. Every page
// number is checked against the file's length before libmdb reads it, so a pointer out of
// the file is a fault of ours to report, never a zero-filled page of libmdb's.

#include "db/jet/jetformat.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace db::jet {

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

// Keeps libmdb's diagnostics off the user's terminal while it runs: stderr goes to
// /dev/null and comes back when this goes out of scope. Used only around the few calls
// that may print (opening, reading a table definition); if the redirection cannot be
// set up, messages simply stay visible.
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

class JetFile
{
public:
    // Opens the file whose page 0 has already been read into header. Throws EStoreError.
    JetFile(const QString &path, const Header &header);
    ~JetFile();
    JetFile(const JetFile &) = delete;
    JetFile &operator=(const JetFile &) = delete;

    const QString &path() const { return m_path; }
    const Header &header() const { return m_header; }
    bool jet3() const { return m_header.version == int(Version::Jet3); }
    int pageSize() const { return m_header.pageSize; }
    // Whole pages in the file; a partial last page is not one of them.
    std::uint32_t pageCount() const { return m_pageCount; }
    MdbLink &mdb() const { return *m_mdb; }

    // Data page layout: where the row count sits; the row offsets follow it.
    int rowCountOffset() const { return jet3() ? 8 : 12; }

    // The page, read and unscrambled by libmdb. Throws Corrupt when it lies outside the file.
    PagePtr page(std::uint32_t number);

private:
    QString m_path;
    Header m_header;
    std::unique_ptr<MdbLink> m_mdb;
    std::uint32_t m_pageCount = 0;

    // A few recently read pages: a scan reads a data page and the memo pages its rows point
    // to, and consecutive rows mostly point to the same few.
    std::array<PagePtr, 8> m_cache;
    std::size_t m_nextSlot = 0;
};

} // namespace db::jet
