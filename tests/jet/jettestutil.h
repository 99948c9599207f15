#pragma once

// Helpers for the Jet driver's tests: reading a table whole through the driver, catching
// the driver's errors, patching bytes of a Jet 4 file to break it in one known way, and
// asking mdbtools' own mdb-json what a file holds.

#include "db/store.h"
#include "jetwriter.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <functional>
#include <optional>

namespace jettest {

using Pair = QPair<jetwriter::Cell, jetwriter::Cell>;
using Pairs = QList<Pair>;

inline const QStringList GlossaryColumns{QStringLiteral("slovo"), QStringLiteral("opredelenie")};

// The first two values of each row.
Pairs pairsOf(const QList<db::Row> &rows);
QString repeated(const QString &unit, int times);

// Each call a new file in the folder.
QString writeFile(QTemporaryDir &dir, const QList<jetwriter::Table> &tables, const jetwriter::Options &options = {});
QString writeGlossary(QTemporaryDir &dir, const Pairs &rows,
                      jetwriter::MemoStorage storage = jetwriter::MemoStorage::Auto, bool compress = false);

// Whether a message names the file as the user sees it.
bool namesFile(const QString &message, const QString &path);

// A file of the shared test data folder; empty when that folder is not here.
QString sharedFile(const QString &relative);
// Why a case that needs that folder skips.
inline const char *const NoSharedData = "the shared test data folder (Access-made and damaged files) is not here";

struct TableRead
{
    QList<db::ColumnInfo> columns;
    QList<int> read; // the text and memo columns, in table order
    QList<db::Row> rows;
};

// Every row a scan of the columns yields.
QList<db::Row> scanAll(db::StoreTable &table, const QList<int> &columns = {0, 1});

// Opens the file, the table, and scans every text and memo column.
TableRead readTable(const QString &path, const QString &table);

// The rows of named columns, as pairs of values, for the glossary-shaped tables.
QList<db::Row> readColumns(const QString &path, const QString &table, const QStringList &columns);

// The message of the EStoreError f throws; std::nullopt when it throws none. Any other
// exception fails the test that called it.
std::optional<QString> storeError(const std::function<void()> &f);

// Bytes of a whole file, and writing them back.
QByteArray load(const QString &path);
void save(const QString &path, const QByteArray &bytes);

std::uint16_t get16(const QByteArray &bytes, qsizetype at);
std::uint32_t get32(const QByteArray &bytes, qsizetype at);
void put16(QByteArray &bytes, qsizetype at, std::uint16_t value);
void put32(QByteArray &bytes, qsizetype at, std::uint32_t value);

// Jet 4 page layout the patches rely on.
inline constexpr int PageSize = 4096;
inline qsizetype pageStart(std::uint32_t page)
{
    return qsizetype(page) * PageSize;
}
// The slot (offset and flags) of a row on a data page.
inline qsizetype slotAt(std::uint32_t page, int row)
{
    return pageStart(page) + 14 + 2 * row;
}
inline std::uint32_t pageOf(db::RowKey key)
{
    return std::uint32_t(key >> 8);
}
inline int rowOf(db::RowKey key)
{
    return int(key & 0xFF);
}
// Where a data page's table keeps its row count: the owner's definition page, offset 16.
qsizetype rowCountAt(const QByteArray &file, std::uint32_t dataPage);

// Sets the database key of a Jet 4 or ACE file (inside page 0's masked block). A Jet 4 file
// then counts as scrambled, an ACE file as encrypted with a password.
void setDatabaseKey(QByteArray &file, std::uint32_t key);
// Sets the code page page 0 records (what Jet 3 text and passwords are written in).
void setCodePage(QByteArray &file, std::uint16_t codePage);
// Sets the database password field of page 0 (Jet 3, Jet 4 or ACE) to `plain` followed by zeros:
// the bytes as Jet reads them once unmasked, 20 in Jet 3 and 40 from Jet 4 on. From Jet 4 on they
// are masked with the creation date first, as Access masks them, unless dateMasked is false.
void setPasswordField(QByteArray &file, const QByteArray &plain, bool dateMasked = true);
// The password field as it is once only the header's RC4 is taken off.
QByteArray passwordFieldUnderDateMask(const QByteArray &file);
// Scrambles every page after the first with RC4, as Jet 4 does for a non-zero database key.
void scramblePages(QByteArray &file, std::uint32_t key);

// One row of a memo page: where it lies and the chain pointer it starts with.
struct MemoLink
{
    std::uint32_t page = 0;
    int row = 0;
    qsizetype start = 0; // in the file
    std::uint32_t next = 0;
    std::uint32_t pointer() const { return (page << 8) | std::uint32_t(row); }
};
QList<MemoLink> memoLinks(const QByteArray &file);

// The outside readers, mdb-json and mdb-reader. Neither runs under Wine: in the Windows build
// what they print for the files of the shared test data is stored on the build host before the
// suite runs (VEDARY_HOST_READINGS) and read from there, so only those files can be asked of.

// Why mdb-json cannot be used, or nothing when it can.
std::optional<QString> mdbJsonMissing();
// What mdb-json prints for the table: one object per row, in the file's row order. It
// leaves out NULL and empty values alike. Run with an environment of PATH only.
QList<QJsonObject> mdbJson(const QString &path, const QString &table);
// Why mdb-reader cannot be used, or nothing; what it reads from the file (readers::mdbReader).
std::optional<QString> mdbReaderMissing();
QJsonObject mdbReader(const QString &path);

// A text the way mdbtools prints it: it converts UCS-2, so each half of a surrogate pair
// becomes '?'.
QString asMdbtoolsPrints(const QString &text);

} // namespace jettest
