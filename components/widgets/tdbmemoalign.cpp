#include "widgets/tdbmemo.h"

#include "widgets/tdbmemoblocks.h"

#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextLayout>

using memoblocks::ContinuedBlock;

namespace {

// How long the pane goes on aligning pieces before it lets other events in.
constexpr int AlignSliceMs = 4;

// Where the last line of `block` starts, laid out as the pane lays out its blocks; 0 for a block
// of one line.
int lastLineStart(const QTextBlock &block, qreal textWidth)
{
    const QTextDocument *doc = block.document();
    const QTextOption option = doc->defaultTextOption();
    qreal width = textWidth - 2 * doc->documentMargin();
    if (option.flags() & QTextOption::AddSpaceForLineAndParagraphSeparators)
        width -= QFontMetrics(block.charFormat().font()).horizontalAdvance(QChar(0x21B5));
    QTextLayout layout(block.text(), block.charFormat().font());
    layout.setTextOption(option);
    layout.beginLayout();
    int start = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        start = line.textStart();
    }
    layout.endLayout();
    return start;
}

} // namespace

void TDBMemo::startAligning()
{
    document()->setUndoRedoEnabled(false);
    m_alignAt = 0;
    m_aligner.start();
}

void TDBMemo::stopAligning()
{
    m_aligner.stop();
    m_alignAt = -1;
    document()->setUndoRedoEnabled(true);
}

// A piece ended where the paragraph has no line end would end its last line early. Each piece in
// turn gives its last line to the next piece: it then ends where its lines end, and as the first
// starts the paragraph, every piece starts where the paragraph laid out whole starts a line.
void TDBMemo::alignPieces()
{
    // The document is laid out at the viewport's width (the lines wrap at the widget's width).
    const int width = viewport()->width();
    // Not laid out at its width yet: the pane starts again when it has one.
    if (m_alignAt < 0 || !isVisible() || width <= 2 * document()->documentMargin() + 1)
        return;
    m_alignedWidth = width;
    QElapsedTimer clock;
    clock.start();
    QTextBlock block = document()->findBlock(m_alignAt);
    // Moving the pieces changes nothing of the text: the document stays as modified as it was.
    const bool modified = document()->isModified();
    m_loading = true;
    while (block.isValid() && !clock.hasExpired(AlignSliceMs)) {
        const QTextBlock next = block.next();
        if (!next.isValid() || next.userState() != ContinuedBlock) {
            block = next;
            continue;
        }
        const int start = block.position();
        const int state = block.userState();
        const int lastLine = lastLineStart(block, width);
        QTextCursor cursor(document());
        cursor.beginEditBlock();
        cursor.setPosition(start + block.length() - 1);
        cursor.deleteChar();
        if (lastLine > 0) {
            cursor.setPosition(start + lastLine);
            cursor.insertBlock();
        }
        cursor.endEditBlock();
        QTextBlock first = document()->findBlock(start);
        first.setUserState(state);
        if (lastLine > 0)
            first.next().setUserState(ContinuedBlock);
        // A block of one line joined the next whole and is laid out again with it.
        block = lastLine > 0 ? first.next() : first;
    }
    m_loading = false;
    document()->setModified(modified);
    if (block.isValid()) {
        m_alignAt = block.position();
        m_aligner.start();
    } else {
        stopAligning();
    }
}

void TDBMemo::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    // At another width the lines end elsewhere: the pieces are aligned again from the first.
    if (m_pieces && viewport()->width() != m_alignedWidth)
        startAligning();
}

void TDBMemo::showEvent(QShowEvent *event)
{
    QPlainTextEdit::showEvent(event);
    if (m_pieces && viewport()->width() != m_alignedWidth)
        startAligning();
}
