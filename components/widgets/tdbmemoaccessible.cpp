/*
 * Lets screen readers and other assistive tools read, select and edit the text of a TDBMemo. Once
 * registered, a factory gives Qt an interface object for the pane. That object keeps no text or
 * selection of its own: each query goes to the live widget. Offsets from a client are turned into
 * document positions on the way in, and cursor positions into Text() offsets on the way out,
 * because the two counts can part.
 */
#include "widgets/tdbmemoaccessible.h"

#include "widgets/tdbmemo.h"

#include <QAccessibleWidget>
#include <QScrollBar>
#include <QTextBlock>

namespace {

class MemoInterface : public QAccessibleWidget, public QAccessibleTextInterface, public QAccessibleEditableTextInterface
{
public:
    explicit MemoInterface(TDBMemo *memo)
        : QAccessibleWidget(memo, QAccessible::EditableText)
    {}

    // The casts matter: each base sits at its own address within the object, and the caller uses
    // the returned void pointer as exactly the type it asked for.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Value ? memo()->Text() : QAccessibleWidget::text(t);
    }

    // Only Value is the pane's content; the other kinds go to the base class. setPlainText()
    // ignores the read-only flag, so it is tested here. It also resets the undo history, unlike
    // replaceText().
    void setText(QAccessible::Text t, const QString &text) override
    {
        if (t != QAccessible::Value) {
            QAccessibleWidget::setText(t, text);
            return;
        }
        if (!memo()->isReadOnly())
            memo()->setPlainText(text);
    }

    QAccessible::State state() const override
    {
        QAccessible::State st = QAccessibleWidget::state();
        st.readOnly = memo()->isReadOnly();
        st.editable = !st.readOnly;
        st.multiLine = true;
        st.selectableText = true;
        return st;
    }

    // QAccessibleTextInterface
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        // There is at most one selection, number 0. Its start is never after its end, whichever
        // way the user dragged.
        const QTextCursor cursor = memo()->textCursor();
        if (selectionIndex != 0 || !cursor.hasSelection()) {
            *startOffset = *endOffset = 0;
            return;
        }
        *startOffset = memo()->textOffset(cursor.selectionStart());
        *endOffset = memo()->textOffset(cursor.selectionEnd());
    }
    int selectionCount() const override { return memo()->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex != 0)
            return;
        // textCursor() returns a copy, so the change takes effect only when it is set back. The
        // caret stays where it was.
        QTextCursor cursor = memo()->textCursor();
        cursor.clearSelection();
        memo()->setTextCursor(cursor);
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex != 0)
            return;
        memo()->setTextCursor(cursorFor(startOffset, endOffset));
    }
    int cursorPosition() const override { return memo()->textOffset(memo()->textCursor().position()); }
    void setCursorPosition(int position) override { memo()->setTextCursor(cursorFor(position, position)); }
    QString text(int startOffset, int endOffset) const override
    {
        return memo()->textOfOffsets(startOffset, endOffset);
    }
    // The document counts a closing paragraph separator that is not text. For "abc" it reports 4,
    // so the last position is 3, and that becomes the length.
    int characterCount() const override { return memo()->textOffset(memo()->document()->characterCount() - 1); }
    QRect characterRect(int offset) const override
    {
        QTextCursor cursor(memo()->document());
        cursor.setPosition(memo()->documentPosition(offset));
        QRect rect = memo()->cursorRect(cursor);
        // cursorRect() answers in viewport coordinates while clients expect screen ones; the move
        // keeps the size.
        rect.moveTopLeft(memo()->viewport()->mapToGlobal(rect.topLeft()));
        return rect;
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        const QPoint local = memo()->viewport()->mapFromGlobal(point);
        return memo()->textOffset(memo()->cursorForPosition(local).position());
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        const QTextCursor keep = memo()->textCursor();
        memo()->setTextCursor(cursorFor(endIndex, endIndex));
        memo()->setTextCursor(cursorFor(startIndex, startIndex));
        memo()->setTextCursor(keep);
    }
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

    // QAccessibleEditableTextInterface
    void deleteText(int startOffset, int endOffset) override { replaceText(startOffset, endOffset, QString()); }
    void insertText(int offset, const QString &text) override { replaceText(offset, offset, text); }
    // Deletion and insertion both end here: an empty text just removes the range, and equal
    // offsets select nothing, so the text is purely inserted. Edits through a cursor bypass the
    // widget's read-only flag, hence the test.
    void replaceText(int startOffset, int endOffset, const QString &text) override
    {
        if (memo()->isReadOnly())
            return;
        QTextCursor cursor = cursorFor(startOffset, endOffset);
        cursor.insertText(text);
    }

private:
    TDBMemo *memo() const { return static_cast<TDBMemo *>(object()); }

    // The anchor goes to the start and the caret to the end: (3, 7) leaves the caret at offset 7,
    // (7, 3) selects the same text with the caret at 3. Equal offsets give a bare caret.
    QTextCursor cursorFor(int startOffset, int endOffset) const
    {
        QTextCursor cursor(memo()->document());
        cursor.setPosition(memo()->documentPosition(startOffset));
        cursor.setPosition(memo()->documentPosition(endOffset), QTextCursor::KeepAnchor);
        return cursor;
    }
};

// Qt tries an object's class name and then those of its base classes, so classes derived from
// TDBMemo are served too. Null passes the request on to other factories; a returned interface
// belongs to Qt's accessibility cache.
QAccessibleInterface *memoInterface(const QString &className, QObject *object)
{
    if (className != QLatin1String(TDBMemo::staticMetaObject.className()))
        return nullptr;
    auto *memo = qobject_cast<TDBMemo *>(object);
    return memo ? new MemoInterface(memo) : nullptr;
}

} // namespace

void registerAccessibleMemos()
{
    // The static's initializer runs once, so repeated calls install nothing more.
    static const bool registered = [] {
        QAccessible::installFactory(memoInterface);
        return true;
    }();
    Q_UNUSED(registered);
}
