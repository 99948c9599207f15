// The whole program run in-process: the fatal start-up box and its exit status, a normal run
// ended by the close button or the window manager, and errors in handlers shown in the error box.

#include "skin/tsskinmanager.h"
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

// Runs the entry with the arguments given, in the system's 8-bit encoding as a program gets them;
// `during` runs once the main window is up, inside the message loop.
int runProgram(const std::function<void()> &during = {}, const QStringList &arguments = {})
{
    if (during)
        QTimer::singleShot(0, [during] {
            QTRY_VERIFY_WITH_TIMEOUT(Form1 && Form1->isVisible(), 5000);
            during();
        });
    QList<QByteArray> bytes{QByteArrayLiteral("vedary")};
    for (const QString &argument : arguments)
        bytes.append(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &argument : bytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    return VedaryMain(int(bytes.size()), argv.data());
}

// The terms the window lists, in their order.
QStringList listedTerms()
{
    QStringList terms;
    for (int i = 0; i < Form1->ListBox1->items().Count(); ++i)
        terms.append(Form1->ListBox1->items().Strings(i));
    return terms;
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
    void theWindowOffersTheIconInEverySize();
    void handlerErrorsAreShownAndTheProgramGoesOn_data();
    void handlerErrorsAreShownAndTheProgramGoesOn();
    void aFailedFillShowsTheTermsReadSoFar();
    void aNamedFileIsOpened_data();
    void aNamedFileIsOpened();
    void theCommandLineNamesAFileAndNothingElse_data();
    void theCommandLineNamesAFileAndNothingElse();
    void aFailureMetWhileTheWindowIsBuiltIsShownInItsSkin_data();
    void aFailureMetWhileTheWindowIsBuiltIsShownInItsSkin();
};

void TestStartup::fatalStartupBox_data()
{
    QTest::addColumn<QString>("schema"); // empty: no file at all
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("named"); // the file named on the command line; empty: none
    QTest::newRow("no glos") << QString() << "EStoreError"
                             << "Файл глоссария «%1» не найден." << QString();
    QTest::newRow("the named file missing") << QString() << "EStoreError"
                                            << "Файл глоссария «%1» не найден."
                                            << "нет такого.mdb";
    QTest::newRow("no glossary table") << "CREATE TABLE t (x)"
                                       << "EStoreError"
                                       << "В файле глоссария «%1» нет таблицы «glossary»." << QString();
    QTest::newRow("a field missing") << "CREATE TABLE glossary (slovo TEXT)"
                                     << "EDatabaseError"
                                     << "ADOTable1: Field 'opredelenie' not found." << QString();
}

void TestStartup::fatalStartupBox()
{
    QFETCH(QString, schema);
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QFETCH(QString, named);
    testkit::WorkingFolder folder;
    if (!schema.isEmpty())
        fixture::writeSqlite(folder.path("glos"), schema);
    testkit::BoxCloser boxes;
    bool windowShown = false;
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] { windowShown = windowShown || (Form1 && Form1->isVisible()); });
    watch.start(5);

    QCOMPARE(runProgram({}, named.isEmpty() ? QStringList() : QStringList{named}), 1);
    QVERIFY(!windowShown);
    QVERIFY(!Form1);
    QCOMPARE(boxes.seen().size(), 1);
    const testkit::BoxSeen box = boxes.seen().first();
    QCOMPARE(box.caption, QStringLiteral("Application Error"));
    QVERIFY(box.hasIcon);
    QCOMPARE(box.buttons, QStringList({"OK"}));
    const QString head = QStringLiteral("Exception %1 in module %2 at ").arg(kind, programFile());
    QVERIFY2(box.text.startsWith(head), qPrintable(box.text));
    QCOMPARE(box.text.section('\n', 1),
             message.arg(QDir::toNativeSeparators(folder.path(named.isEmpty() ? QStringLiteral("glos") : named))));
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

void TestStartup::theWindowOffersTheIconInEverySize()
{
    testkit::WorkingFolder folder;
    folder.writeGlos(Store::Sqlite, {{"кот", "зверь"}});
    QList<QSize> sizes;
    QList<QSize> drawn;
    const int status = runProgram([&] {
        const QIcon icon = Form1->windowIcon();
        sizes = icon.availableSizes();
        for (const QSize &size : sizes)
            drawn.append(icon.pixmap(size).size());
        Form1->close();
    });
    QCOMPARE(status, 0);
    const QList<QSize> expected{{16, 16}, {32, 32}, {48, 48}, {64, 64}, {72, 72}, {96, 96}, {128, 128}};
    QCOMPARE(sizes, expected);
    QCOMPARE(drawn, expected);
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

void TestStartup::aNamedFileIsOpened_data()
{
    QTest::addColumn<Store>("store");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("arguments"); // "%1": the file's path
    // Names that a connection string must quote, and letters of no single 8-bit code page.
    const QString awkward = QStringLiteral("Глоссарий; 'первый'=Δοκιμή 日本");
    QTest::newRow("Access, an awkward name") << Store::Jet << awkward + ".mdb" << QStringList{"%1"};
    QTest::newRow("SQLite, an awkward name") << Store::Sqlite << awkward + ".db" << QStringList{"%1"};
    QTest::newRow("a relative name") << Store::Jet << "словарь.accdb" << QStringList{"словарь.accdb"};
    QTest::newRow("a name that starts with «-», after «--»")
        << Store::Sqlite << "-словарь" << QStringList{"--", "-словарь"};
    QTest::newRow("«--» before an ordinary name") << Store::Sqlite << "словарь" << QStringList{"--", "%1"};
#ifndef Q_OS_WIN
    QTest::newRow("double quotes in the name") << Store::Sqlite << "\"кавычки\";\"" << QStringList{"%1"};
#endif
}

// A file named on the command line is opened in place of the working directory's glos, which is
// there too and holds other terms.
void TestStartup::aNamedFileIsOpened()
{
    QFETCH(Store, store);
    QFETCH(QString, name);
    QFETCH(QStringList, arguments);
    testkit::WorkingFolder folder;
    folder.writeGlos(Store::Sqlite, {{"не тот", "файл"}});
    fixture::writeGlossary(folder.path(name), store, {{"кот", "зверь"}, {"пёс", "друг"}});
    for (QString &argument : arguments)
        argument.replace(QLatin1String("%1"), folder.path(name));
    testkit::BoxCloser boxes;
    QStringList terms;
    const int status = runProgram(
        [&] {
            terms = listedTerms();
            QTest::mouseClick(Form1->sSpeedButton1, Qt::LeftButton);
        },
        arguments);
    QCOMPARE(status, 0);
    QCOMPARE(boxes.seen().size(), 0);
    QCOMPARE(terms, QStringList({"кот", "пёс"}));
}

void TestStartup::theCommandLineNamesAFileAndNothingElse_data()
{
    QTest::addColumn<QStringList>("arguments"); // "%1" and "%2": the paths of two glossaries beside glos
    QTest::addColumn<QString>("opened");        // the file whose terms the window lists
    QTest::newRow("no argument") << QStringList() << "glos";
    QTest::newRow("a file") << QStringList{"%1"} << "%1";
    QTest::newRow("«--» and a file named «-x»") << QStringList{"--", "-x"} << "-x";
    QTest::newRow("an option alone") << QStringList{"-x"} << "glos";
    QTest::newRow("a Qt option and its value alone") << QStringList{"-platform", "xcb"} << "glos";
    QTest::newRow("options and a file") << QStringList{"-style",      "windows",       "-reverse", "--qwindowgeometry",
                                                       "200x100+5+5", "-qwindowtitle", "другое",   "--stylesheet=x.qss",
                                                       "%1"}
                                        << "%1";
    QTest::newRow("two files") << QStringList{"%1", "%2"} << "%1";
    QTest::newRow("two files, the second after «--»") << QStringList{"%1", "--", "%2"} << "%1";
    QTest::newRow("an empty name before a file") << QStringList{"", "%2"} << "%2";
    QTest::newRow("the usage asked for") << QStringList{"--help", "-h"} << "glos";
}

// One file is read from the command line and every other argument is passed over: no box, no
// other exit status, and the window as it always is, at its place and in its skin.
void TestStartup::theCommandLineNamesAFileAndNothingElse()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, opened);
    testkit::WorkingFolder folder;
    const QString first = folder.path("первый.sqlite");
    const QString second = folder.path("второй.mdb");
    folder.writeGlos(Store::Sqlite, {{"glos", "рабочая папка"}});
    fixture::writeGlossary(first, Store::Sqlite, {{"%1", "первый"}});
    fixture::writeGlossary(second, Store::Jet, {{"%2", "второй"}});
    fixture::writeGlossary(folder.path("-x"), Store::Sqlite, {{"-x", "с дефисом"}});
    for (QString &argument : arguments)
        argument.replace(QLatin1String("%1"), first).replace(QLatin1String("%2"), second);

    struct Seen
    {
        QStringList terms;
        QRect geometry;
        QString title;
        QString skin;
        Qt::LayoutDirection direction = Qt::LeftToRight;
    };
    const auto run = [](const QStringList &line, Seen &seen) {
        return runProgram(
            [&seen] {
                seen.terms = listedTerms();
                seen.geometry = Form1->frameGeometry();
                seen.title = Form1->windowTitle();
                seen.skin = Form1->sSkinManager1->isActive() ? Form1->sSkinManager1->skinName() : QString();
                seen.direction = Form1->layoutDirection();
                QTest::mouseClick(Form1->sSpeedButton1, Qt::LeftButton);
            },
            line);
    };
    testkit::BoxCloser boxes;
    Seen seen, plain;
    QCOMPARE(run(arguments, seen), 0);
    QCOMPARE(boxes.seen().size(), 0);
    QCOMPARE(seen.terms, QStringList{opened});
    QCOMPARE(run({}, plain), 0);
    QCOMPARE(seen.geometry, plain.geometry);
    QCOMPARE(seen.title, QStringLiteral("Ведарий"));
    QVERIFY(!plain.skin.isEmpty());
    QCOMPARE(seen.skin, plain.skin);
    QCOMPARE(seen.direction, Qt::LeftToRight);
}

void TestStartup::aFailureMetWhileTheWindowIsBuiltIsShownInItsSkin_data()
{
    QTest::addColumn<QString>("schema"); // empty: no file at all
    QTest::addColumn<QString>("message");
    QTest::newRow("no file") << QString() << "Файл глоссария «%1» не найден.";
    QTest::newRow("not a database") << "junk"
                                    << "";
    QTest::newRow("no glossary table") << "CREATE TABLE t (x)"
                                       << "В файле глоссария «%1» нет таблицы «glossary».";
    QTest::newRow("a field missing") << "CREATE TABLE glossary (slovo TEXT)"
                                     << "ADOTable1: Field 'opredelenie' not found.";
}

// The glossary's read begins before the window is built, but what goes wrong there is shown where
// the glossary opens: once the skin is loaded, in the one fatal box, framed by the skin, and before
// any window is shown.
void TestStartup::aFailureMetWhileTheWindowIsBuiltIsShownInItsSkin()
{
    QFETCH(QString, schema);
    QFETCH(QString, message);
    testkit::WorkingFolder folder;
    if (schema == QLatin1String("junk")) {
        QFile junk(folder.path("glos"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(4096, 'x'));
    } else if (!schema.isEmpty()) {
        fixture::writeSqlite(folder.path("glos"), schema);
    }
    testkit::BoxCloser boxes;
    bool windowShown = false;
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] { windowShown = windowShown || (Form1 && Form1->isVisible()); });
    watch.start(5);

    QCOMPARE(runProgram(), 1);
    QVERIFY(!windowShown);
    QCOMPARE(boxes.seen().size(), 1);
    const testkit::BoxSeen box = boxes.seen().first();
    QCOMPARE(box.caption, QStringLiteral("Application Error"));
    QVERIFY(box.skinned);
    if (!message.isEmpty())
        QCOMPARE(box.text.section('\n', 1),
                 QString(message).replace(QLatin1String("%1"), QDir::toNativeSeparators(folder.path("glos"))));
}

VEDARY_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
