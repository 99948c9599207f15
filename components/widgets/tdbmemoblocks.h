#pragma once

// How TDBMemo's document holds a field's text: each block's userState says what ended the text
// before it, and a paragraph too long to lay out at once lies in several blocks, its pieces, with
// nothing between them.

#include <QChar>
#include <QStringView>

namespace memoblocks {

// A paragraph longer than this many characters goes into the document as several blocks. The
// pane lays out only the blocks it shows, but always a whole block, and a block's layout costs
// more than its length: a word too long for the line is broken only after the search for a
// word boundary has run to the word's end, for every line. 4,096 characters fill some eighty
// lines of the pane; a megabyte-long word would otherwise take minutes.
constexpr qsizetype MaxBlockLength = 4096;

// A block's userState says what ends the text before it: the blocks of a long paragraph follow
// one another with nothing between them; a line break is kept as the text had it. A block the
// user makes has the default state, a "\n".
enum BlockStart : int {
    AfterNewline = -1,
    ContinuedBlock = 1,
    AfterCrLf,
    AfterCr,
    AfterParagraphSeparator,
    AfterFrameStart,
    AfterFrameEnd,
};

// What QTextCursor::insertText turns into a new block, as the state of the block it starts.
inline BlockStart breakOf(QChar c)
{
    switch (c.unicode()) {
    case u'\n': return AfterNewline;
    case u'\r': return AfterCr;
    case QChar::ParagraphSeparator: return AfterParagraphSeparator;
    case 0xFDD0: return AfterFrameStart;
    case 0xFDD1: return AfterFrameEnd;
    default: return ContinuedBlock;
    }
}

// The text between a block of that state and the one before it: nothing for a piece of a long
// paragraph, else what ended the paragraph before it.
inline QStringView separatorText(int state)
{
    switch (state) {
    case ContinuedBlock: return {};
    case AfterCrLf: return u"\r\n";
    case AfterCr: return u"\r";
    case AfterParagraphSeparator: return u"\u2029";
    case AfterFrameStart: return u"\uFDD0";
    case AfterFrameEnd: return u"\uFDD1";
    default: return u"\n";
    }
}

// The end of the piece of a long paragraph that starts at `from`: after the last space in the
// piece's second half, so that words stay whole; else at the length limit, though never inside
// a surrogate pair or before a combining mark.
inline qsizetype pieceEnd(QStringView text, qsizetype from)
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

} // namespace memoblocks
