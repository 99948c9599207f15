#include "widgets/tlistbox.h"

#include "support/handlers.h"
#include "widgets/tlistdelegate.h"
#include "widgets/tlistmodel.h"

#include <algorithm>

namespace {

// Marks the changes made by code, which never fire OnClick, for as long as it lives.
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
    // The last update's end ends the model's reset even where the sort fails (memory): the list
    // shows its items then, in the order they came.
    const auto ended = [this] {
        if (m_owner.m_strings.updating())
            return;
        m_owner.m_model->endResetModel();
        m_owner.m_lastReported = m_owner.ItemIndex();
        m_owner.m_prepareSearch = true;
    };
    try {
        m_owner.m_strings.EndUpdate();
    } catch (...) {
        ended();
        throw;
    }
    ended();
}
