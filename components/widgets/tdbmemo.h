#pragma once

// A text pane bound to one field of a data source: it shows the field's text of the current
// row, wrapped, without scroll bars. The text can be changed (which puts the row into edit
// mode) but is never written back; Escape brings the row's value back. A left press starts a
// drag of the pane instead of placing the caret.

#include <QPlainTextEdit>
#include <QPointer>

class TDataSource;
class TField;

class TDBMemo : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit TDBMemo(QWidget *parent = nullptr);

    void setDataSource(TDataSource *source);
    void setDataField(const QString &name);

    // The text the pane holds, as the user sees it: lines end in "\n". A very long paragraph is
    // held in pieces to keep its layout cheap; the pieces join up here without a break.
    QString Text() const;

    // True while a drag of the pane is under way (between the press and the release).
    bool Dragging() const { return m_dragging; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    TField *field() const;
    void reload();
    void showText(const QString &text);
    void userEdited();
    void beginDrag();
    void endDrag();

    QPointer<TDataSource> m_source;
    QString m_dataField;
    bool m_loading = false;
    bool m_dragging = false;
};
