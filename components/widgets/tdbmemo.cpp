#include "widgets/tdbmemo.h"

#include "db/ado.h"
#include "widgets/tdbmemoaccessible.h"
#include "widgets/tdbmemoblocks.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextBlock>

#include <algorithm>

using memoblocks::AfterCr;
using memoblocks::AfterCrLf;
using memoblocks::BlockStart;
using memoblocks::ContinuedBlock;
using memoblocks::MaxBlockLength;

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
    registerAccessibleMemos();
    m_aligner.setSingleShot(true);
    m_aligner.setInterval(0);
    connect(&m_aligner, &QTimer::timeout, this, &TDBMemo::alignPieces);
    connect(this, &QPlainTextEdit::textChanged, this, &TDBMemo::userEdited);
    connect(document(), &QTextDocument::contentsChange, this, [this] { m_shiftsValid = false; });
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
    // The field's own text, not a copy of it: the document makes the only copy.
    showText(f->AsStringView());
    m_loading = false;
    // Without a row to show, the pane is blank and takes no typing.
    setReadOnly(!m_source->DataSet()->HasRecord());
}

void TDBMemo::showText(QStringView text)
{
    stopAligning();
    QTextDocument *doc = document();
    // Neither the loading nor the pieces' moves are the user's to undo.
    doc->setUndoRedoEnabled(false);
    // The old text goes and the new one comes in one edit, line by line and piece by piece, which
    // the document lays out only when shown: one change told to the pane's watchers and to
    // assistive technology. The text is copied once, into the document.
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    bool pieces = false;
    qsizetype from = 0;
    qsizetype run = 0; // characters since the last paragraph break
    const auto endBlock = [&](qsizetype end, qsizetype next, BlockStart state) {
        if (end > from)
            cursor.insertText(text.sliced(from, end - from).toString());
        cursor.insertBlock();
        cursor.block().setUserState(state);
        from = next;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (const BlockStart state = memoblocks::breakOf(text.at(i)); state != ContinuedBlock) {
            const bool crlf = state == AfterCr && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n');
            endBlock(i, i + (crlf ? 2 : 1), crlf ? AfterCrLf : state);
            i += crlf ? 1 : 0;
            run = 0;
        } else if (++run > MaxBlockLength) {
            const qsizetype end = memoblocks::pieceEnd(text, i + 1 - run);
            endBlock(end, end, ContinuedBlock);
            run = i + 1 - end;
            pieces = true;
        }
    }
    if (from < text.size())
        cursor.insertText(text.sliced(from).toString());
    cursor.endEditBlock();
    // The text as stored is no change of the user's.
    doc->setModified(false);
    setTextCursor(QTextCursor(doc));
    m_pieces = pieces;
    if (pieces)
        startAligning();
    else
        doc->setUndoRedoEnabled(true);
}

QString TDBMemo::textBetween(int from, int to) const
{
    QString text;
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        const int start = block.position();
        const int end = start + block.length() - 1; // where its separator is
        const int first = std::max(from, start);
        const int last = std::min(to, end);
        if (last > first)
            text += QStringView(block.text()).sliced(first - start, last - first);
        if (to > end && block.next().isValid())
            text += memoblocks::separatorText(block.next().userState());
    }
    return text;
}

QString TDBMemo::Text() const
{
    return textBetween(0, document()->characterCount() - 1);
}

const std::vector<std::pair<int, int>> &TDBMemo::offsetShifts() const
{
    if (!m_shiftsValid) {
        m_shifts.clear();
        int shift = 0;
        for (QTextBlock block = document()->begin().next(); block.isValid(); block = block.next()) {
            const int extra = int(memoblocks::separatorText(block.userState()).size()) - 1;
            if (extra != 0) {
                shift += extra;
                m_shifts.emplace_back(block.position(), shift);
            }
        }
        m_shiftsValid = true;
    }
    return m_shifts;
}

int TDBMemo::textOffset(int position) const
{
    const auto &shifts = offsetShifts();
    const auto after = std::upper_bound(shifts.begin(), shifts.end(), position,
                                        [](int p, const std::pair<int, int> &shift) { return p < shift.first; });
    return after == shifts.begin() ? position : position + std::prev(after)->second;
}

int TDBMemo::documentPosition(int offset) const
{
    // The last position at or before the offset: inside a CR LF, the line's end.
    const auto &shifts = offsetShifts();
    const auto after =
        std::upper_bound(shifts.begin(), shifts.end(), offset,
                         [](int o, const std::pair<int, int> &shift) { return o < shift.first + shift.second; });
    int position = after == shifts.begin() ? offset : offset - std::prev(after)->second;
    if (after != shifts.end())
        position = std::min(position, after->first - 1);
    return std::clamp(position, 0, document()->characterCount() - 1);
}

QString TDBMemo::textOfOffsets(int from, int to) const
{
    const int start = documentPosition(from);
    const int end = std::min(documentPosition(to) + 1, document()->characterCount() - 1);
    return textBetween(start, end).mid(from - textOffset(start), std::max(0, to - from));
}

QMimeData *TDBMemo::createMimeDataFromSelection() const
{
    // Copy, cut, a drag and the selection clipboard all take the text from here.
    const QTextCursor cursor = textCursor();
    auto *data = new QMimeData;
    data->setText(textBetween(cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}

void TDBMemo::userEdited()
{
    if (m_loading)
        return;
    // The user's text is the user's: its pieces stay as they are.
    m_pieces = false;
    stopAligning();
    if (!m_source || !m_source->AutoEdit)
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
