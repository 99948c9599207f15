// The whole program run in-process: the fatal start-up box and its exit status, a normal run
// ended by the close button or the window manager, and errors in handlers shown in the error box.

#include "startup.h"
#include "tapplication.h"
#include "testkit.h"
#include "unit1.h"
#include "widgets/tlistbox.h"
#include "widgets/tsspeedbutton.h"

#include <QTest>

#include <sqlite3.h>

using fixture::Store;

namespace {

// Runs the entry; `during` runs once the main window is up, inside the message loop.
int runProgram(const std::function<void()> &during = {})
{
    if (during)
        QTimer::singleShot(0, [during] {
            QTRY_VERIFY_WITH_TIMEOUT(Form1 && Form1->isVisible(), 5000);
            during();
        });
    char name[] = "vedary";
    char *argv[] = {name, nullptr};
    return VedaryMain(1, argv);
}

QString programFile()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void fatalStartupBox_data();
    void fatalStartupBox();
    void fatalTextFollowsItsPattern_data();
    void fatalTextFollowsItsPattern();
    void closeButtonEndsWithZero();
    void windowManagerCloseEndsWithZero();
    void handlerErrorsAreShownAndTheProgramGoesOn_data();
    void handlerErrorsAreShownAndTheProgramGoesOn();
    void aFailedFillShowsTheTermsReadSoFar();
};

void TestStartup::fatalStartupBox_data()
{
    QTest::addColumn<QString>("schema"); // empty: no file at all
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("no glos") << QString() << "EStoreError"
                             << "Файл глоссария «%1» не найден.";
    QTest::newRow("no glossary table") << "CREATE TABLE t (x)"
                                       << "EStoreError"
                                       << "В файле глоссария «%1» нет таблицы «glossary».";
    QTest::newRow("a field missing") << "CREATE TABLE glossary (slovo TEXT)"
                                     << "EDatabaseError"
                                     << "ADOTable1: Field 'opredelenie' not found.";
}

void TestStartup::fatalStartupBox()
{
    QFETCH(QString, schema);
    QFETCH(QString, kind);
    QFETCH(QString, message);
    testkit::WorkingFolder folder;
    if (!schema.isEmpty())
        fixture::writeSqlite(folder.path("glos"), schema);
    testkit::BoxCloser boxes;
    bool windowShown = false;
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] { windowShown = windowShown || (Form1 && Form1->isVisible()); });
    watch.start(5);

    QCOMPARE(runProgram(), 1);
    QVERIFY(!windowShown);
    QVERIFY(!Form1);
    QCOMPARE(boxes.seen().size(), 1);
    const testkit::BoxSeen box = boxes.seen().first();
    QCOMPARE(box.caption, QStringLiteral("Application Error"));
    QVERIFY(box.hasIcon);
    QCOMPARE(box.buttons, QStringList({"OK"}));
    const QString head = QStringLiteral("Exception %1 in module %2 at ").arg(kind, programFile());
    QVERIFY2(box.text.startsWith(head), qPrintable(box.text));
    QCOMPARE(box.text.section('\n', 1), message.arg(QDir::toNativeSeparators(folder.path("glos"))));
}

void TestStartup::fatalTextFollowsItsPattern_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("ending");
    QTest::newRow("a full stop added") << "Нет файла"
                                       << "Нет файла.\r\n";
    QTest::newRow("none when there is one") << "Нет файла."
                                            << "Нет файла.\r\n";
    QTest::newRow("none for an empty message") << ""
                                               << ".\r\n\r\n";
}

void TestStartup::fatalTextFollowsItsPattern()
{
    QFETCH(QString, message);
    QFETCH(QString, ending);
    const QString text = fatalStartupText("EStoreError", message);
    QVERIFY2(text.endsWith(ending), qPrintable(text));
    const QRegularExpression pattern(QStringLiteral("^Exception EStoreError in module %1 at ([0-9A-F]{8})\\.\r\n")
                                         .arg(QRegularExpression::escape(programFile())));
    const QRegularExpressionMatch match = pattern.match(text);
    QVERIFY2(match.hasMatch(), qPrintable(text));
    // The same kind of error always gives the same address.
    QCOMPARE(pattern.match(fatalStartupText("EStoreError", "другое")).captured(1), match.captured(1));
}

void TestStartup::closeButtonEndsWithZero()
{
    testkit::WorkingFolder folder;
    folder.writeGlos(Store::Sqlite, {{"кот", "зверь"}});
    const int status = runProgram([] {
        QCOMPARE(Form1->ListBox1->items().Count(), 1);
        QTest::mouseClick(Form1->sSpeedButton1, Qt::LeftButton);
    });
    QCOMPARE(status, 0);
    QVERIFY(!Form1);
}

void TestStartup::windowManagerCloseEndsWithZero()
{
    testkit::WorkingFolder folder;
    folder.writeGlos(Store::Sqlite, {{"кот", "зверь"}});
    QCOMPARE(runProgram([] { Form1->close(); }), 0);
}

void TestStartup::handlerErrorsAreShownAndTheProgramGoesOn_data()
{
    QTest::addColumn<bool>("bySearch");
    QTest::newRow("a click on a term") << false;
    QTest::newRow("a term found by the incremental search") << true;
}

void TestStartup::handlerErrorsAreShownAndTheProgramGoesOn()
{
    QFETCH(bool, bySearch);
    testkit::WorkingFolder folder;
    folder.writeGlos(Store::Sqlite, {{"кот", "зверь"}, {"пёс", "друг"}});
    testkit::BoxCloser boxes;
    int selectedAfter = -1;
    const int status = runProgram([&] {
        // Another program takes the table away; the next lookup fails, the window stays.
        sqlite3 *db = nullptr;
        sqlite3_open(folder.path("glos").toUtf8().constData(), &db);
        sqlite3_exec(db, "ALTER TABLE glossary RENAME TO old", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        if (bySearch) {
            // Nothing is selected yet, so the key shows no term box first.
            QTest::sendKeyEvent(QTest::Click, Form1->ListBox1, Qt::Key_unknown, QStringLiteral("к"), Qt::NoModifier);
        } else {
            const QRect row = Form1->ListBox1->visualRect(Form1->ListBox1->model()->index(0, 0));
            QTest::mouseClick(Form1->ListBox1->viewport(), Qt::LeftButton, {}, row.center());
        }
        QTRY_COMPARE(boxes.seen().size(), 1);
        QVERIFY(Form1->isVisible());
        selectedAfter = Form1->ListBox1->ItemIndex();
        QTest::mouseClick(Form1->sSpeedButton1, Qt::LeftButton);
    });
    QCOMPARE(status, 0);
    QCOMPARE(selectedAfter, 0);
    QCOMPARE(boxes.seen().size(), 1);
    const testkit::BoxSeen box = boxes.seen().first();
    QCOMPARE(box.caption, QStringLiteral("Ведарий"));
    QVERIFY(box.hasIcon);
    QCOMPARE(box.buttons, QStringList({"OK"}));
    QCOMPARE(box.text, QStringLiteral("В файле глоссария «%1» нет таблицы «glossary».")
                           .arg(QDir::toNativeSeparators(folder.path("glos"))));
}

void TestStartup::aFailedFillShowsTheTermsReadSoFar()
{
    // An Access file whose last row's term is an odd number of bytes long, which no UTF-16
    // text is: the rows before it are read, then it is reported, and the window shows what
    // was read.
    testkit::WorkingFolder folder;
    folder.writeGlos(Store::Jet, {{"кот", "зверь"}, {"пёс", "друг"}, {"ёж", "иглы"}});
    QFile file(folder.path("glos"));
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const auto le16 = [&](qsizetype at) { return quint8(bytes.at(at)) | quint8(bytes.at(at + 1)) << 8; };
    qsizetype definition = -1;
    for (qsizetype page = 0; page + 4096 <= bytes.size(); page += 4096) {
        // A user table's definition page: type 02 01, table type 0x4E.
        if (bytes.at(page) == 2 && bytes.at(page + 1) == 1 && quint8(bytes.at(page + 40)) == 0x4E)
            definition = page / 4096;
    }
    bool patched = false;
    for (qsizetype page = 0; page + 4096 <= bytes.size(); page += 4096) {
        // Its data page: type 01 01, owned by the definition; the third row's slot at 18, and
        // it ends where the second row begins. Counted back from its end: the null mask, the
        // count of variable columns, the term's offset, then the definition's offset, which
        // is where the term ends.
        if (bytes.at(page) == 1 && bytes.at(page + 1) == 1 && le16(page + 4) == definition) {
            const qsizetype rowEnd = page + (le16(page + 16) & 0x1FFF);
            bytes[rowEnd - 7] = char(bytes.at(rowEnd - 7) - 1);
            patched = true;
        }
    }
    QVERIFY(patched);
    file.seek(0);
    file.write(bytes);
    file.close();

    testkit::BoxCloser boxes;
    QStringList listed;
    bool visible = false;
    const int status = runProgram([&] {
        QTRY_COMPARE(boxes.seen().size(), 1);
        visible = Form1->isVisible();
        for (int i = 0; i < Form1->ListBox1->items().Count(); ++i)
            listed.append(Form1->ListBox1->items().Strings(i));
        Form1->close();
    });
    QCOMPARE(status, 0);
    QVERIFY(visible);
    QCOMPARE(listed, QStringList({"кот", "пёс"}));
    QCOMPARE(boxes.seen().first().caption, QStringLiteral("Ведарий"));
    QVERIFY2(boxes.seen().first().text.contains("повреждён"), qPrintable(boxes.seen().first().text));
}

VEDARY_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
