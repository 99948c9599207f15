#pragma once

// A text pane bound to one field of a data source: it shows the field's text of the current
// row, wrapped, without scroll bars. The text can be changed (which puts the row into edit
// mode) but is never written back; Escape brings the row's value back. A left press starts a
// drag of the pane instead of placing the caret.

#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>

#include <vector>

class TDataSource;
class TField;

class TDBMemo : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit TDBMemo(QWidget *parent = nullptr);

    void setDataSource(TDataSource *source);
    void setDataField(const QString &name);

    // The text the pane holds, character for character as the field gave it (with the user's
    // changes, if any): its line ends as they were, a very long paragraph whole though the
    // document holds it in pieces.
    QString Text() const;
    // Hides QPlainTextEdit's, which would show the pieces and turn some characters into others.
    QString toPlainText() const { return Text(); }

    // The text between two positions of the document, as Text() gives it.
    QString textBetween(int from, int to) const;
    // A position of the document as an offset in Text(), and back.
    int textOffset(int position) const;
    int documentPosition(int offset) const;
    // Text().mid(from, to - from), without the whole text.
    QString textOfOffsets(int from, int to) const;

    // True while pieces of a long paragraph are still being moved to where the pane's lines end.
    bool Aligning() const { return m_alignAt >= 0; }

    // True while a drag of the pane is under way (between the press and the release).
    bool Dragging() const { return m_dragging; }

protected:
    QMimeData *createMimeDataFromSelection() const override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    TField *field() const;
    void reload();
    void showText(QStringView text);
    void userEdited();
    void beginDrag();
    void endDrag();
    void alignPieces();
    void startAligning();
    void stopAligning();
    const std::vector<std::pair<int, int>> &offsetShifts() const;

    QPointer<TDataSource> m_source;
    QString m_dataField;
    bool m_loading = false;
    bool m_dragging = false;
    // The pieces of long paragraphs are moved to end where the pane's lines end, a few at a
    // time while the pane is idle, from the first on: `m_alignAt` is where the next is.
    bool m_pieces = false; // the document holds long paragraphs in pieces, as loaded
    QTimer m_aligner;
    int m_alignAt = -1;
    int m_alignedWidth = 0;
    // Where the document's positions and Text()'s offsets part: (first position, shift after it).
    mutable std::vector<std::pair<int, int>> m_shifts;
    mutable bool m_shiftsValid = false;
};
