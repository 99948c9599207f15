// What SkinStyle draws on standalone widgets: every colour sampled must come from the skin,
// and a skin with other colours must change it.
#include "skintesting.h"
#include "skin/skinpainter.h"
#include "skin/skinstyle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QListView>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyleOption>
#include <QtTest>

using namespace Fixture;

namespace {

// Paints itself the way the program's close button does: the tool-button panel, then a glyph.
class SpeedButton : public QAbstractButton
{
public:
    explicit SpeedButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        // SkinStyle reads this property to choose the skin section for the tool-button panel;
        // speedButtonPanel() checks that with a second section name.
        setProperty("SkinSection", QStringLiteral("SPEEDBUTTON"));
        resize(17, 17);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QStyleOption option;
        // initFrom() copies the rectangle and general states such as enabled and under the mouse.
        // It knows nothing of a button being down, so Raised or Sunken is added by hand.
        option.initFrom(this);
        option.state |= isDown() ? QStyle::State_Sunken : QStyle::State_Raised;
        style()->drawPrimitive(QStyle::PE_PanelButtonTool, &option, &painter, this);
        // The glyph covers pixels 6 to 10 both ways, leaving 6 pixels of panel on every side of
        // the 17-pixel button. The tests sample the panel at 2,2 and the glyph at 8,8.
        painter.fillRect(6, 6, 5, 5, Qt::red);
    }
};

// Both skins are shared and constant. The data functions take expected colours from them too, so a
// row and the test that runs it refer to the same values.
const FlatSkin skinA(0);
const FlatSkin skinB(200);

// Serves the tests whose only variable is the skin. Running both rows shows that a colour follows
// the skin and is not fixed in the style.
void addSkinRows(const char *what)
{
    QTest::addColumn<int>("hue");
    QTest::addRow("%s, skin A", what) << 0;
    QTest::addRow("%s, skin B", what) << 200;
}

// Any hue other than 0 selects skin B. The result refers to a namespace-level object, so callers
// may keep the reference for the whole test.
const FlatSkin &skinFor(int hue)
{
    return hue == 0 ? skinA : skinB;
}

// Returns a null image if the window is not exposed in time, because QVERIFY cannot be used in a
// function that returns a value. Callers must check isNull() before they sample pixels.
QImage shown(QWidget &window)
{
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return {};
    return window.grab().toImage();
}

} // namespace

class TestSkinStyle : public QObject
{
    Q_OBJECT

private slots:
    void palette_data() { addSkinRows("palette"); }
    void palette();
    void listAndText_data() { addSkinRows("list and text"); }
    void listAndText();
    void pushButton_data();
    void pushButton();
    void speedButtonPanel_data();
    void speedButtonPanel();
    void speedButtonInWindow_data();
    void speedButtonInWindow();
    void scrollBar_data();
    void scrollBar();
    void messageBox_data() { addSkinRows("message box"); }
    void messageBox();
    void rules_data();
    void rules();
    void stretchedInBands_data();
    void stretchedInBands();
};

void TestSkinStyle::palette()
{
    QFETCH(int, hue);
    const FlatSkin &skin = skinFor(hue);
    QTemporaryDir dir;
    const auto manager = applySkin(skin, dir);
    QVERIFY(manager);
    // The cast gives null for any other style, so this proves that applying the skin really
    // replaced the application's style.
    QVERIFY(qobject_cast<SkinStyle *>(QApplication::style()));
    QCOMPARE(QApplication::palette().color(QPalette::Window), skin.general);
    QCOMPARE(QApplication::palette().color(QPalette::WindowText), skin.text);
    QListView list;
    QPlainTextEdit edit;
    list.ensurePolished(); // class palettes are resolved when a widget is polished
    edit.ensurePolished();
    // The list and the editor have separate base colours in the skin, so a single application-wide
    // Base colour would not satisfy both checks.
    QCOMPARE(list.palette().color(QPalette::Base), skin.listBase);
    QCOMPARE(edit.palette().color(QPalette::Base), skin.editBase);
    QCOMPARE(edit.palette().color(QPalette::Text), skin.text);
}

void TestSkinStyle::listAndText()
{
    QFETCH(int, hue);
    const FlatSkin &skin = skinFor(hue);
    QTemporaryDir dir;
    const auto manager = applySkin(skin, dir);
    QVERIFY(manager);

    QWidget window;
    window.setFixedSize(320, 200);
    QStandardItemModel model;
    for (const char *term : {"Аз", "Буки", "Веди"})
        model.appendRow(new QStandardItem(QString::fromUtf8(term)));
    auto *list = new QListView(&window);
    list->setGeometry(10, 10, 140, 150);
    // The view does not take ownership of the model. The model is a local declared after the
    // window, so it goes first, and the view copes with a model that is destroyed.
    list->setModel(&model);
    // Row 1 becomes both current and selected, so it is drawn with the skin's selection image
    // while the rows around it are not.
    list->setCurrentIndex(model.index(1, 0));
    auto *text = new QPlainTextEdit(QStringLiteral("Веди — знание."), &window);
    text->setFrameStyle(QFrame::NoFrame);
    text->setGeometry(160, 10, 150, 150);
    const QImage image = shown(window);
    QVERIFY(!image.isNull());

    QCOMPARE(colorAt(image, list, QPoint(0, 75)), skin.master[ListFrame]);
    // The point lies near the bottom of a list 150 pixels high with three short rows, so it shows
    // the empty background.
    QCOMPARE(colorAt(image, list, QPoint(70, 140)), skin.listBase);
    // visualRect() counts from the viewport, while colorAt() is given points relative to the list.
    // Adding the viewport's position accounts for the frame around it.
    const QRect selected = list->visualRect(model.index(1, 0)).translated(list->viewport()->pos());
    // Three pixels in from the right end of the row is clear of the short word, so the selection
    // image itself is sampled.
    QCOMPARE(colorAt(image, list, QPoint(selected.right() - 3, selected.center().y())), skin.master[ListSelection]);
    QCOMPARE(colorAt(image, text, QPoint(140, 140)), skin.editBase);
    // The children start at x = 10 and end at y = 160, so 5,190 is bare window.
    QCOMPARE(image.pixelColor(5, 190), skin.general);
}

void TestSkinStyle::pushButton_data()
{
    QTest::addColumn<int>("hue");
    QTest::addColumn<int>("cell");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("down");
    QTest::addColumn<bool>("underMouse");
    // Four states for each of two skins make eight rows. The cell is stored as an int and is used
    // later to index the skin's array of button colours.
    for (int hue : {0, 200}) {
        const char *skin = hue == 0 ? "A" : "B";
        QTest::addRow("normal, skin %s", skin) << hue << int(ButtonNormal) << true << false << false;
        QTest::addRow("hot, skin %s", skin) << hue << int(ButtonHot) << true << false << true;
        QTest::addRow("pressed, skin %s", skin) << hue << int(ButtonPressed) << true << true << false;
        QTest::addRow("disabled, skin %s", skin) << hue << int(ButtonDisabled) << false << false << false;
    }
}

void TestSkinStyle::pushButton()
{
    QFETCH(int, hue);
    QFETCH(int, cell);
    QFETCH(bool, enabled);
    QFETCH(bool, down);
    QFETCH(bool, underMouse);
    const FlatSkin &skin = skinFor(hue);
    QTemporaryDir dir;
    const auto manager = applySkin(skin, dir);
    QVERIFY(manager);

    QWidget window;
    window.setFixedSize(200, 80);
    auto *button = new QPushButton(QStringLiteral("OK"), &window);
    // A button that took the focus when the window is shown could be drawn in its focused look,
    // and the colour would not match the expected cell.
    button->setFocusPolicy(Qt::NoFocus);
    button->setGeometry(20, 20, 120, 30);
    button->setEnabled(enabled);
    button->setDown(down);
    // Setting the attribute directly makes the style option report the mouse as over the button,
    // so the test does not depend on where the real pointer is.
    button->setAttribute(Qt::WA_UnderMouse, underMouse);
    const QImage image = shown(window);
    QVERIFY(!image.isNull());
    QCOMPARE(colorAt(image, button, QPoint(6, 15)), skin.button[size_t(cell)]);
    // The two points are 6 pixels in from the left and right ends of a 120-pixel button, well away
    // from the centred caption. A button image that is not stretched across the full width fails
    // at the second one.
    QCOMPARE(colorAt(image, button, QPoint(114, 4)), skin.button[size_t(cell)]);
}

void TestSkinStyle::speedButtonPanel_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QColor>("expected");
    // The style has no separate disabled flag: a widget counts as disabled when State_Enabled is
    // absent. The "disabled" row therefore passes State_Raised alone.
    const int raised = int(QStyle::State_Raised | QStyle::State_Enabled);
    const QString speed = QStringLiteral("SPEEDBUTTON");
    QTest::newRow("normal") << raised << speed << skinA.master[SpeedNormal];
    QTest::newRow("hot") << (raised | int(QStyle::State_MouseOver)) << speed << skinA.master[SpeedHot];
    QTest::newRow("pressed") << int(QStyle::State_Sunken | QStyle::State_Enabled) << speed
                             << skinA.master[SpeedPressed];
    // Both states apply at once here, and the pressed image must win over the hot one.
    QTest::newRow("pressed under the mouse")
        << int(QStyle::State_Sunken | QStyle::State_Enabled | QStyle::State_MouseOver) << speed
        << skinA.master[SpeedPressed];
    QTest::newRow("disabled") << int(QStyle::State_Raised) << speed << skinA.master[SpeedDisabled];
    // The state is the same as in the first row and just the property differs, so the changed
    // colour can come from nothing but the section name.
    QTest::newRow("section from the property") << raised << QStringLiteral("BUTTON") << skinA.button[ButtonNormal];
}

void TestSkinStyle::speedButtonPanel()
{
    QFETCH(int, state);
    QFETCH(QString, section);
    QFETCH(QColor, expected);
    QString error;
    const auto data = SkinData::fromFiles(skinA.files(), &error);
    QVERIFY2(data, qPrintable(error));
    // The style is built directly on the skin's data, without a manager, so the rows can set any
    // combination of state flags without showing a window.
    SkinStyle style(data);
    QWidget widget;
    widget.setProperty("SkinSection", section);

    QImage image(17, 17, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents. Starting from transparent means that a panel which was
    // not drawn cannot match the expected colour by chance.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QStyleOption option;
    // No initFrom() is called here, so the rectangle has to be set by hand; the default one is
    // empty and would leave nothing to draw on.
    option.rect = image.rect();
    option.state = QStyle::State(state);
    style.drawPrimitive(QStyle::PE_PanelButtonTool, &option, &painter, &widget);
    // The painter is ended before the pixels are read, so that the drawing is complete and the
    // image is no longer in use.
    painter.end();
    QCOMPARE(image.pixelColor(1, 1), expected);
    QCOMPARE(image.pixelColor(8, 15), expected);
}

void TestSkinStyle::speedButtonInWindow_data()
{
    QTest::addColumn<int>("hue");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("down");
    QTest::addColumn<int>("cell");
    QTest::newRow("normal, skin A") << 0 << true << false << int(SpeedNormal);
    QTest::newRow("pressed, skin A") << 0 << true << true << int(SpeedPressed);
    QTest::newRow("disabled, skin B") << 200 << false << false << int(SpeedDisabled);
    QTest::newRow("pressed, skin B") << 200 << true << true << int(SpeedPressed);
}

void TestSkinStyle::speedButtonInWindow()
{
    QFETCH(int, hue);
    QFETCH(bool, enabled);
    QFETCH(bool, down);
    QFETCH(int, cell);
    const FlatSkin &skin = skinFor(hue);
    QTemporaryDir dir;
    const auto manager = applySkin(skin, dir);
    QVERIFY(manager);

    QWidget window;
    window.setFixedSize(60, 40);
    auto *button = new SpeedButton(&window);
    button->move(30, 15);
    button->setEnabled(enabled);
    button->setDown(down);
    const QImage image = shown(window);
    QVERIFY(!image.isNull());
    QCOMPARE(colorAt(image, button, QPoint(2, 2)), skin.master[size_t(cell)]);
    // The widget paints the glyph after the panel, so red here also shows that the style was
    // finished before paintEvent() went on.
    QCOMPARE(colorAt(image, button, QPoint(8, 8)), QColor(Qt::red)); // the glyph stays on top
}

void TestSkinStyle::scrollBar_data()
{
    QTest::addColumn<int>("hue");
    QTest::addColumn<Qt::Orientation>("orientation");
    QTest::newRow("vertical, skin A") << 0 << Qt::Vertical;
    QTest::newRow("horizontal, skin A") << 0 << Qt::Horizontal;
    QTest::newRow("vertical, skin B") << 200 << Qt::Vertical;
}

void TestSkinStyle::scrollBar()
{
    QFETCH(int, hue);
    QFETCH(Qt::Orientation, orientation);
    const FlatSkin &skin = skinFor(hue);
    QTemporaryDir dir;
    const auto manager = applySkin(skin, dir);
    QVERIFY(manager);

    QWidget window;
    window.setFixedSize(220, 220);
    auto *bar = new QScrollBar(orientation, &window);
    bar->setRange(0, 100);
    bar->setPageStep(20);
    // The thickness comes from the skin through the style, so it must be asked for after the skin
    // is applied. It also sets the bar's geometry and the sample points below.
    const int extent = bar->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar);
    QCOMPARE(extent, 16); // [SCROLLBAR] Width
    bar->setGeometry(orientation == Qt::Vertical ? QRect(10, 10, extent, 200) : QRect(10, 10, 200, extent));
    const QImage image = shown(window);
    QVERIFY(!image.isNull());

    // Along the bar: the first arrow button, the slider right after it, the groove near the end.
    auto along = [&](int pos, int across) {
        return orientation == Qt::Vertical ? QPoint(across, pos) : QPoint(pos, across);
    };
    QCOMPARE(colorAt(image, bar, along(1, 1)), skin.master[ScrollButton]);
    // The value is still 0, the minimum, so the slider rests against the first button. With an
    // extent of 16 it is sampled at 20, 4 pixels past that button.
    QCOMPARE(colorAt(image, bar, along(extent + 4, 2)), skin.master[Slider]);
    // The last button starts at 200 - 16 = 184, so 181 is the groove just before it, at the far
    // end from the slider.
    QCOMPARE(colorAt(image, bar, along(200 - extent - 3, 2)), skin.master[Groove]);
}

void TestSkinStyle::messageBox()
{
    QFETCH(int, hue);
    const FlatSkin &skin = skinFor(hue);
    QTemporaryDir dir;
    const auto manager = applySkin(skin, dir);
    QVERIFY(manager);

    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Ведарий"), QStringLiteral("Аз — первая буква."),
                    QMessageBox::Ok);
    const QImage image = shown(box);
    QVERIFY(!image.isNull());
    QCOMPARE(image.pixelColor(2, 2), skin.general);
    QAbstractButton *ok = box.button(QMessageBox::Ok);
    QVERIFY(ok);
    // The box's layout decides the button's size, so the point is derived from its actual height:
    // close to the left edge, halfway down.
    const QColor panel = colorAt(image, ok, QPoint(3, ok->height() / 2));
    // The box may give its button the focus or make it the default, so the exact state is not
    // known. Any of the skin's button colours is accepted; a colour from outside the skin is not.
    QVERIFY2(std::find(skin.button.begin(), skin.button.end(), panel) != skin.button.end(), qPrintable(panel.name()));
}

void TestSkinStyle::rules_data()
{
    QTest::addColumn<int>("rules");
    QTest::addColumn<bool>("buttonSkinned");
    QTest::addColumn<bool>("dialogSkinned");
    using M = TsSkinManager;
    // StdForms is set in all three rows, so the plain window must have the skin's background each
    // time. The other rows drop one rule each, to show that controls and dialogs are switched
    // separately.
    QTest::newRow("everything") << int(M::StdForms | M::StdDialogs | M::Controls) << true << true;
    QTest::newRow("no controls") << int(M::StdForms | M::StdDialogs) << false << true;
    QTest::newRow("no dialogs") << int(M::StdForms | M::Controls) << true << false;
}

void TestSkinStyle::rules()
{
    QFETCH(int, rules);
    QFETCH(bool, buttonSkinned);
    QFETCH(bool, dialogSkinned);
    QTemporaryDir dir;
    const auto manager = applySkin(skinA, dir, TsSkinManager::SkinningRules(rules));
    QVERIFY(manager);

    QWidget window;
    window.setFixedSize(200, 80);
    auto *button = new QPushButton(QStringLiteral("OK"), &window);
    button->setFocusPolicy(Qt::NoFocus);
    button->setGeometry(20, 20, 120, 30);
    const QImage image = shown(window);
    QVERIFY(!image.isNull());
    QCOMPARE(image.pixelColor(5, 5), skinA.general);
    // Comparing the result with the flag tests both directions: where controls are not in the
    // rules, the button must not have the skin's colour.
    QCOMPARE(colorAt(image, button, QPoint(6, 15)) == skinA.button[ButtonNormal], buttonSkinned);

    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Ведарий"), QStringLiteral("Буки"), QMessageBox::Ok);
    const QImage boxImage = shown(box);
    QVERIFY(!boxImage.isNull());
    // The dialog is checked by its background in the corner, which must differ from the skin's
    // general colour when StdDialogs is left out, though the window above still has it.
    QCOMPARE(boxImage.pixelColor(2, 2) == skinA.general, dialogSkinned);
}

// A stretched piece is drawn in bands of rows: whatever its height, the very pixels the painter
// draws it with at once, smooth or not, within a clip the painter had already.
void TestSkinStyle::stretchedInBands_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("smooth");
    QTest::addColumn<QRect>("clip");
    for (const int height : {10, 64, 65, 129, 300})
        for (const bool smooth : {true, false})
            QTest::addRow("%d rows, %s", height, smooth ? "smooth" : "fast") << height << smooth << QRect();
    QTest::addRow("300 rows within a clip") << 300 << true << QRect(3, 50, 20, 170);
}

void TestSkinStyle::stretchedInBands()
{
    QFETCH(int, height);
    QFETCH(bool, smooth);
    QFETCH(QRect, clip);
    // A source of distinct pixels, so that every sampled position shows.
    QImage source(9, 7, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixel(x, y, qRgba(x * 28, y * 36, (x * y * 5) & 0xff, 255));
    const QRect from(1, 1, 7, 5);
    const QRect target(2, 3, 29, height);
    const auto drawn = [&](bool inBands) {
        QImage image(40, height + 10, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        if (!clip.isNull())
            painter.setClipRect(clip);
        if (inBands)
            SkinPainter::drawStretched(&painter, target, source, from);
        else
            painter.drawImage(target, source, from);
        return image;
    };
    const QImage once = drawn(false);
    QVERIFY(once.pixel(target.center()) != qRgb(255, 255, 255));
    QCOMPARE(drawn(true), once);
}

QTEST_MAIN(TestSkinStyle)
#include "tst_skinstyle.moc"
