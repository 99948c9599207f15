// Draws Master.bmp and ButtonHuge.bmp of the internal Golden skin into the folder given on
// the command line. The build runs it and packs the result with Golden/Options.dat, whose
// regions point at the places drawn here. Magenta (255,0,255) is the skin's transparent colour.
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <cstdio>

namespace {

const QColor gold(210, 183, 125);
const QColor lightGold(240, 222, 170);
const QColor paleGold(226, 204, 150);
const QColor deepGold(168, 134, 56);
const QColor darkGold(135, 113, 37);
const QColor outline(98, 78, 24);
const QColor parchment(247, 238, 214);
const QColor magenta(255, 0, 255);

QLinearGradient vertical(const QRect &r, std::initializer_list<std::pair<qreal, QColor>> stops)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    for (const auto &[at, color] : stops)
        g.setColorAt(at, color);
    return g;
}

QLinearGradient horizontal(const QRect &r, std::initializer_list<std::pair<qreal, QColor>> stops)
{
    QLinearGradient g(r.topLeft(), r.topRight());
    for (const auto &[at, color] : stops)
        g.setColorAt(at, color);
    return g;
}

// A 1-pixel rectangle outline inside r.
void box(QPainter &p, const QRect &r, const QColor &color)
{
    p.fillRect(r.left(), r.top(), r.width(), 1, color);
    p.fillRect(r.left(), r.bottom(), r.width(), 1, color);
    p.fillRect(r.left(), r.top(), 1, r.height(), color);
    p.fillRect(r.right(), r.top(), 1, r.height(), color);
}

// A bevelled gold panel: gradient body, light top-left edge, dark bottom-right edge, border.
void panel(QPainter &p, const QRect &r, const QColor &top, const QColor &bottom, const QColor &border, bool sunken,
           bool rounded)
{
    const QColor middle((top.red() + bottom.red()) / 2, (top.green() + bottom.green()) / 2,
                        (top.blue() + bottom.blue()) / 2);
    p.fillRect(r.adjusted(1, 1, -1, -1), vertical(r, {{0, top}, {0.5, middle}, {1, bottom}}));
    const QColor hi = sunken ? bottom.darker(115) : top.lighter(112);
    const QColor lo = sunken ? top.lighter(106) : bottom.darker(112);
    p.fillRect(r.left() + 1, r.top() + 1, r.width() - 2, 1, hi);
    p.fillRect(r.left() + 1, r.top() + 1, 1, r.height() - 2, hi);
    p.fillRect(r.left() + 1, r.bottom() - 1, r.width() - 2, 1, lo);
    p.fillRect(r.right() - 1, r.top() + 1, 1, r.height() - 2, lo);
    box(p, r, border);
    if (rounded) {
        // Clip the four corner pixels with the transparent colour for a softly rounded look.
        for (const QPoint &c : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
            p.fillRect(QRect(c, QSize(1, 1)), magenta);
        p.fillRect(r.left() + 1, r.top() + 1, 1, 1, border);
        p.fillRect(r.right() - 1, r.top() + 1, 1, 1, border);
        p.fillRect(r.left() + 1, r.bottom() - 1, 1, 1, border);
        p.fillRect(r.right() - 1, r.bottom() - 1, 1, 1, border);
    }
}

QImage drawMaster()
{
    QImage img(128, 160, QImage::Format_RGB32);
    img.fill(magenta);
    QPainter p(&img);

    // FORM (0,0,32,32), margins 5: dark outline, a 3-pixel gold bevel, an inner dark line.
    const QRect form(0, 0, 32, 32);
    p.fillRect(form, gold);
    box(p, form, outline);
    for (int i = 1; i <= 3; ++i) {
        const QRect ring = form.adjusted(i, i, -i, -i);
        const QColor c = i == 1 ? lightGold : i == 2 ? paleGold : deepGold.lighter(115);
        box(p, ring, c);
    }
    box(p, form.adjusted(4, 4, -4, -4), darkGold);

    // CAPTION (32,0,32,22): a polished gold bar.
    const QRect caption(32, 0, 32, 22);
    p.fillRect(caption, vertical(caption, {{0, QColor(246, 230, 182)},
                                           {0.45, QColor(222, 192, 116)},
                                           {0.55, QColor(208, 174, 92)},
                                           {1, QColor(186, 150, 64)}}));
    p.fillRect(caption.left(), caption.top(), caption.width(), 1, QColor(252, 242, 210));
    p.fillRect(caption.left(), caption.bottom(), caption.width(), 1, darkGold);

    // SPEEDBUTTON states (0..51, 32, 17x17).
    panel(p, QRect(0, 32, 17, 17), lightGold, deepGold.lighter(110), darkGold, false, false);
    panel(p, QRect(17, 32, 17, 17), QColor(252, 238, 196), QColor(206, 172, 90), darkGold, false, false);
    panel(p, QRect(34, 32, 17, 17), deepGold, paleGold, outline, true, false);
    panel(p, QRect(51, 32, 17, 17), QColor(224, 212, 184), QColor(196, 182, 150), QColor(170, 156, 120), false, false);

    // EDIT / LISTBOX frame (0,56,12,12): dark gold line with an inner shadow over parchment.
    const QRect frame(0, 56, 12, 12);
    p.fillRect(frame, parchment);
    box(p, frame, darkGold);
    p.fillRect(frame.left() + 1, frame.top() + 1, frame.width() - 2, 1, QColor(216, 196, 150));
    p.fillRect(frame.left() + 1, frame.top() + 1, 1, frame.height() - 2, QColor(216, 196, 150));

    // LISTBOX selection (24,56,24,18) and its disabled form (48,56,24,18).
    panel(p, QRect(24, 56, 24, 18), QColor(196, 158, 72), QColor(150, 116, 40), outline, false, false);
    panel(p, QRect(48, 56, 24, 18), QColor(214, 200, 168), QColor(188, 172, 136), QColor(160, 146, 112), false, false);

    // SCROLLBAR groove (0,80,16,32): a sunken channel.
    const QRect groove(0, 80, 16, 32);
    p.fillRect(
        groove,
        horizontal(groove, {{0, QColor(186, 160, 100)}, {0.5, QColor(214, 192, 140)}, {1, QColor(196, 170, 110)}}));
    box(p, groove, QColor(160, 134, 70));
    // Sliders: normal, hot, pressed (16/32/48, 80, 16x32), shaded across their width.
    const QColor sliderTops[] = {lightGold, QColor(252, 238, 196), paleGold};
    const QColor sliderBottoms[] = {deepGold, QColor(200, 164, 80), QColor(150, 118, 44)};
    for (int i = 0; i < 3; ++i) {
        const QRect s(16 + 16 * i, 80, 16, 32);
        p.fillRect(s, horizontal(s, {{0, sliderTops[i]}, {0.6, sliderBottoms[i].lighter(112)}, {1, sliderBottoms[i]}}));
        box(p, s.adjusted(1, 1, -1, -1), sliderTops[i].lighter(108));
        box(p, s, darkGold);
        p.fillRect(QRect(s.topLeft(), QSize(1, 1)), magenta);
        p.fillRect(QRect(s.topRight(), QSize(1, 1)), magenta);
        p.fillRect(QRect(s.bottomLeft(), QSize(1, 1)), magenta);
        p.fillRect(QRect(s.bottomRight(), QSize(1, 1)), magenta);
    }
    // Arrow buttons: normal, hot, pressed, disabled (64..112, 80, 16x16).
    panel(p, QRect(64, 80, 16, 16), lightGold, deepGold.lighter(110), darkGold, false, false);
    panel(p, QRect(80, 80, 16, 16), QColor(252, 238, 196), QColor(206, 172, 90), darkGold, false, false);
    panel(p, QRect(96, 80, 16, 16), deepGold, paleGold, outline, true, false);
    panel(p, QRect(112, 80, 16, 16), QColor(224, 212, 184), QColor(196, 182, 150), QColor(170, 156, 120), false, false);
    // Grip (64,96,8,7): three engraved lines, drawn unscaled in the middle of the slider.
    p.fillRect(QRect(64, 96, 8, 7), magenta);
    for (int i = 0; i < 3; ++i) {
        p.fillRect(64, 96 + 3 * i, 8, 1, darkGold);
        if (i < 2)
            p.fillRect(64, 97 + 3 * i, 8, 1, QColor(250, 236, 196));
    }

    // MENU frame (0,120,12,12) and selection (12,120,24,18).
    const QRect menu(0, 120, 12, 12);
    p.fillRect(menu, parchment);
    box(p, menu, darkGold);
    panel(p, QRect(12, 120, 24, 18), QColor(238, 214, 150), QColor(204, 168, 86), darkGold, false, true);
    // ICOLINE (40,120,24,8): the gold strip behind menu icons, with a dark edge on the right.
    const QRect icoLine(40, 120, 24, 8);
    p.fillRect(icoLine, horizontal(icoLine, {{0, QColor(236, 216, 164)}, {1, QColor(206, 176, 104)}}));
    p.fillRect(icoLine.right() - 1, icoLine.top(), 1, icoLine.height(), QColor(190, 160, 88));
    p.fillRect(icoLine.right(), icoLine.top(), 1, icoLine.height(), QColor(250, 240, 214));
    return img;
}

QImage drawButtonHuge()
{
    QImage img(64, 120, QImage::Format_RGB32);
    img.fill(magenta);
    QPainter p(&img);
    // Normal, hot, pressed, disabled, focused, one under the other.
    panel(p, QRect(0, 0, 64, 24), QColor(246, 230, 184), QColor(190, 154, 70), darkGold, false, true);
    panel(p, QRect(0, 24, 64, 24), QColor(254, 242, 206), QColor(212, 178, 94), darkGold, false, true);
    panel(p, QRect(0, 48, 64, 24), QColor(176, 140, 60), QColor(226, 200, 136), outline, true, true);
    panel(p, QRect(0, 72, 64, 24), QColor(228, 218, 194), QColor(200, 186, 156), QColor(170, 156, 120), false, true);
    panel(p, QRect(0, 96, 64, 24), QColor(246, 230, 184), QColor(190, 154, 70), outline, false, true);
    box(p, QRect(2, 98, 60, 20), QColor(252, 240, 200));
    return img;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.exists() && !QDir().mkpath(out.path()))
        return 1;
    if (!drawMaster().save(out.filePath(QStringLiteral("Master.bmp")), "BMP")
        || !drawButtonHuge().save(out.filePath(QStringLiteral("ButtonHuge.bmp")), "BMP")) {
        std::fprintf(stderr, "cannot write the skin bitmaps\n");
        return 1;
    }
    return 0;
}
