// The definition pane gives out the definition as the glossary holds it, whichever way the text
// leaves it (Text(), toPlainText(), copy, cut, the selection clipboard, the accessible text), and
// lays out a long paragraph, held in pieces, as one paragraph. Once with each store.

#include "testkit.h"
#include "unit1.h"
#include "widgets/tdbmemo.h"
#include "widgets/tlistbox.h"

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

using fixture::Store;

// Store is the column type of the global data table below, and QTest can only carry a type that
// the meta-type system knows.
Q_DECLARE_METATYPE(fixture::Store)

namespace {

// Letters run through 32 Cyrillic characters in turn. With a wordLength above 0 each word takes
// that many characters including its closing space, so 6 gives five letters and a space; 0 gives
// one unbroken word.
QString letters(qsizetype count, int wordLength)
{
    QString text(count, Qt::Uninitialized);
    for (qsizetype i = 0; i < count; ++i)
        text[i] = wordLength > 0 && i % wordLength == wordLength - 1 ? QChar(u' ') : QChar(char16_t(u'а' + i % 32));
    return text;
}

// A word whose 4,096th, 8,192nd, ... characters fall inside a surrogate pair or before a mark.
QString pairsAndMarksAtPieceEnds()
{
    QString text = letters(4095, 0);
    // After 4,095 letters the pair takes offsets 4095 and 4096, so a cut at 4096 would split it.
    // Mark and 4,093 letters follow, which puts the "е" at 8191 and its first mark at 8192, just
    // past the next cut.
    text += QStringLiteral("𝔸\u0301") + letters(4093, 0) + QStringLiteral("е\u0308\u0301") + letters(4000, 0);
    text += QStringLiteral("𝔸").repeated(3000);
    return text;
}

// The main window opened on a glossary of one term, with that term clicked. Members are destroyed
// in reverse order, so the form goes before the folder it was opened on.
struct Pane
{
    testkit::WorkingFolder folder;
    std::unique_ptr<TForm1> form;
    testkit::BoxCloser boxes;

    Pane(Store store, const QString &definition)
    {
        // The glossary has to be written before the form is constructed, and the click below needs
        // the list's first row to exist.
        folder.writeGlos(store, {{"термин", definition}});
        form = std::make_unique<TForm1>();
        form->show();
        form->activateWindow();
        if (!QTest::qWaitForWindowActive(form.get()))
            qWarning("the window did not become active");
        const QRect rect = form->ListBox1->visualRect(form->ListBox1->model()->index(0, 0));
        QTest::mouseClick(form->ListBox1->viewport(), Qt::LeftButton, {}, rect.center());
    }
    TDBMemo *pane() const { return form->DBMemo1; }
    void focus() const
    {
        pane()->setFocus(Qt::TabFocusReason);
        // On failure the macro returns from this function only; the calling test runs on with the
        // failure recorded.
        QTRY_VERIFY(pane()->hasFocus());
    }
    // Takes offsets in the definition, not in the document: the two differ once a paragraph is
    // held in several blocks, hence documentPosition(). The caret ends at "to", the anchor stays
    // at "from".
    void select(int from, int to) const
    {
        QTextCursor cursor(pane()->document());
        cursor.setPosition(pane()->documentPosition(from));
        cursor.setPosition(pane()->documentPosition(to), QTextCursor::KeepAnchor);
        pane()->setTextCursor(cursor);
    }
};

} // namespace

class TestDefinitionPane : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data();
    void textLeavesAsStored_data();
    void textLeavesAsStored();
    void longParagraphBreaksAsOneLayout_data();
    void longParagraphBreaksAsOneLayout();
};

// A global table: each test function runs all its own rows once for every store listed here.
void TestDefinitionPane::initTestCase_data()
{
    QTest::addColumn<Store>("store");
    QTest::newRow("sqlite") << Store::Sqlite;
    QTest::newRow("access") << Store::Jet;
}

void TestDefinitionPane::textLeavesAsStored_data()
{
    QTest::addColumn<QString>("definition");
    QTest::newRow("a word of 10,000 letters") << letters(10'000, 0);
    QTest::newRow("3,000 words, 18,000 characters") << letters(18'000, 6);
    QString windows;
    // Every third line is long, and the long ones alternate between words (0, 6, ...) and one
    // unbroken run (3, 9, ...), so both kinds of long paragraph stand among short ones.
    for (int i = 0; i < 30; ++i)
        windows += QStringLiteral("строка %1 ").arg(i) + letters(i % 3 == 0 ? 9000 : 40, i % 2 ? 0 : 7)
                   + QStringLiteral("\r\n");
    QTest::newRow("lines ended by CR LF, some long") << windows;
    QTest::newRow("surrogate pairs and marks at piece ends") << pairsAndMarksAtPieceEnds();
    QTest::newRow("every kind of line end, no-break spaces")
        << QStringLiteral("а\u00A0б\rв\nг\u2028д\u2029е\r\n\r\nж") + letters(5000, 0) + QStringLiteral("\n");
}

void TestDefinitionPane::textLeavesAsStored()
{
    QFETCH_GLOBAL(Store, store);
    QFETCH(QString, definition);
    Pane p(store, definition);
    TDBMemo *pane = p.pane();
    p.focus();
    QClipboard *clipboard = QGuiApplication::clipboard();
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(pane);
    QVERIFY(face && face->textInterface());
    QAccessibleTextInterface *text = face->textInterface();
    const int n = int(definition.size());
    // Parts that begin and end at, before and after the pieces' ends and at the line ends.
    const QList<std::pair<int, int>> parts = {{0, n},      {1, n - 1}, {4090, 4100}, {4095, 8193},
                                              {100, 9000}, {n - 3, n}, {8191, 8192}, {n / 2, n / 2 + 4097}};
    // While the pieces are being aligned with the lines and after.
    for (const bool aligned : {false, true}) {
        if (aligned)
            QTRY_VERIFY(!pane->Aligning());
        QCOMPARE(pane->Text(), definition);
        QCOMPARE(pane->toPlainText(), definition);
        QCOMPARE(face->text(QAccessible::Value), definition);
        QCOMPARE(text->characterCount(), n);
        for (auto [from, to] : parts) {
            // Keeps the fixed offsets inside shorter definitions. With the last row's 5,017
            // characters, 4095 to 8193 becomes 4095 to 5017, and 8191 to 8192 becomes empty and is
            // skipped.
            from = std::clamp(from, 0, n);
            to = std::clamp(to, from, n);
            if (to == from)
                continue;
            QCOMPARE(text->text(from, to), definition.mid(from, to - from));
            // The caret cannot stand between the two characters of a CR LF.
            const auto insideCrLf = [&](int at) {
                return at > 0 && at < n && definition.at(at) == u'\n' && definition.at(at - 1) == u'\r';
            };
            // Only the steps that go through a cursor are skipped; the accessible text above has
            // been compared for this range too.
            if (insideCrLf(from) || insideCrLf(to))
                continue;
            p.select(from, to);
            QTest::keyClick(pane, Qt::Key_C, Qt::ControlModifier);
            QCOMPARE(clipboard->text(), definition.mid(from, to - from));
            // Not every platform has a selection clipboard.
            if (clipboard->supportsSelection())
                QCOMPARE(clipboard->text(QClipboard::Selection), definition.mid(from, to - from));
            int start = -1;
            int end = -1;
            text->selection(0, &start, &end);
            // The accessible interface must report the selection in offsets of the definition, the
            // same ones that were passed to select().
            QCOMPARE(std::pair(start, end), std::pair(from, to));
        }
    }
    text->setSelection(0, 0, n);
    // characterCount() includes the separator that ends the last block, which a cursor cannot
    // select, hence the 1 taken off.
    QCOMPARE(pane->textCursor().selectionEnd() - pane->textCursor().selectionStart(),
             pane->document()->characterCount() - 1);
    // A cut takes the same text; Escape brings it back.
    QTest::keyClick(pane, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(clipboard->text(), definition);
    QVERIFY(pane->Text().isEmpty());
    QTest::keyClick(pane, Qt::Key_Escape);
    QCOMPARE(pane->Text(), definition);
}

void TestDefinitionPane::longParagraphBreaksAsOneLayout_data()
{
    QTest::addColumn<QString>("paragraph");
    QTest::addColumn<int>("width"); // of the pane, 0 as the window has it
    QTest::newRow("a word of 20,000 letters") << letters(20'000, 0) << 0;
    QTest::newRow("20,000 characters of words") << letters(20'000, 9) << 0;
    QTest::newRow("words of all lengths") << [] {
        QString text;
        // Since 37 and 61 share no factor, 61 successive words take every length from 1 to 61
        // once, beginning 1, 38, 14.
        for (int i = 0; text.size() < 20'000; ++i)
            text += letters(1 + (i * 37) % 61, 0) + QLatin1Char(' ');
        return text;
    }() << 0;
    QTest::newRow("20,000 characters of words, narrower") << letters(20'000, 9) << 150;
}

void TestDefinitionPane::longParagraphBreaksAsOneLayout()
{
    QFETCH_GLOBAL(Store, store);
    QFETCH(QString, paragraph);
    QFETCH(int, width);
    Pane p(store, paragraph);
    TDBMemo *pane = p.pane();
    // The resize comes before the wait, so that the alignment waited for is the one for the new
    // width.
    if (width > 0)
        pane->resize(width, pane->height());
    QTRY_VERIFY_WITH_TIMEOUT(!pane->Aligning(), 20000);
    // With a single block the comparison below would say nothing about pieces.
    QVERIFY(pane->document()->blockCount() > 1);

    // The lines as the pane lays them out, block by block, as offsets in the paragraph.
    QList<int> shown;
    QTextDocument *doc = pane->document();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        // Called for its effect, not its result: it makes sure the block is laid out before its
        // lines are read.
        doc->documentLayout()->blockBoundingRect(block);
        for (int i = 0; i < block.layout()->lineCount(); ++i)
            shown << pane->textOffset(block.position() + block.layout()->lineAt(i).textStart());
    }
    // The same paragraph laid out whole at the pane's width.
    QTextLayout whole(paragraph, doc->defaultFont());
    // The wrapping rules must be the document's own, as must the font, or the breaks would differ
    // for reasons unrelated to the pieces.
    whole.setTextOption(doc->defaultTextOption());
    whole.beginLayout();
    QList<int> expected;
    for (QTextLine line = whole.createLine(); line.isValid(); line = whole.createLine()) {
        // The document's margin takes room on both sides of the text.
        line.setLineWidth(pane->viewport()->width() - 2 * doc->documentMargin());
        expected << line.textStart();
    }
    whole.endLayout();
    QVERIFY(expected.size() > 20);
    // A piece that ended in the middle of a line would start its next block at an offset where the
    // whole layout has no line, so equal lists also show that pieces end at line ends.
    QCOMPARE(shown, expected);
}

VEDARY_TEST_MAIN(TestDefinitionPane)
#include "tst_definitionpane.moc"
