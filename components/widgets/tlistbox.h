#pragma once

// The term list: a list view over TStrings with the selection and key behaviour of a classic
// list box. The click notification fires for selection changes the user makes (mouse, arrow,
// page, Home and End keys) and for every item the incremental search selects; never for a
// change made by code.
//
// Every row is ItemHeight high, so the view places rows by arithmetic (ListGeometry): row r is
// drawn at (r - top row) * ItemHeight, and nothing is laid out per row, however many rows there
// are. The scroll bar counts rows, as a list view that scrolls per item does.
//
// It derives from QListView, not from QAbstractItemView, though it answers every question of
// geometry itself and passes over QListView's handlers where they would lay out every row: the
// accessibility factory gives a view the list interface by its class name, and screen readers
// see a list because it is a QListView; and QListView's handling of keys, the mouse, hover and
// drag selection, which is kept, calls back into the overrides here.

#include "widgets/listgeometry.h"
#include "termlist/tstrings.h"

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QListView>

#include <functional>

class TListItemsModel;

class TListBox : public QListView
{
    Q_OBJECT
    Q_PROPERTY(bool Sorted READ Sorted WRITE setSorted)
    Q_PROPERTY(int ItemHeight READ ItemHeight WRITE setItemHeight)
public:
    explicit TListBox(QWidget *parent = nullptr);
    ~TListBox() override;

    // Edits to the items go through this object so that the view follows them.
    class Items
    {
    public:
        int Count() const;
        QString Strings(int index) const;
        std::int64_t Objects(int index) const;
        int occurrence(int index) const;
        int AddObject(QStringView text, std::int64_t tag);
        int AddObject(const QString &text, std::int64_t tag) { return AddObject(QStringView(text), tag); }
        int Add(const QString &text) { return AddObject(text, 0); }
        void BeginUpdate();
        void EndUpdate();

    private:
        friend class TListBox;
        explicit Items(TListBox &owner)
            : m_owner(owner)
        {}
        TListBox &m_owner;
    };
    Items &items() { return m_itemsFacade; }
    const TStrings &strings() const { return m_strings; }

    bool Sorted() const { return m_strings.Sorted(); }
    void setSorted(bool sorted);
    // The order the items are sorted in, chosen by the list's owner.
    void setCollation(std::unique_ptr<Collation> collation);
    int ItemHeight() const { return m_itemHeight; }
    void setItemHeight(int height);

    // The selected index, -1 with none; setting it never fires OnClick.
    int ItemIndex() const;
    void setItemIndex(int index);

    // OnClick(sender); OnKeyPress(sender, key): key may be changed, or cleared to stop it.
    std::function<void(QObject *)> OnClick;
    std::function<void(QObject *, QString &)> OnKeyPress;

    // How long after a character the incremental search starts afresh.
    static constexpr qint64 SearchResetMs = 500;

    QRect visualRect(const QModelIndex &index) const override;
    QModelIndex indexAt(const QPoint &point) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    void doItemsLayout() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index, const QEvent *event) const override;

    void updateGeometries() override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    void scrollContentsBy(int dx, int dy) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void verticalScrollbarValueChanged(int value) override;

private:
    int rowCount() const;
    int topRow() const;
    ListGeometry rowGeometry() const; // as the view stands now
    QModelIndex indexOfRow(int row) const;
    bool isOwnIndex(const QModelIndex &index) const;
    void layOutIfPending() const;
    void paintRows(const QRect &area);

    void userSelectionChanged();
    bool startSelection(QKeyEvent *event);
    void incrementalSearch(const QString &key);
    void click();

    TStrings m_strings;
    TListItemsModel *m_model;
    Items m_itemsFacade{*this};
    int m_itemHeight = 13;
    int m_programmatic = 0;
    int m_lastReported = -1;
    QString m_searchText;
    QElapsedTimer m_lastKey;
    bool m_prepareSearch = false;  // after a fill, once the list has been painted
    QPersistentModelIndex m_hover; // the row under the pointer, as the view tracks it
};
