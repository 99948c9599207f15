// The read-ahead VFS over a VFS that fails the reads a test tells it to: a failed block read
// costs the reading nothing, and a page that cannot be read still fails as it would without it.

#include "db/sqlite/readaheadvfs.h"

#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <cstddef>
#include <cstring>

namespace {

// What the faulty VFS does to the reads of its files, and what it saw.
struct Faults
{
    int blockFailures = 0; // how many block reads fail from now on
    int blockResult = SQLITE_OK;
    sqlite3_int64 badPage = -1; // where a read of a page fails, -1 for nowhere
    int blockReads = 0;         // the block reads asked for
};
Faults faults;

// The default VFS with the files' reads passed through failRead(); the real methods of each file
// are kept after its own memory.
sqlite3_vfs *defaultVfs = nullptr;
sqlite3_vfs faultyVfs = {};
sqlite3_io_methods faultyMethods = {};

const sqlite3_io_methods *&realMethods(sqlite3_file *file)
{
    auto *after = reinterpret_cast<unsigned char *>(file) + defaultVfs->szOsFile;
    return *reinterpret_cast<const sqlite3_io_methods **>(after);
}

int failRead(sqlite3_file *file, void *out, int bytes, sqlite3_int64 at)
{
    if (bytes == db::sqlite::ReadAheadBlockBytes) {
        ++faults.blockReads;
        if (faults.blockFailures > 0) {
            --faults.blockFailures;
            // As the unix VFS fails a short read: what is past the end zero-filled.
            if (faults.blockResult == SQLITE_IOERR_SHORT_READ)
                std::memset(out, 0, size_t(bytes));
            return faults.blockResult;
        }
    }
    if (faults.badPage >= 0 && at <= faults.badPage && faults.badPage < at + bytes)
        return SQLITE_IOERR_READ;
    return realMethods(file)->xRead(file, out, bytes, at);
}

int openFaulty(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
{
    const int rc = defaultVfs->xOpen(defaultVfs, name, file, flags, outFlags);
    if (rc != SQLITE_OK || !file->pMethods)
        return rc;
    realMethods(file) = file->pMethods;
    if (faultyMethods.iVersion == 0) {
        faultyMethods = *file->pMethods;
        faultyMethods.xRead = &failRead;
    }
    // The files with the usual methods of the VFS, those of the first file opened, are read
    // through the fault.
    if (file->pMethods->xClose == faultyMethods.xClose)
        file->pMethods = &faultyMethods;
    return SQLITE_OK;
}

void registerVfses()
{
    static const bool done = [] {
        defaultVfs = sqlite3_vfs_find(nullptr);
        faultyVfs = *defaultVfs;
        faultyVfs.zName = "faulty";
        faultyVfs.pNext = nullptr;
        faultyVfs.szOsFile = defaultVfs->szOsFile + int(sizeof(void *));
        faultyVfs.xOpen = &openFaulty;
        return sqlite3_vfs_register(&faultyVfs, 0) == SQLITE_OK
               && db::sqlite::registerReadAheadVfs("readahead-faulty", &faultyVfs) == SQLITE_OK;
    }();
    QVERIFY(done);
}

} // namespace

class TestReadAheadVfs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void failedBlockRead_data();
    void failedBlockRead();

private:
    QTemporaryDir m_folder;
    QByteArray m_path;
    sqlite3_int64 m_pageSize = 0;
};

void TestReadAheadVfs::initTestCase()
{
    registerVfses();
    QVERIFY(m_folder.isValid());
    m_path = QFile::encodeName(m_folder.filePath(QStringLiteral("rows.sqlite")));
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(m_path.constData(), &db), SQLITE_OK);
    // Rows filled in order lie in the file in the order a scan reads them: the reads go on one
    // after another and are read ahead, many blocks' worth.
    const int rc = sqlite3_exec(db,
                                "CREATE TABLE t (v TEXT);"
                                "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9999)"
                                " INSERT INTO t SELECT 'строка ' || i || hex(zeroblob(40)) FROM n;",
                                nullptr, nullptr, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &stmt, nullptr);
    sqlite3_step(stmt);
    m_pageSize = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    QCOMPARE(rc, SQLITE_OK);
}

void TestReadAheadVfs::failedBlockRead_data()
{
    QTest::addColumn<int>("blockResult");
    QTest::addColumn<int>("blockFailures");
    QTest::addColumn<bool>("pageBad"); // the page the block read was for cannot be read either
    QTest::addColumn<bool>("readsAheadAfter");
    QTest::addColumn<int>("result");

    QTest::newRow("the disk fails a block: read page by page from then on")
        << int(SQLITE_IOERR_READ) << 1 << false << false << int(SQLITE_DONE);
    QTest::newRow("every block fails") << int(SQLITE_IOERR_READ) << 1000 << false << false << int(SQLITE_DONE);
    QTest::newRow("a block past the end: that page read alone, then ahead again")
        << int(SQLITE_IOERR_SHORT_READ) << 1 << false << true << int(SQLITE_DONE);
    QTest::newRow("the page itself unreadable: its read fails as without reading ahead")
        << int(SQLITE_IOERR_READ) << 1 << true << false << int(SQLITE_IOERR_READ);
}

void TestReadAheadVfs::failedBlockRead()
{
    QFETCH(int, blockResult);
    QFETCH(int, blockFailures);
    QFETCH(bool, pageBad);
    QFETCH(bool, readsAheadAfter);
    QFETCH(int, result);

    faults = Faults();
    // The third page is read after the first two: the first read that goes on, read as a block.
    if (pageBad)
        faults.badPage = 2 * m_pageSize;
    faults.blockResult = blockResult;
    faults.blockFailures = blockFailures;

    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open_v2(m_path.constData(), &db, SQLITE_OPEN_READONLY, "readahead-faulty"), SQLITE_OK);
    sqlite3_extended_result_codes(db, 1);
    sqlite3_stmt *stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT v FROM t ORDER BY rowid", -1, &stmt, nullptr);
    int rows = 0;
    bool inOrder = true;
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        if ((rc = sqlite3_step(stmt)) != SQLITE_ROW)
            break;
        const QString v = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        inOrder = inOrder && v.startsWith(QStringLiteral("строка %1").arg(rows) + QLatin1Char('0'));
        ++rows;
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);

    QCOMPARE(rc, result);
    QVERIFY(faults.blockReads >= 1);
    if (result == SQLITE_DONE) {
        QCOMPARE(rows, 10000);
        QVERIFY(inOrder);
    }
    // After a failure of the disk no block is asked for again; after a short read, blocks are.
    QCOMPARE(faults.blockReads > 1, readsAheadAfter);
}

QTEST_GUILESS_MAIN(TestReadAheadVfs)
#include "tst_readaheadvfs.moc"
