// Where the main window opens on screens of other sizes and densities. Each case runs the
// window in a child process of this test on an offscreen screen set up for it (the screens are
// fixed when the application starts), which reports the window's place in device pixels.

#include "testkit.h"
#include "unit1.h"

#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <qpa/qplatformscreen.h>
#include <qpa/qplatformwindow.h>

#include <cstdio>

namespace {

constexpr char ChildArgument[] = "--report-placement";

// In the child: the window's frame and the area of the screen it is on, in device pixels.
// The screens and the scale come as arguments and are set here: Wine passes no QT_* variables
// to the program it starts.
int reportPlacement(char **argv)
{
    qputenv("QT_QPA_PLATFORM", argv[2]);
    qputenv("QT_SCALE_FACTOR", argv[3]);
    int argc = 1;
    TApplication app(argc, argv);
    app.setTitle(QStringLiteral("Ведарий"));
    testkit::WorkingFolder folder;
    folder.writeGlos(fixture::Store::Sqlite, {{"кот", "Зверь."}});
    TForm1 form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 2;
    QTest::qWait(50);
    const QPlatformWindow *window = form.windowHandle()->handle();
    const QRect frame = window->geometry().marginsAdded(window->frameMargins());
    const QRect area = form.windowHandle()->screen()->handle()->availableGeometry();
    std::printf("%d %d %d %d %d %d %d %d %d %d\n", frame.x(), frame.y(), frame.width(), frame.height(), area.x(),
                area.y(), area.width(), area.height(), form.width(), form.height());
    return 0;
}

struct Placement
{
    QRect frame; // device pixels
    QRect area;  // the available area of the window's screen, device pixels
    QSize logicalSize;
};

Placement runChild(const QString &screens, const QString &scale)
{
    QTemporaryDir dir;
    QFile config(dir.filePath("screens.json"));
    config.open(QIODevice::WriteOnly);
    config.write(QStringLiteral(R"({"screens": [%1]})").arg(screens).toUtf8());
    config.close();
    // The child starts in the folder of its screens: the platform's options are separated by
    // colons, so the file is named without a drive.
    QProcess child;
    child.setWorkingDirectory(dir.path());
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(ChildArgument), QStringLiteral("offscreen:configfile=screens.json"), scale});
    if (!child.waitForFinished(60'000) || child.exitCode() != 0) {
        qWarning() << "the child failed:" << child.readAllStandardError();
        return {};
    }
    const QStringList n = QString::fromLatin1(child.readAllStandardOutput()).simplified().split(' ');
    if (n.size() != 10)
        return {};
    const auto at = [&](int i) { return n.at(i).toInt(); };
    return {QRect(at(0), at(1), at(2), at(3)), QRect(at(4), at(5), at(6), at(7)), QSize(at(8), at(9))};
}

QString screen(const char *name, int x, int y, int width, int height)
{
    return QStringLiteral(R"({"name": "%1", "x": %2, "y": %3, "width": %4, "height": %5})")
        .arg(QLatin1String(name))
        .arg(x)
        .arg(y)
        .arg(width)
        .arg(height);
}

} // namespace

class TestPlacement : public QObject
{
    Q_OBJECT

private slots:
    void theStoredPlaceInDevicePixels_data();
    void theStoredPlaceInDevicePixels();
};

void TestPlacement::theStoredPlaceInDevicePixels_data()
{
    QTest::addColumn<QString>("screens");
    QTest::addColumn<QString>("scale");
    QTest::addColumn<QPoint>("topLeft");   // of the frame, in device pixels; (-1, -1): wherever it fits
    QTest::addColumn<QRect>("screenArea"); // where the window's screen is

    const QString wide = screen("wide", 0, 0, 1920, 1080);
    const QPoint stored(459, 337);
    QTest::newRow("100 %") << wide << "1" << stored << QRect(0, 0, 1920, 1080);
    QTest::newRow("150 %") << wide << "1.5" << stored << QRect(0, 0, 1920, 1080);
    QTest::newRow("200 %") << wide << "2" << stored << QRect(0, 0, 1920, 1080);
    QTest::newRow("800 × 600: moved onto the screen")
        << screen("small", 0, 0, 800, 600) << "1" << QPoint(-1, -1) << QRect(0, 0, 800, 600);
    QTest::newRow("1280 × 800 at 200 %: moved onto the screen")
        << screen("small", 0, 0, 1280, 800) << "2" << QPoint(-1, -1) << QRect(0, 0, 1280, 800);
    QTest::newRow("smaller than the window: its top-left corner")
        << screen("tiny", 0, 0, 400, 200) << "1" << QPoint(0, 0) << QRect(0, 0, 400, 200);
    // The point lies on the second screen, which has room: the small first one does not count.
    QTest::newRow("the screen that holds the point")
        << screen("first", 0, 0, 400, 300) + "," + screen("second", 400, 0, 1280, 900) << "1" << stored
        << QRect(400, 0, 1280, 900);
}

void TestPlacement::theStoredPlaceInDevicePixels()
{
    QFETCH(QString, screens);
    QFETCH(QString, scale);
    QFETCH(QPoint, topLeft);
    QFETCH(QRect, screenArea);
    const Placement placed = runChild(screens, scale);
    QVERIFY(placed.frame.isValid());
    QCOMPARE(placed.area, screenArea);
    // The window and its controls scale with the density; the place does not.
    QCOMPARE(placed.frame.size(), placed.logicalSize * scale.toDouble());
    if (topLeft != QPoint(-1, -1)) {
        QCOMPARE(placed.frame.topLeft(), topLeft);
        return;
    }
    // Moved by the least amount that brings it wholly inside: flush with the edges it passed.
    QVERIFY(screenArea.contains(placed.frame));
    QCOMPARE(placed.frame.right(), std::min(459 + placed.frame.width() - 1, screenArea.right()));
    QCOMPARE(placed.frame.bottom(), std::min(337 + placed.frame.height() - 1, screenArea.bottom()));
}

int main(int argc, char **argv)
{
    if (argc == 4 && qstrcmp(argv[1], ChildArgument) == 0)
        return reportPlacement(argv);
    TApplication app(argc, argv);
    TestPlacement test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_placement.moc"
