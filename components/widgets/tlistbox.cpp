#include "widgets/tlistbox.h"

#include "handlers.h"

#include <QKeyEvent>
#include <QStyledItemDelegate>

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

// Every row is ItemHeight high, which lets the view lay out a million rows without asking each.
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
    QListView::paintEvent(event);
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
