#include "widgets/tlistbox.h"

#include "widgets/tlistmodel.h"

#include <QCursor>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

void TListBox::paintEvent(QPaintEvent *event)
{
    paintRows(event->rect());
    // The type-ahead's index is made once the filled list is on the screen, not before.
    if (std::exchange(m_prepareSearch, false))
        m_strings.prepareSearch();
}

// The row under the pointer is drawn hovered. The view tracks it on the same events the list
// view does, its own record of it being out of reach.
bool TListBox::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove: m_hover = indexAt(static_cast<QHoverEvent *>(event)->position().toPoint()); break;
    case QEvent::HoverLeave:
    case QEvent::Leave: m_hover = QPersistentModelIndex(); break;
    default: break;
    }
    return QListView::viewportEvent(event);
}

void TListBox::mouseMoveEvent(QMouseEvent *event)
{
    // The row under the pointer before the move scrolls the view, as the view's own handler
    // takes it.
    const State now = state();
    if (isVisible() && now != ExpandingState && now != CollapsingState && now != DraggingState)
        m_hover = indexAt(event->position().toPoint());
    QListView::mouseMoveEvent(event);
}

void TListBox::verticalScrollbarValueChanged(int value)
{
    QListView::verticalScrollbarValueChanged(value);
    const QPoint pointer = viewport()->mapFromGlobal(QCursor::pos());
    if (viewport()->rect().contains(pointer))
        m_hover = indexAt(pointer);
}

void TListBox::paintRows(const QRect &area)
{
    // Only the rows in the exposed area, each with the style option the list view gives it.
    if (!itemDelegate())
        return;
    const ListGeometry geometry = rowGeometry();
    const int first = std::max(geometry.rowAt(area.top()), 0);
    const int last = std::min(geometry.rowAt(area.bottom()), geometry.rows - 1);
    if (first > last)
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QPainter painter(viewport());
    const QModelIndex current = currentIndex();
    const QItemSelectionModel *selections = selectionModel();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const QStyle::State state = option.state;
    const bool enabled = state & QStyle::State_Enabled;
    const bool editing = this->state() == EditingState;
    const bool alternate = alternatingRowColors();
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = indexOfRow(row);
        option.rect = geometry.rowRect(row);
        option.state = state;
        if (selections && selections->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (enabled) {
            QPalette::ColorGroup group = QPalette::Normal;
            if (!(m_model->flags(index) & Qt::ItemIsEnabled)) {
                option.state &= ~QStyle::State_Enabled;
                group = QPalette::Disabled;
            }
            option.palette.setCurrentColorGroup(group);
        }
        if (focus && index == current) {
            option.state |= QStyle::State_HasFocus;
            if (editing)
                option.state |= QStyle::State_Editing;
        }
        option.state.setFlag(QStyle::State_MouseOver, index == m_hover);
        if (alternate) {
            option.features.setFlag(QStyleOptionViewItem::Alternate, row & 1);
            QStyleOptionViewItem band = option;
            band.state &= ~QStyle::State_Selected;
            style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &band, &painter, this);
        }
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}
