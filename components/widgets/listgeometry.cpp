#include "widgets/listgeometry.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

// Viewport coordinates of far rows are kept inside int; anything that far is off the screen.
int clampToInt(std::int64_t value)
{
    constexpr std::int64_t limit = std::numeric_limits<int>::max() / 2;
    return int(std::clamp<std::int64_t>(value, -limit, limit));
}

// Floor division: the band of a coordinate above the top is negative too.
std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

} // namespace

QRect ListGeometry::rowRect(int row) const
{
    return {0, clampToInt(rowTop(row)), viewport.width(), rowHeight};
}

int ListGeometry::rowAt(int y) const
{
    return clampToInt(top + floorDiv(y, rowHeight));
}

int ListGeometry::rowAt(QPoint point) const
{
    const int row = rowAt(point.y());
    return row < 0 || row >= rows || point.x() < 0 || point.x() >= viewport.width() ? -1 : row;
}

int ListGeometry::offset() const
{
    return clampToInt(std::int64_t(top) * rowHeight);
}

ListGeometry::ScrollRange ListGeometry::scrollRange() const
{
    if (rows <= 0)
        return {};
    const bool fits = std::int64_t(rows) * rowHeight <= viewport.height();
    const int page = fits ? rows + 1 : viewport.height() / rowHeight;
    return {page, rows - page};
}

int ListGeometry::scrollPixels(int by) const
{
    const std::int64_t before = std::clamp<std::int64_t>(std::int64_t(top) + by, 0, rows);
    const std::int64_t limit = 2 * std::int64_t(std::max(viewport.height(), 1));
    return int(std::clamp<std::int64_t>((before - top) * rowHeight, -limit, limit));
}

int ListGeometry::pageTarget(int row, bool down) const
{
    // A page moves the row by the rows in view less one. As the list view does it: a band one row
    // high, placed a viewport away less two rows and kept inside the contents, steps a row at a
    // time until it meets a row other than this one; of the rows it meets, the nearest wins.
    // For a viewport at least one row high and rows of 2 px or more, that comes to
    // row ± max(1, rows in view - 1), clamped to the rows; a shorter viewport and rows of 1 px
    // take the band's odd steps, which only the walk gives.
    const std::int64_t h = rowHeight;
    const std::int64_t count = rows;
    const std::int64_t contents = count * h;
    std::int64_t from = row * h;
    std::int64_t to = 0;
    if (down) {
        from += viewport.height() - 2 * h;
        to = from + h - 1;
        if (to > contents - h) {
            to = contents - h;
            from = to - h + 1;
        }
    } else {
        from -= viewport.height() - 2 * h;
        if (from < h)
            from = h;
        to = from + h - 1;
    }
    for (;;) {
        const std::int64_t step = to - from + 1;
        from += down ? step : -step;
        to += down ? step : -step;
        if (down ? from >= contents : to <= 0)
            return row;
        if (down)
            to = std::min(to, contents);
        else
            from = std::max<std::int64_t>(from, 0);
        // The rows the band touches; a band starting at the very end still touches the last.
        if (contents < from)
            continue;
        const std::int64_t first = std::clamp<std::int64_t>(floorDiv(from, h), 0, count - 1);
        const std::int64_t last = std::min(count - 1, floorDiv(to, h));
        std::int64_t best = -1;
        for (std::int64_t r = first; r <= last; ++r)
            if (r != row && (best < 0 || std::abs(r - row) < std::abs(best - row)))
                best = r;
        if (best >= 0)
            return int(best);
    }
}

bool ListGeometry::showsWhole(int row) const
{
    return QRect(QPoint(0, 0), viewport).contains(rowRect(row));
}

std::optional<ListGeometry::Place> ListGeometry::placeToShow(int row) const
{
    const QRect area(QPoint(0, 0), viewport);
    const QRect rect = rowRect(row);
    if (area.contains(rect))
        return std::nullopt;
    if (rect.top() < area.top())
        return Place::Top;
    if (rect.bottom() > area.bottom())
        return Place::Bottom;
    return std::nullopt;
}

int ListGeometry::topFor(int row, Place place) const
{
    // The rows that share the viewport with this one when it is the last in view: as many as fit
    // wholly, at least this one, and no more than there are above it.
    const int shown = std::clamp(viewport.height() / rowHeight, 1, row + 1);
    switch (place) {
    case Place::Top: return row;
    case Place::Bottom: return row - shown + 1;
    case Place::Center: return row - shown / 2;
    }
    return row;
}
