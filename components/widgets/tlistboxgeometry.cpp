#include "widgets/tlistbox.h"

#include "widgets/tlistmodel.h"

#include <QAccessible>
#include <QScrollBar>

#include <algorithm>

// The geometry. The list view's own layout keeps a position for every row; here a row's place
// follows from its number (ListGeometry), and every operation that would consult that layout is
// answered by it instead.

int TListBox::rowCount() const
{
    return m_model->rowCount({});
}

int TListBox::topRow() const
{
    return std::clamp(verticalScrollBar()->value(), 0, rowCount());
}

ListGeometry TListBox::rowGeometry() const
{
    return {m_itemHeight, rowCount(), topRow(), viewport()->size()};
}

QModelIndex TListBox::indexOfRow(int row) const
{
    return m_model->index(row, modelColumn(), rootIndex());
}

bool TListBox::isOwnIndex(const QModelIndex &index) const
{
    return index.isValid() && index.model() == m_model && index.column() == modelColumn()
           && index.parent() == rootIndex() && index.row() < rowCount();
}

void TListBox::layOutIfPending() const
{
    // What the view's layout pass does here is cheap; geometry asked for while it is pending
    // must see the scroll bar it sets, as it would with the list view's own layout.
    const_cast<TListBox *>(this)->executeDelayedItemsLayout();
}

void TListBox::doItemsLayout()
{
    // No per-row work: the scroll bars and a repaint are all a new layout needs.
    // NOLINTNEXTLINE(bugprone-parent-virtual-call): QListView's own would lay out every row
    QAbstractItemView::doItemsLayout();
}

void TListBox::updateGeometries()
{
    horizontalScrollBar()->setRange(0, 0); // the rows are as wide as the view
    QScrollBar *bar = verticalScrollBar();
    if (geometry().isEmpty() || rowCount() <= 0) {
        bar->setRange(0, 0);
    } else {
        const ListGeometry::ScrollRange range = rowGeometry().scrollRange();
        bar->setSingleStep(1);
        bar->setPageStep(range.pageStep);
        bar->setRange(0, range.maximum);
    }
    // NOLINTNEXTLINE(bugprone-parent-virtual-call): QListView's own would lay out every row
    QAbstractItemView::updateGeometries();
}

int TListBox::horizontalOffset() const
{
    const QScrollBar *bar = horizontalScrollBar();
    return isRightToLeft() ? bar->maximum() - bar->value() : bar->value();
}

int TListBox::verticalOffset() const
{
    return rowGeometry().offset();
}

void TListBox::scrollContentsBy(int dx, int dy)
{
    // The list view's own handler also stops a pending scroll to the pressed row, which the
    // user's scrolling cancels; with nothing laid out, that is all it does for no movement.
    QListView::scrollContentsBy(0, 0);
    // dy counts rows; the viewport moves by pixels.
    // NOLINTNEXTLINE(bugprone-parent-virtual-call): QListView's own would lay out every row
    QAbstractItemView::scrollContentsBy(isRightToLeft() ? -dx : dx, rowGeometry().scrollPixels(dy));
}

QRect TListBox::visualRect(const QModelIndex &index) const
{
    layOutIfPending();
    return isOwnIndex(index) ? rowGeometry().rowRect(index.row()) : QRect();
}

QModelIndex TListBox::indexAt(const QPoint &point) const
{
    layOutIfPending();
    const int row = rowGeometry().rowAt(point);
    return row < 0 ? QModelIndex() : indexOfRow(row);
}

void TListBox::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (index.parent() != rootIndex() || index.column() != modelColumn())
        return;
    const QRect rect = visualRect(index);
    if (!rect.isValid())
        return;
    const ListGeometry geometry = rowGeometry();
    const int row = index.row();
    ListGeometry::Place place = ListGeometry::Place::Top;
    if (hint == EnsureVisible) {
        if (geometry.showsWhole(row)) {
            viewport()->update(rect);
            return;
        }
        const std::optional<ListGeometry::Place> needed = geometry.placeToShow(row);
        if (!needed)
            return;
        place = *needed;
    } else if (hint == PositionAtBottom) {
        place = ListGeometry::Place::Bottom;
    } else if (hint == PositionAtCenter) {
        place = ListGeometry::Place::Center;
    }
    verticalScrollBar()->setValue(geometry.topFor(row, place));
}

QModelIndex TListBox::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    layOutIfPending();
    const int rows = rowCount();
    const QModelIndex current = currentIndex();
    if (rows <= 0)
        return {};
    if (!current.isValid())
        return indexOfRow(0);
    const int row = current.row();
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious: return row > 0 ? indexOfRow(row - 1) : current;
    case MoveDown:
    case MoveNext: return row + 1 < rows ? indexOfRow(row + 1) : current;
    case MovePageUp:
    case MovePageDown: {
        const int target = rowGeometry().pageTarget(row, cursorAction == MovePageDown);
        return target == row ? current : indexOfRow(target);
    }
    case MoveHome: return indexOfRow(0);
    case MoveEnd: return indexOfRow(rows - 1);
    case MoveLeft:
    case MoveRight: break;
    }
    return current;
}

void TListBox::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    layOutIfPending();
    const ListGeometry geometry = rowGeometry();
    const int rows = geometry.rows;
    const int x = std::max(rect.left(), 0);
    const bool across = x <= rect.right() && x < viewport()->width();
    int first = geometry.rowAt(rect.top());
    int last = geometry.rowAt(rect.bottom());
    if (first > last)
        std::swap(first, last);
    QItemSelection selection;
    if (state() == DragSelectingState) {
        // A band selects every row it touches.
        first = std::max(first, 0);
        last = std::min(last, rows - 1);
    } else if (first < 0 || first >= rows || last < 0 || last >= rows) {
        first = 0; // a click or a range that ends off the rows selects none
        last = -1;
    }
    if (across && first <= last)
        selection.select(indexOfRow(first), indexOfRow(last));
    selectionModel()->select(selection, command);
}

QRegion TListBox::visualRegionForSelection(const QItemSelection &selection) const
{
    layOutIfPending();
    QRegion region;
    const ListGeometry geometry = rowGeometry();
    const QRect area = viewport()->rect();
    for (const QItemSelectionRange &range : selection) {
        if (!range.isValid() || range.parent() != rootIndex() || range.left() > modelColumn()
            || range.right() < modelColumn())
            continue;
        const std::int64_t top = std::max<std::int64_t>(geometry.rowTop(range.top()), area.top() - 1);
        const std::int64_t bottom =
            std::min<std::int64_t>(geometry.rowTop(range.bottom()) + m_itemHeight - 1, area.bottom() + 1);
        if (top <= bottom)
            region += QRect(QPoint(0, int(top)), QPoint(area.width() - 1, int(bottom))).intersected(area);
    }
    return region;
}

void TListBox::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    // The list view's own handler asks its row layout for the rows it announces; a row's
    // accessible number is its row here.
    if (QAccessible::isActive()) {
        const QModelIndex added = selected.indexes().value(0);
        if (added.isValid()) {
            QAccessibleEvent event(this, QAccessible::SelectionAdd);
            event.setChild(added.row());
            QAccessible::updateAccessibility(&event);
        }
        const QModelIndex removed = deselected.indexes().value(0);
        if (removed.isValid()) {
            QAccessibleEvent event(this, QAccessible::SelectionRemove);
            event.setChild(removed.row());
            QAccessible::updateAccessibility(&event);
        }
    }
    // NOLINTNEXTLINE(bugprone-parent-virtual-call): QListView's own would lay out every row
    QAbstractItemView::selectionChanged(selected, deselected);
}

void TListBox::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    if (QAccessible::isActive() && current.isValid()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(current.row());
        QAccessible::updateAccessibility(&event);
    }
    // NOLINTNEXTLINE(bugprone-parent-virtual-call): QListView's own would lay out every row
    QAbstractItemView::currentChanged(current, previous);
}
