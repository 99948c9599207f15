#include "widgets/tdbmemo.h"

#include "db/ado.h"

#include <QKeyEvent>
#include <QMouseEvent>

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

void TDBMemo::SetDataSource(TDataSource *source)
{
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (source) {
        connect(source, &TDataSource::dataChanged, this, &TDBMemo::reload);
        connect(source, &TDataSource::stateChanged, this, [this] {
            // A row leaving edit mode without a post shows its stored value again.
            if (m_source && m_source->DataSet() && m_source->DataSet()->State() == TDataSetState::dsBrowse)
                reload();
        });
    }
    reload();
}

void TDBMemo::SetDataField(const QString &name)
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
    m_loading = true;
    setPlainText(f ? f->AsString() : QString());
    m_loading = false;
    // Without a field to show, the pane is blank and takes no typing.
    setReadOnly(f == nullptr || !m_source->DataSet()->HasRecord());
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
