#include "widgets/tlistbox.h"

#include "support/handlers.h"

#include <QAccessible>
#include <QCursor>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>

class TListItemsModel : public QAbstractListModel
{
public:
    TListItemsModel(const TStrings &strings, QObject *parent)
        : QAbstractListModel(parent)
        , m_strings(strings)
    {}

    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : m_strings.Count(); }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_strings.Count())
            return {};
        // A row shows no more than the head of its text, however long the text is.
        return m_strings.head(index.row()).toString();
    }

    using QAbstractListModel::beginInsertRows;
    using QAbstractListModel::beginResetModel;
    using QAbstractListModel::endInsertRows;
    using QAbstractListModel::endResetModel;

private:
    const TStrings &m_strings;
};

namespace {

// Every row is ItemHeight high; the delegate says so to whoever asks for a row's size.
class FixedHeightDelegate : public QStyledItemDelegate
{
public:
    FixedHeightDelegate(const int &height, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_height(height)
    {}
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), m_height};
    }

private:
    const int &m_height;
};

struct Programmatic
{
    explicit Programmatic(int &depth)
        : m_depth(depth)
    {
        ++m_depth;
    }
    ~Programmatic() { --m_depth; }
    int &m_depth;
};

} // namespace

TListBox::TListBox(QWidget *parent)
    : QListView(parent)
    , m_model(new TListItemsModel(m_strings, this))
{
    setModel(m_model);
    setItemDelegate(new FixedHeightDelegate(m_itemHeight, this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setTextElideMode(Qt::ElideNone);
    setWordWrap(false);
    setSpacing(0);
    setFocusPolicy(Qt::StrongFocus);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &TListBox::userSelectionChanged);
}

TListBox::~TListBox() = default;

void TListBox::setSorted(bool sorted)
{
    Programmatic guard(m_programmatic);
    m_model->beginResetModel();
    m_strings.setSorted(sorted);
    m_model->endResetModel();
}

void TListBox::setCollation(std::unique_ptr<Collation> collation)
{
    Programmatic guard(m_programmatic);
    m_model->beginResetModel();
    m_strings.setCollation(std::move(collation));
    m_model->endResetModel();
}

void TListBox::paintEvent(QPaintEvent *event)
{
    paintRows(event->rect());
    // The type-ahead's index is made once the filled list is on the screen, not before.
    if (std::exchange(m_prepareSearch, false))
        m_strings.prepareSearch();
}

void TListBox::setItemHeight(int height)
{
    m_itemHeight = std::max(1, height);
    scheduleDelayedItemsLayout();
}

int TListBox::ItemIndex() const
{
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void TListBox::setItemIndex(int index)
{
    Programmatic guard(m_programmatic);
    if (index < 0 || index >= m_strings.Count()) {
        selectionModel()->clearSelection();
        m_lastReported = -1;
        return;
    }
    const QModelIndex at = m_model->index(index);
    selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
    scrollTo(at);
    m_lastReported = index;
}

void TListBox::userSelectionChanged()
{
    if (m_programmatic > 0)
        return;
    const int now = ItemIndex();
    if (now == m_lastReported || now < 0)
        return;
    m_lastReported = now;
    click();
}

QItemSelectionModel::SelectionFlags TListBox::selectionCommand(const QModelIndex &index, const QEvent *event) const
{
    // A list box of one selection never loses it to the user: Ctrl+click on the selected item
    // and a click below the last one leave it as it is.
    if (!index.isValid())
        return QItemSelectionModel::NoUpdate;
    const QItemSelectionModel::SelectionFlags flags = QListView::selectionCommand(index, event);
    if (flags & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle))
        return QItemSelectionModel::ClearAndSelect;
    return flags;
}

void TListBox::click()
{
    if (OnClick)
        handlers::invoke(OnClick, this);
}

void TListBox::keyPressEvent(QKeyEvent *event)
{
    const QString text = event->text();
    const bool character = !text.isEmpty() && event->key() != Qt::Key_Tab && event->key() != Qt::Key_Backtab
                           && event->key() != Qt::Key_Delete
                           && !(event->modifiers() & Qt::AltModifier && !(event->modifiers() & Qt::ControlModifier));
    if (!character) {
        if (!startSelection(event))
            QListView::keyPressEvent(event);
        return;
    }
    QString key = text;
    // A handler that fails ends the key here, as one that clears it does.
    if (OnKeyPress && !handlers::invoke(OnKeyPress, this, key)) {
        event->accept();
        return;
    }
    if (key.isEmpty()) {
        event->accept();
        return;
    }
    incrementalSearch(key);
    // Backspace, Enter and Escape are left unaccepted: the view's own key handling never sees
    // them, and they travel on to the widgets around the list, the window included. Every other
    // character ends here, so the view's own type-ahead never runs.
    if (key == QLatin1String("\b") || key == QLatin1String("\r") || key == QLatin1String("\x1b"))
        event->ignore();
    else
        event->accept();
}

bool TListBox::startSelection(QKeyEvent *event)
{
    // With nothing selected the navigation keys start from the top (End from the bottom),
    // wherever the view's current index happens to be after the focus came in.
    if (ItemIndex() >= 0 || m_strings.Count() == 0 || (event->modifiers() & ~Qt::KeypadModifier))
        return false;
    int row = 0;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: break;
    case Qt::Key_End: row = m_strings.Count() - 1; break;
    default: return false;
    }
    const QModelIndex at = m_model->index(row);
    selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
    scrollTo(at);
    event->accept();
    return true;
}

void TListBox::incrementalSearch(const QString &key)
{
    if (m_lastKey.isValid() && m_lastKey.elapsed() >= SearchResetMs)
        m_searchText.clear();
    m_lastKey.start();

    if (key == QLatin1String("\b"))
        m_searchText.chop(m_searchText.size() >= 2 && m_searchText.back().isLowSurrogate() ? 2 : 1);
    else
        m_searchText += key;

    const int found = m_searchText.isEmpty() ? (m_strings.Count() > 0 ? 0 : -1) : m_strings.findPrefix(m_searchText);
    if (found < 0)
        return;
    setItemIndex(found);
    click();
}

int TListBox::Items::Count() const
{
    return m_owner.m_strings.Count();
}
QString TListBox::Items::Strings(int index) const
{
    return m_owner.m_strings.Strings(index);
}
std::int64_t TListBox::Items::Objects(int index) const
{
    return m_owner.m_strings.Objects(index);
}
int TListBox::Items::occurrence(int index) const
{
    return m_owner.m_strings.occurrence(index);
}

int TListBox::Items::AddObject(QStringView text, std::int64_t tag)
{
    Programmatic guard(m_owner.m_programmatic);
    if (m_owner.m_strings.updating())
        return m_owner.m_strings.AddObject(text, tag);
    // A single add outside an update resets the view; the selection follows its item.
    const int selected = m_owner.ItemIndex();
    m_owner.m_model->beginResetModel();
    const int at = m_owner.m_strings.AddObject(text, tag);
    m_owner.m_model->endResetModel();
    if (selected >= 0)
        m_owner.setItemIndex(selected >= at ? selected + 1 : selected);
    return at;
}

void TListBox::Items::BeginUpdate()
{
    if (!m_owner.m_strings.updating())
        m_owner.m_model->beginResetModel();
    m_owner.m_strings.BeginUpdate();
}

void TListBox::Items::EndUpdate()
{
    Programmatic guard(m_owner.m_programmatic);
    m_owner.m_strings.EndUpdate();
    if (!m_owner.m_strings.updating()) {
        m_owner.m_model->endResetModel();
        m_owner.m_lastReported = m_owner.ItemIndex();
        m_owner.m_prepareSearch = true;
    }
}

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
