#include "widgets/tdbmemo.h"

#include "db/ado.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextBlock>

namespace {

// A paragraph longer than this many characters goes into the document as several blocks. The
// pane lays out only the blocks it shows, but always a whole block, and a block's layout costs
// more than its length: a word too long for the line is broken only after the search for a
// word boundary has run to the word's end, for every line. 4,096 characters fill some eighty
// lines of the pane; a megabyte-long word would otherwise take minutes.
constexpr qsizetype MaxBlockLength = 4096;

// The userState of a block that continues the paragraph before it: the text has no line break there.
constexpr int ContinuedBlock = 1;

bool breaksParagraph(QChar c)
{
    // What QTextCursor::insertText turns into a new block.
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator || c == QChar(0xFDD0)
           || c == QChar(0xFDD1);
}

bool hasLongParagraph(const QString &text)
{
    qsizetype run = 0;
    for (const QChar c : text) {
        run = breaksParagraph(c) ? 0 : run + 1;
        if (run > MaxBlockLength)
            return true;
    }
    return false;
}

// The end of the piece of a long paragraph that starts at `from`: after the last space in the
// piece's second half, so that words stay whole; else at the length limit, though never inside
// a surrogate pair or before a combining mark.
qsizetype pieceEnd(const QString &text, qsizetype from)
{
    const qsizetype limit = from + MaxBlockLength;
    for (qsizetype i = limit; i > from + MaxBlockLength / 2; --i)
        if (text.at(i - 1).isSpace())
            return i;
    qsizetype end = limit;
    while (end > from + 1 && (text.at(end).isLowSurrogate() || text.at(end).isMark()))
        --end;
    return end;
}

} // namespace

TDBMemo::TDBMemo(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    // Focus comes by Tab or on first activation; a press is a drag, not a click into the text.
    setFocusPolicy(Qt::TabFocus);
    setReadOnly(true);
    connect(this, &QPlainTextEdit::textChanged, this, &TDBMemo::userEdited);
}

void TDBMemo::setDataSource(TDataSource *source)
{
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (source) {
        connect(source, &TDataSource::dataChanged, this, &TDBMemo::reload);
        connect(source, &TDataSource::stateChanged, this, [this] {
            // A row leaving edit mode without a post shows its stored value again, when the
            // text shown was changed; a dataset opening shows its row on the record change
            // that follows.
            if (m_source && m_source->DataSet() && m_source->DataSet()->State() == TDataSetState::dsBrowse
                && document()->isModified())
                reload();
        });
    }
    reload();
}

void TDBMemo::setDataField(const QString &name)
{
    m_dataField = name;
    reload();
}

TField *TDBMemo::field() const
{
    if (!m_source || !m_source->DataSet() || !m_source->DataSet()->Active() || m_dataField.isEmpty())
        return nullptr;
    return m_source->DataSet()->FindField(m_dataField);
}

void TDBMemo::reload()
{
    TField *f = field();
    if (!f) {
        // The pane goes blank once control returns to the event loop, unless a field is back
        // by then: a dataset closed and opened again at once (the next lookup) sets the text
        // once, not blank and then the new text.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!field() && !document()->isEmpty()) {
                    m_loading = true;
                    showText(QString());
                    m_loading = false;
                }
            },
            Qt::QueuedConnection);
        setReadOnly(true);
        return;
    }
    m_loading = true;
    showText(f->AsString());
    m_loading = false;
    // Without a field to show, the pane is blank and takes no typing.
    setReadOnly(f == nullptr || !m_source->DataSet()->HasRecord());
}

void TDBMemo::showText(const QString &text)
{
    if (!hasLongParagraph(text)) {
        setPlainText(text);
        return;
    }
    // All pieces go in at once: the document then leaves every block to be laid out when shown
    // (inserted piece by piece, each block would be laid out on its way in).
    QString pieces;
    pieces.reserve(text.size() + text.size() / (MaxBlockLength / 2) + 1);
    qsizetype from = 0;
    qsizetype run = 0; // characters since the last paragraph break
    for (qsizetype i = 0; i < text.size(); ++i) {
        run = breaksParagraph(text.at(i)) ? 0 : run + 1;
        if (run > MaxBlockLength) {
            const qsizetype end = pieceEnd(text, i - MaxBlockLength);
            pieces.append(QStringView(text).sliced(from, end - from));
            pieces.append(QLatin1Char('\n'));
            from = end;
            run = i + 1 - end;
        }
    }
    pieces.append(QStringView(text).sliced(from));
    setPlainText(pieces);

    // Mark the blocks that continue a paragraph: walking the text beside the blocks, a block
    // not followed by a break of the text's own was ended by a piece's end.
    qsizetype at = 0;
    for (QTextBlock block = document()->begin(); block.isValid() && at < text.size(); block = block.next()) {
        at += block.length() - 1;
        if (at >= text.size())
            break;
        if (breaksParagraph(text.at(at))) {
            const bool crlf =
                text.at(at) == QLatin1Char('\r') && at + 1 < text.size() && text.at(at + 1) == QLatin1Char('\n');
            at += crlf ? 2 : 1;
        } else if (block.next().isValid()) {
            block.next().setUserState(ContinuedBlock);
        }
    }
}

QString TDBMemo::Text() const
{
    const QTextDocument *doc = document();
    QString text;
    text.reserve(doc->characterCount());
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        if (block != doc->begin() && block.userState() != ContinuedBlock)
            text += QLatin1Char('\n');
        text += block.text();
    }
    return text;
}

void TDBMemo::userEdited()
{
    if (m_loading || !m_source || !m_source->AutoEdit)
        return;
    if (TDataSet *dataSet = m_source->DataSet(); dataSet && field())
        dataSet->Edit();
}

void TDBMemo::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && field()) {
        reload();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TDBMemo::beginDrag()
{
    m_dragging = true;
    viewport()->setCursor(Qt::ForbiddenCursor);
    viewport()->grabMouse();
}

void TDBMemo::endDrag()
{
    if (!m_dragging)
        return;
    m_dragging = false;
    viewport()->releaseMouse();
    viewport()->setCursor(Qt::IBeamCursor);
}

void TDBMemo::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QPlainTextEdit::mousePressEvent(event);
        return;
    }
    beginDrag();
    event->accept();
}

void TDBMemo::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QPlainTextEdit::mouseDoubleClickEvent(event);
        return;
    }
    beginDrag();
    event->accept();
}

void TDBMemo::mouseMoveEvent(QMouseEvent *event)
{
    // Nothing takes the pane, so a drag only shows the no-drop pointer.
    if (m_dragging) {
        event->accept();
        return;
    }
    QPlainTextEdit::mouseMoveEvent(event);
}

void TDBMemo::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_dragging && event->button() == Qt::LeftButton) {
        endDrag();
        event->accept();
        return;
    }
    QPlainTextEdit::mouseReleaseEvent(event);
}
