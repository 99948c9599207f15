// Reads that fail from below (an I/O error on a disk or a share): one failed read is told as a read
// error with the system's reason, never as damage, and the next read after it goes on as if
// nothing had happened. Once with each store.

#include "db/ado.h"
#include "db/jet/jetstore.h"
#include "db/sqlite/check.h"
#include "readfaults.h"
#include "startup.h"
#include "testkit.h"
#include "unit1.h"
#include "widgets/tdbmemo.h"
#include "widgets/tlistbox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>

using fixture::Store;

Q_DECLARE_METATYPE(fixture::Store)

namespace {

QList<fixture::Entry> someRows(int count)
{
    QList<fixture::Entry> rows;
    for (int i = 0; i < count; ++i)
        rows.append({QStringLiteral("термин %1").arg(i, 5, 10, QLatin1Char('0')),
                     QStringLiteral("определение %1 ").arg(i).repeated(1 + i % 7)});
    return rows;
}

bool isReadError(const QString &text)
{
    return text.contains(QStringLiteral("не удаётся прочитать")) && !text.contains(QStringLiteral("повреждён"));
}

} // namespace

class TestReadFaults : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { readfaults::stop(); }
    void aFailedLookupReadDoesNotStick_data();
    void aFailedLookupReadDoesNotStick();
    void aFailedReadAtStartUpIsAReadError_data();
    void aFailedReadAtStartUpIsAReadError();
    void theStructuralCheckGivesNoVerdictOnAFailedRead_data();
    void theStructuralCheckGivesNoVerdictOnAFailedRead();
    void aFailedReadInALargeAccessTableEndsItsRows();
};

void TestReadFaults::aFailedLookupReadDoesNotStick_data()
{
    QTest::addColumn<Store>("store");
    QTest::addColumn<int>("failing"); // consecutive reads that fail
    QTest::addColumn<bool>("stdio");  // only reads through a stdio stream, as libmdb reads
    QTest::newRow("access, the page reader") << Store::Jet << 1 << false;
    QTest::newRow("access, libmdb") << Store::Jet << 1 << true;
    QTest::newRow("sqlite") << Store::Sqlite << 2 << false; // one more: a failed read ahead is read again alone
}

// The click whose read fails shows the read error; the next clicks show their definitions.
void TestReadFaults::aFailedLookupReadDoesNotStick()
{
    QFETCH(Store, store);
    QFETCH(int, failing);
    QFETCH(bool, stdio);
    const QList<fixture::Entry> rows = someRows(300);
    testkit::WorkingFolder folder;
    folder.writeGlos(store, rows);
    testkit::BoxCloser boxes;
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    TListBox *list = form.ListBox1;
    const auto click = [&](int row) {
        list->scrollTo(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(row, 0)).center());
    };
    click(1);
    QCOMPARE(form.DBMemo1->Text(), *rows[1].definition);
    // The SQLite structural check reads the file on a thread of its own once the window's event
    // loop runs, at the lowest priority: on a busy machine it could still be reading, and meet
    // the failures meant for the lookup.
    form.ADOConnection1->WaitForChecks();

    readfaults::watch(folder.path("glos"));
    readfaults::failReads(0, failing, stdio);
    click(200);
    QCOMPARE(readfaults::failures(), failing);
    QCOMPARE(boxes.seen().size(), 1);
    QVERIFY2(isReadError(boxes.seen().front().text) && boxes.seen().front().text.contains("Input/output error"),
             qPrintable(boxes.seen().front().text));
    for (const int row : {3, 200, 150}) {
        click(row);
        QCOMPARE(form.DBMemo1->Text(), *rows[row].definition);
    }
    QCOMPARE(boxes.seen().size(), 1);
}

void TestReadFaults::aFailedReadAtStartUpIsAReadError_data()
{
    QTest::addColumn<Store>("store");
    QTest::addColumn<int>("skip"); // reads of the glossary let through before the one that fails
    for (const auto &[store, name] : {std::pair(Store::Sqlite, "sqlite"), std::pair(Store::Jet, "access")})
        for (const int skip : {0, 1, 2, 3, 5, 8, 13, 21})
            QTest::addRow("%s, read %d", name, skip + 1) << store << skip;
}

// Whichever read fails while the program starts, it says it could not read the file, and never
// that the file is damaged.
void TestReadFaults::aFailedReadAtStartUpIsAReadError()
{
    QFETCH(Store, store);
    QFETCH(int, skip);
    testkit::WorkingFolder folder;
    folder.writeGlos(store, someRows(3000));
    testkit::BoxCloser boxes;
    readfaults::watch(folder.path("glos"));
    readfaults::failReads(skip, 2);
    // The window, if it comes up, is closed once the structural check beside the fill has had
    // time to show its verdict.
    QElapsedTimer shown;
    QTimer closer;
    connect(&closer, &QTimer::timeout, [&] {
        if (!Form1 || !Form1->isVisible() || QApplication::activeModalWidget())
            return;
        if (!shown.isValid())
            shown.start();
        else if (shown.hasExpired(300))
            Form1->close();
    });
    closer.start(10);
    char name[] = "vedary";
    char *argv[] = {name, nullptr};
    VedaryMain(1, argv);
    closer.stop();
    if (readfaults::failures() == 0)
        QSKIP("the start-up reads the file fewer times");
    for (const testkit::BoxSeen &box : boxes.seen())
        QVERIFY2(isReadError(box.text), qPrintable(box.text));
}

// The check that reads every page of an SQLite table beside the fill: a page it cannot read
// proves nothing about the file.
void TestReadFaults::theStructuralCheckGivesNoVerdictOnAFailedRead_data()
{
    QTest::addColumn<QList<fixture::Entry>>("rows");
    QTest::addColumn<QList<int>>("skips"); // reads let through before two fail
    QTest::newRow("the tree's pages") << someRows(5000) << QList<int>{2, 5, 20};
    // Definitions longer than a page: most of the check's reads are of their overflow pages,
    // whose failure the check words differently.
    QList<fixture::Entry> longRows;
    for (int i = 0; i < 200; ++i)
        longRows.append({QStringLiteral("термин %1").arg(i), QStringLiteral("определение %1 ").arg(i).repeated(400)});
    QTest::newRow("overflow pages") << longRows << QList<int>{3, 4, 6, 9, 14, 25, 40, 70};
}

void TestReadFaults::theStructuralCheckGivesNoVerdictOnAFailedRead()
{
    QFETCH(QList<fixture::Entry>, rows);
    QFETCH(QList<int>, skips);
    testkit::WorkingFolder folder;
    folder.writeGlos(Store::Sqlite, rows);
    const QString glos = folder.path("glos");
    readfaults::watch(glos);
    for (const int skip : skips) {
        readfaults::failReads(skip, 2);
        db::SqliteCheck check(glos, QStringLiteral("glossary"), {});
        const std::optional<EStoreError> finding = check.wait();
        QVERIFY(readfaults::failures() > 0);
        QVERIFY2(!finding,
                 qPrintable(QStringLiteral("after %1 reads: ").arg(skip) + (finding ? finding->message() : QString())));
    }
}

VEDARY_TEST_MAIN(TestReadFaults)
// A page of a large Access table that cannot be read ends its rows where it lies, after every row
// before it, as a read error with the system's reason, never as damage.
void TestReadFaults::aFailedReadInALargeAccessTableEndsItsRows()
{
    testkit::WorkingFolder folder;
    folder.writeGlos(Store::Jet, someRows(100'000));
    const QString path = folder.path("glos");
    const auto store = db::openJetStore(path);
    const auto table = store->openTable(QStringLiteral("glossary"));
    QList<db::RowKey> whole;
    {
        const auto cursor = table->scan({0});
        db::Row row;
        while (cursor->next(row))
            whole.append(row.key);
    }
    readfaults::watch(path);
    readfaults::failReads(400);
    QList<db::RowKey> read;
    QString message;
    try {
        const auto cursor = table->scan({0});
        db::Row row;
        while (cursor->next(row))
            read.append(row.key);
        QFAIL("every row was read");
    } catch (const EStoreError &error) {
        message = error.message();
        QCOMPARE(readfaults::failures(), 1);
        QCOMPARE(error.fault(), StoreFault::Unreadable);
        QVERIFY2(isReadError(error.message()) && error.message().contains(QString::fromLocal8Bit(std::strerror(EIO))),
                 qPrintable(error.message()));
    }
    // The rows are those of every page before the one that could not be read, which the message
    // names.
    const QRegularExpressionMatch named = QRegularExpression(QStringLiteral("страницы (\\d+)")).match(message);
    QVERIFY2(named.hasMatch(), qPrintable(message));
    const db::RowKey failedPage = named.captured(1).toLongLong();
    const auto before =
        std::count_if(whole.begin(), whole.end(), [&](db::RowKey key) { return key >> 8 < failedPage; });
    QVERIFY(before > 0 && before < whole.size());
    QCOMPARE(read, whole.mid(0, before));
}

#include "tst_readfaults.moc"
