#include "widgets/tlistbox.h"

#include "support/handlers.h"
#include "widgets/tlistmodel.h"

#include <QKeyEvent>

// The keys: a character goes to the incremental search, and the navigation keys start a
// selection where there is none.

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
