// TsSkinManager::skinForm: the frameless main form with the skin's frame and caption bar
// around a client area that keeps its size.
#include "skintesting.h"
#include "skin/skinnedform.h"

#include <QFile>
#include <QMouseEvent>
#include <QtTest>

using namespace Fixture;

namespace {

// With a skin whose border is b and caption height is h, a client of 497 by 274 must end up in a
// window of 497 + 2b by 274 + 2b + h. The tests below derive their expected geometry from this one
// value.
constexpr QSize clientSize(497, 274);

// A form laid out like the program's main window: one client widget at 0,0 holding the
// controls at absolute positions.
struct Form
{
    QWidget window;
    // The window is declared first because members are initialised in declaration order and the
    // client needs a constructed parent. The parent also deletes the client, so Form needs no
    // destructor.
    QWidget *client = new QWidget(&window);

    Form()
    {
        window.setWindowTitle(QStringLiteral("Ведарий"));
        client->setGeometry(QRect(QPoint(0, 0), clientSize));
        // Fixing the size sets the minimum and the maximum together. frameAndCaption() relies on
        // this when it checks that the two are still equal after the window has grown.
        window.setFixedSize(clientSize);
    }
};

// Adds up the differences of the three channels and ignores alpha. With a tolerance of 60, a
// colour that is off by 20 in each channel still passes, while one that is off by 61 in red alone
// does not.
bool near(const QColor &a, const QColor &b, int tolerance)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

class TestSkinnedForm : public QObject
{
    Q_OBJECT

private slots:
    void frameAndCaption_data();
    void frameAndCaption();
    void inactiveSkinLeavesTheFormAlone_data();
    void inactiveSkinLeavesTheFormAlone();
    void captionDragMovesTheWindow();
};

void TestSkinnedForm::frameAndCaption_data()
{
    QTest::addColumn<int>("hue");
    QTest::newRow("skin A") << 0;
    QTest::newRow("skin B") << 200;
}

void TestSkinnedForm::frameAndCaption()
{
    QFETCH(int, hue);
    const FlatSkin skin(hue);
    QTemporaryDir dir;
    // The folder is declared before the manager, so the manager is destroyed first and the skin's
    // folder outlives it.
    const auto manager = applySkin(skin, dir);
    QVERIFY(manager);

    Form form;
    // The form is skinned before it is shown. Changing the window flags of a visible widget hides
    // it, so the order matters when Qt::FramelessWindowHint is involved.
    manager->skinForm(&form.window, form.client);
    const int b = skin.borderWidth;
    const int h = skin.captionHeight;

    QVERIFY(form.window.windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(form.client->size(), clientSize);
    // The client moves right by the border and down by the border and the caption. The window
    // grows by the same amounts plus the border on the opposite sides, which is why b counts twice
    // in the next check and h once.
    QCOMPARE(form.client->pos(), QPoint(b, b + h));
    QCOMPARE(form.window.size(), clientSize + QSize(2 * b, 2 * b + h));
    QCOMPARE(form.window.minimumSize(), form.window.maximumSize());

    auto *caption = form.window.findChild<SkinCaptionBar *>();
    QVERIFY(caption);
    QCOMPARE(caption->geometry(), QRect(b, b, clientSize.width(), h));
    QCOMPARE(caption->title(), QStringLiteral("Ведарий"));

    form.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form.window));
    // The samples below use widget coordinates as image pixels, which holds at a device pixel
    // ratio of 1. The point (b - 1, fh - b) is the last column of the left border and the first
    // row of the bottom one, so a frame drawn one pixel too thin there is caught.
    const QImage image = form.window.grab().toImage();
    const int w = form.window.width();
    const int fh = form.window.height();
    // The frame on all four sides, the caption bar beside the title, the client below it.
    for (const QPoint p :
         {QPoint(0, fh / 2), QPoint(w - 1, fh / 2), QPoint(w / 2, 0), QPoint(w / 2, fh - 1), QPoint(b - 1, fh - b)})
        QCOMPARE(image.pixelColor(p), skin.master[FormFrame]);
    // The caption covers x from b to w - b - 1, so this point lies two pixels inside its right
    // end, far from the title at the left.
    QCOMPARE(image.pixelColor(w - b - 3, b + h / 2), skin.master[Caption]);
    QCOMPARE(image.pixelColor(w / 2, b + h + 100), skin.general);

    // The title is drawn in the caption's font colour somewhere in its first 100 pixels.
    bool titleDrawn = false;
    // Text is usually antialiased, so its pixels blend with the caption's background and few may
    // have the exact font colour. One pixel close enough ends both loops.
    for (int x = b; x < b + 100 && !titleDrawn; ++x) {
        for (int y = b; y < b + h && !titleDrawn; ++y)
            titleDrawn = near(image.pixelColor(x, y), skin.captionText, 60);
    }
    QVERIFY(titleDrawn);

    // The title is changed after skinForm() has run, so the caption has to follow the window and
    // not keep the text it read at the start.
    form.window.setWindowTitle(QStringLiteral("Ведарий — словарь"));
    QCOMPARE(caption->title(), QStringLiteral("Ведарий — словарь"));
}

void TestSkinnedForm::inactiveSkinLeavesTheFormAlone_data()
{
    QTest::addColumn<bool>("withSkin");
    QTest::addColumn<int>("rules");
    QTest::newRow("no skin found") << false << int(TsSkinManager::StdForms);
    // A value of -1 stands for no rules at all: the test then leaves the manager's rules untouched
    // and calls setActive(false) instead.
    QTest::newRow("skinning switched off") << true << -1;
    QTest::newRow("forms not in the rules") << true << int(TsSkinManager::StdDialogs | TsSkinManager::Controls);
}

void TestSkinnedForm::inactiveSkinLeavesTheFormAlone()
{
    QFETCH(bool, withSkin);
    QFETCH(int, rules);
    QTemporaryDir dir;
    const FlatSkin skin(0);
    if (withSkin)
        QVERIFY(writeZip(QDir(dir.path()).filePath(QStringLiteral("Golden.asz")), members(skin.files())));

    TsSkinManager manager;
    if (rules >= 0)
        manager.setSkinningRules(TsSkinManager::SkinningRules(rules));
    manager.setSkinDirectory(dir.path());
    manager.setSkinName(QStringLiteral("Golden"));
    if (rules < 0)
        manager.setActive(false);
    // Of the three rows, the last one alone expects an active manager. There the skin is loaded,
    // and the form must stay plain just because StdForms is missing from the rules.
    QCOMPARE(manager.isActive(), rules >= 0 && withSkin);

    Form form;
    manager.skinForm(&form.window, form.client);
    QVERIFY(!form.window.windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(form.window.size(), clientSize);
    QCOMPARE(form.client->pos(), QPoint(0, 0));
    QVERIFY(!form.window.findChild<SkinCaptionBar *>());
}

void TestSkinnedForm::captionDragMovesTheWindow()
{
    QTemporaryDir dir;
    const auto manager = applySkin(FlatSkin(0), dir);
    QVERIFY(manager);
    Form form;
    manager->skinForm(&form.window, form.client);
    form.window.move(100, 80);
    form.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form.window));
    auto *caption = form.window.findChild<SkinCaptionBar *>();
    QVERIFY(caption);

    // Offscreen has no window manager to move windows, so this exercises the manual move.
    const QPoint start = form.window.pos();
    const QPoint grab(40, 5);
    // The global position is taken once, before the press. The caption moves along with the
    // window, so mapping the point again later would give a different result.
    const QPoint globalGrab = caption->mapToGlobal(grab);
    QMouseEvent press(QEvent::MouseButtonPress, grab, globalGrab, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(caption, &press);
    const QPoint delta(35, 42);
    // The two button arguments are the button that caused the event and the buttons held during
    // it. A move has no cause but keeps the left button held; the release below is the reverse.
    QMouseEvent move(QEvent::MouseMove, grab + delta, globalGrab + delta, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(caption, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, grab + delta, globalGrab + delta, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(caption, &release);
    // sendEvent() delivers at once, so the position can be read without waiting. From 100,80 the
    // window would come to 135,122.
    QCOMPARE(form.window.pos(), start + delta);

    // Without the button held the window stays where it is.
    QMouseEvent hover(QEvent::MouseMove, grab, globalGrab + delta * 2, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(caption, &hover);
    QCOMPARE(form.window.pos(), start + delta);
}

QTEST_MAIN(TestSkinnedForm)
#include "tst_skinnedform.moc"
