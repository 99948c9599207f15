// The main window as the skin draws it: the caption bar with its title, the gold frame, the
// golden background, brown text, the close button's glyph; another skin changes the colours.

#include "skin/tsskinmanager.h"
#include "skinfixture.h"
#include "testkit.h"
#include "unit1.h"
#include "widgets/tdbmemo.h"
#include "widgets/tlistbox.h"
#include "widgets/tsspeedbutton.h"

#include <QTest>

namespace {

using testkit::hasColour;

int distance(QColor a, QColor b)
{
    return testkit::colourDistance(a, b);
}

struct Window
{
    testkit::WorkingFolder folder;
    std::unique_ptr<TForm1> form;

    Window()
    {
        folder.writeGlos(fixture::Store::Sqlite, {{"Абзац", "Отступ."}, {"Глосса", "Толкование."}});
        form = std::make_unique<TForm1>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    // The whole window, as the screen would show it, in its own pixels.
    QImage grab() const { return form->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // A point of the client area in window coordinates.
    QPoint client(int x, int y) const { return form->clientArea()->mapTo(form.get(), QPoint(x, y)); }
    QRect clientRect(const QRect &r) const { return QRect(client(r.x(), r.y()), r.size()); }
    std::shared_ptr<const SkinData> skin() const { return form->sSkinManager1->skin(); }
};

} // namespace

class TestMainLook : public QObject
{
    Q_OBJECT

private slots:
    void theInternalSkinIsChosen();
    void frameAndCaptionBar();
    void backgroundTextAndGlyph();
    void anotherSkinChangesTheColours();
    void theFocusedListOutlinesItsTerm();
};

void TestMainLook::theInternalSkinIsChosen()
{
    // No skin folder is installed where the tests run, so the skin is the one carried inside.
    Window w;
    QCOMPARE(w.form->sSkinManager1->skinName(), QStringLiteral("Golden (internal)"));
    QVERIFY(w.form->sSkinManager1->isActive());
    QCOMPARE(w.skin()->color("GENERAL", "Color"), QColor(210, 183, 125));
    QCOMPARE(w.skin()->color("GENERAL", "FontColor"), QColor(70, 52, 19));
    QCOMPARE(w.skin()->color("GENERAL", "BorderColor"), QColor(135, 113, 37));
}

void TestMainLook::frameAndCaptionBar()
{
    Window w;
    const QImage shot = w.grab();
    const QPoint origin = w.client(0, 0);
    QVERIFY2(origin.x() > 0 && origin.y() > origin.x(), "the client area sits inside a frame, below a caption bar");
    QCOMPARE(w.form->clientArea()->size(), QSize(497, 274));

    // The frame is drawn from the skin's FORM image, on all four sides.
    const QImage frame = w.skin()->image("FORM", "Image");
    // (The middle of each edge is stretched, so neighbouring shades may blend by a step.)
    QVERIFY(distance(shot.pixelColor(1, shot.height() / 2), frame.pixelColor(1, frame.height() / 2)) <= 6);
    QVERIFY(distance(shot.pixelColor(shot.width() - 2, shot.height() / 2),
                     frame.pixelColor(frame.width() - 2, frame.height() / 2))
            <= 6);
    QVERIFY(distance(shot.pixelColor(shot.width() / 2, shot.height() - 2),
                     frame.pixelColor(frame.width() / 2, frame.height() - 2))
            <= 6);
    QVERIFY(distance(shot.pixelColor(1, shot.height() / 2), QColor(210, 183, 125)) > 6);

    // The caption bar carries the title in the caption's text colour and no buttons.
    const QRect caption(origin.x(), 1, shot.width() - 2 * origin.x(), origin.y() - 2);
    QVERIFY(hasColour(shot, caption.adjusted(0, 0, -caption.width() / 2, 0), w.skin()->color("CAPTION", "FontColor")));
    QVERIFY(
        !hasColour(shot, caption.adjusted(caption.width() / 2, 0, 0, 0), w.skin()->color("CAPTION", "FontColor"), 60));
}

void TestMainLook::backgroundTextAndGlyph()
{
    Window w;
    const QImage shot = w.grab();
    // Between the controls the window shows the skin's light gold.
    QCOMPARE(shot.pixelColor(w.client(8, 120)), QColor(210, 183, 125));
    QCOMPARE(shot.pixelColor(w.client(160, 120)), QColor(210, 183, 125));
    // The terms are written in dark brown on the list's own colour.
    TListBox *list = w.form->ListBox1;
    const QRect firstItem = list->visualRect(list->model()->index(0, 0));
    const QRect item(list->viewport()->mapTo(w.form.get(), firstItem.topLeft()), firstItem.size());
    QVERIFY(hasColour(shot, item, QColor(70, 52, 19), 12));
    QCOMPARE(shot.pixelColor(list->viewport()->mapTo(w.form.get(), QPoint(60, list->viewport()->height() - 10))),
             w.skin()->color("LISTBOX", "Color"));
    // The close button shows its glyph, the red cross, over the skinned panel.
    TsSpeedButton *button = w.form->sSpeedButton1;
    const QPoint centre = button->mapTo(w.form.get(), QPoint(8, 8));
    QCOMPARE(shot.pixelColor(centre), QColor(0xD2, 0x1C, 0x1C));
    const QPoint corner = button->mapTo(w.form.get(), QPoint(0, 0));
    QVERIFY(shot.pixelColor(corner) != QColor(210, 183, 125)
            || shot.pixelColor(corner + QPoint(16, 16)) != QColor(210, 183, 125));
}

void TestMainLook::theFocusedListOutlinesItsTerm()
{
    // The focused list outlines its current term dotted, in the skin's focus colour, inside
    // the selection image's border (the Golden skin draws that border in the same colour),
    // and only while it has the focus.
    Window w;
    TListBox *list = w.form->ListBox1;
    const QRect first = list->visualRect(list->model()->index(0, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first.center());
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    list->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(list->hasFocus());
    const QColor outline = w.skin()->color("LISTBOX", "FocusColor");
    QVERIFY(outline.isValid());
    // Pixels of that colour in the item's inner rows, across the columns of its left edge.
    const auto dots = [&] {
        const QImage shot = w.grab();
        const QPoint corner = list->viewport()->mapTo(w.form.get(), first.topLeft());
        int count = 0;
        for (int x = 0; x < 5; ++x)
            for (int y = 3; y < first.height() - 3; ++y)
                count += distance(shot.pixelColor(corner + QPoint(x, y)), outline) <= 6;
        return count;
    };
    const int focused = dots();
    w.form->DBMemo1->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(!list->hasFocus());
    QCOMPARE(list->currentIndex().row(), 0);
    const int unfocused = dots();
    // A dotted line down the inner rows: every other pixel of them, beside the border's own.
    QVERIFY2(focused - unfocused >= (first.height() - 6) / 2 - 1,
             qPrintable(QStringLiteral("%1 focused, %2 not").arg(focused).arg(unfocused)));
}

void TestMainLook::anotherSkinChangesTheColours()
{
    Window w;
    TListBox *list = w.form->ListBox1;
    const QPoint listBase = list->viewport()->mapTo(w.form.get(), QPoint(60, list->viewport()->height() - 10));
    const QImage golden = w.grab();

    QTemporaryDir skins;
    const Fixture::FlatSkin other(200);
    QVERIFY(Fixture::writeFolder(skins.filePath("Golden"), other.files()));
    TsSkinManager manager;
    manager.setSkinDirectory(skins.path());
    manager.setSkinName(QStringLiteral("Golden"));
    manager.Loaded();
    QCOMPARE(manager.source(), TsSkinManager::Source::Folder);
    w.form->update();
    const QImage recoloured = w.grab();

    // The frame keeps the skin it was built with; the controls follow the skin in force.
    QCOMPARE(recoloured.pixelColor(listBase), other.listBase);
    QVERIFY(recoloured.pixelColor(listBase) != golden.pixelColor(listBase));
    const QRect firstItem = list->visualRect(list->model()->index(0, 0));
    const QRect item(list->viewport()->mapTo(w.form.get(), firstItem.topLeft()), firstItem.size());
    QVERIFY(hasColour(recoloured, item, other.text, 12));
    QVERIFY(!hasColour(golden, item, other.text, 12));
}

VEDARY_TEST_MAIN(TestMainLook)
#include "tst_mainlook.moc"
