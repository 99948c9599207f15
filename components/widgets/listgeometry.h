#pragma once

// Where the rows of a list view of rows all one height lie: a value computed from four numbers
// (the row height, the number of rows, the top row and the viewport's size), with every answer
// the list view's own layout would give in list mode, top to bottom, without wrapping or
// spacing, scrolling per item. Nothing is laid out per row, however many rows there are.

#include <QPoint>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <optional>

struct ListGeometry
{
    int rowHeight = 1; // at least 1
    int rows = 0;
    int top = 0; // the row at the top of the viewport, kept within 0 .. rows
    QSize viewport;

    // Where a row would start, in viewport coordinates, however far outside them.
    std::int64_t rowTop(int row) const { return (std::int64_t(row) - top) * rowHeight; }
    // A row's rectangle, as wide as the viewport; far rows are kept inside int, off the screen.
    QRect rowRect(int row) const;
    // The row whose band holds viewport y, a row of the list or not.
    int rowAt(int y) const;
    // The row at a point of the viewport; -1 where there is none.
    int rowAt(QPoint point) const;
    // Where the contents start above the viewport, in pixels.
    int offset() const;

    // The vertical scroll bar, counting rows: a page is the rows wholly in view, and the last page
    // ends with the last row; when every row fits there is nothing to scroll.
    struct ScrollRange
    {
        int pageStep = 0;
        int maximum = 0;
    };
    ScrollRange scrollRange() const;
    // The pixels the viewport moves by when the top row moves by rows, bounded: a move of more
    // than the viewport repaints it all whatever its size.
    int scrollPixels(int rows) const;

    // The row a page up or down from row lands on.
    int pageTarget(int row, bool down) const;

    enum class Place { Top, Bottom, Center };
    // Whether the row lies wholly in the viewport.
    bool showsWhole(int row) const;
    // Where a row must go to be wholly in view: none when it is already, or when it cannot be.
    std::optional<Place> placeToShow(int row) const;
    // The top row that puts row at place.
    int topFor(int row, Place place) const;
};
