#include "skinpainter.h"

#include <QPainter>

#include <algorithm>

// Qt's raster engine shares a fill of an image across more than about a hundred rows among the
// threads of a pool of its own, which it starts on first use: for the few pixels of a skin's
// pieces, starting and waking them costs more than the drawing, at every start. The piece is
// drawn in bands of fewer rows instead, each the same drawing of the whole piece under a clip,
// so that the pixels are the very same.
namespace {
constexpr int BandRows = 64;
} // namespace

void SkinPainter::drawStretched(QPainter *painter, const QRect &target, const QImage &image, const QRect &source)
{
    if (target.height() <= BandRows) {
        painter->drawImage(target, image, source);
        return;
    }
    for (int top = target.top(); top <= target.bottom(); top += BandRows) {
        painter->save();
        painter->setClipRect(QRect(target.left(), top, target.width(), std::min(BandRows, target.bottom() + 1 - top)),
                             Qt::IntersectClip);
        painter->drawImage(target, image, source);
        painter->restore();
    }
}

void SkinPainter::drawNineSlice(QPainter *painter, const QRect &target, const QImage &image, const QMargins &margins,
                                bool drawCentre)
{
    if (target.isEmpty() || image.isNull())
        return;
    auto fit = [](int a, int b, int space) {
        if (a + b <= space)
            return std::pair{a, b};
        const int scaledA = a * space / std::max(1, a + b);
        return std::pair{scaledA, space - scaledA};
    };
    const auto [l, r] = fit(margins.left(), margins.right(), target.width());
    const auto [t, b] = fit(margins.top(), margins.bottom(), target.height());
    const int sw = image.width();
    const int sh = image.height();
    const int sl = margins.left(), sr = margins.right(), st = margins.top(), sb = margins.bottom();

    // Columns and rows as (target start, target size, source start, source size).
    struct Span
    {
        int pos, size, srcPos, srcSize;
    };
    const Span cols[] = {{target.left(), l, 0, sl},
                         {target.left() + l, target.width() - l - r, sl, sw - sl - sr},
                         {target.right() + 1 - r, r, sw - sr, sr}};
    const Span rows[] = {{target.top(), t, 0, st},
                         {target.top() + t, target.height() - t - b, st, sh - st - sb},
                         {target.bottom() + 1 - b, b, sh - sb, sb}};

    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            if (row == 1 && col == 1 && !drawCentre)
                continue;
            const Span &c = cols[col];
            const Span &rw = rows[row];
            if (c.size <= 0 || rw.size <= 0 || c.srcSize <= 0 || rw.srcSize <= 0)
                continue;
            drawStretched(painter, QRect(c.pos, rw.pos, c.size, rw.size), image,
                          QRect(c.srcPos, rw.srcPos, c.srcSize, rw.srcSize));
        }
    }
    painter->restore();
}

bool SkinPainter::drawElement(QPainter *painter, const QRect &target, const SkinData &skin, const QString &section,
                              const QString &key, SkinState state, bool drawCentre)
{
    const QImage image = skin.image(section, key, state);
    if (image.isNull())
        return false;
    drawNineSlice(painter, target, image, skin.margins(section, key), drawCentre);
    return true;
}

SkinState SkinPainter::stateOf(QStyle::State state)
{
    if (!(state & QStyle::State_Enabled))
        return SkinState::Disabled;
    // State_On counts as pressed, so a checked button keeps its pressed image even under the
    // mouse.
    if (state & (QStyle::State_Sunken | QStyle::State_On))
        return SkinState::Pressed;
    if (state & QStyle::State_MouseOver)
        return SkinState::Hot;
    if (state & QStyle::State_HasFocus)
        return SkinState::Focused;
    return SkinState::Normal;
}
