// The main window over a real glossary file, once with an SQLite and once with an Access glos:
// its layout, the fill, the four handlers, the definition pane and the close button.

#include "db/ado.h"
#include "testkit.h"
#include "unit1.h"
#include "widgets/tdbmemo.h"
#include "widgets/tlistbox.h"
#include "widgets/tsspeedbutton.h"

#include <QAccessible>
#include <QScrollBar>
#include <QTextBlock>
#include <QTest>

using fixture::Entry;
using fixture::Store;

// The store travels through the test tables as a QVariant, so addColumn<Store> and QFETCH_GLOBAL
// need this declaration, and it has to stand outside the unnamed namespace below.
Q_DECLARE_METATYPE(fixture::Store)

namespace {

// Deliberately out of order and in mixed case. The row numbers in the tests count the sorted list
// instead: 0 is "50%", 1 "5050%", 2 "Арбуз", 3 "банан", 4 "Вишня", 5 "ёж", 6 and 7 the two "ключ",
// 8 "яблоко". A new entry shifts them. Read as a LIKE pattern, "50%" would match "5050%" too.
const QList<Entry> Sample = {
    {"яблоко", "Плод яблони."}, {"Арбуз", "Крупная ягода."},    {"банан", "Жёлтый плод."},
    {"ключ", "Родник."},        {"Вишня", "Косточковый плод."}, {"ключ", "Отпирает замок."},
    {"ёж", "Зверёк с иглами."}, {"50%", "Половина."},           {"5050%", "Не половина."},
};

// One running main window over a freshly written glossary. Each test builds its own, so edits and
// selections do not carry over from one test to the next.
struct Window
{
    testkit::WorkingFolder folder;
    std::unique_ptr<TForm1> form;
    testkit::BoxCloser boxes;

    // The glossary has to be on disk before the form is made. Activation is waited for because a
    // widget reports the focus only in an active window; a timeout just warns, and the focus
    // checks of the test then fail by themselves.
    Window(Store store, const QList<Entry> &rows = Sample)
    {
        folder.writeGlos(store, rows);
        form = std::make_unique<TForm1>();
        form->show();
        form->activateWindow();
        if (!QTest::qWaitForWindowActive(form.get()))
            qWarning("the window did not become active");
    }
    // Members die in reverse order, which would take the box closer before the form. The reset
    // ends the form first, while the closer and the folder still exist.
    ~Window() { form.reset(); }

    TListBox *list() const { return form->ListBox1; }
    TDBMemo *pane() const { return form->DBMemo1; }
    // With nothing selected ItemIndex is -1 and the result is a null string, which compares equal
    // to an empty one.
    QString selected() const
    {
        const int i = list()->ItemIndex();
        return i < 0 ? QString() : list()->items().Strings(i);
    }
    // visualRect answers in viewport coordinates, so the click goes to the viewport and not to the
    // list itself. The row has to be within the visible part.
    void clickRow(int row)
    {
        const QRect rect = list()->visualRect(list()->model()->index(row, 0));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rect.center());
    }
    // The character is sent as the event's text, because Cyrillic letters have no key code of
    // their own here. A term box opened by the key has come and gone by the time this returns, so
    // callers can look at boxes straight away.
    void type(const QString &ch, int key = Qt::Key_unknown)
    {
        QTest::sendKeyEvent(QTest::Click, list(), Qt::Key(key), ch, Qt::NoModifier);
    }
    void focusList()
    {
        list()->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(list()->hasFocus());
    }
};

} // namespace

// Every test runs once for each store, and those with a table of their own run once for each pair
// of store and row.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data();
    void layoutAndFocus();
    void fillsTheListSortedWithNothingSelected();
    void scrollBarOnlyWhenTheItemsOverflow();
    void selectingATermShowsItsDefinition();
    void equalTermsShowTheirOwnRows();
    void aLookupSetsThePaneOnce();
    void characterKeyShowsTheSelectedTermFirst_data();
    void characterKeyShowsTheSelectedTermFirst();
    void enterAndEscapeCloseTheTermBox_data();
    void enterAndEscapeCloseTheTermBox();
    void keyWithNothingSelectedGoesToTheSearch();
    void navigationWithNothingSelectedStartsAtAnEnd_data();
    void navigationWithNothingSelectedStartsAtAnEnd();
    void accessibleNamesAndRoles();
    void emptyGlossary();
    void paneEditsAreNeverWritten();
    void longDefinitionWrapsWithoutScrollBars();
    void hostileDefinitionsReachThePaneWhole_data();
    void hostileDefinitionsReachThePaneWhole();
    void pressOnThePaneStartsADrag();
    void closeButtonClosesTheWindow();
};

// Global rows multiply the rows of a test: the five cases of the character key, for instance, make
// ten runs. Each test picks up the current store with QFETCH_GLOBAL.
void TestMainWindow::initTestCase_data()
{
    QTest::addColumn<Store>("store");
    QTest::newRow("sqlite") << Store::Sqlite;
    QTest::newRow("access") << Store::Jet;
}

void TestMainWindow::layoutAndFocus()
{
    QFETCH_GLOBAL(Store, store);
    Window w(store);
    QCOMPARE(w.form->windowTitle(), QStringLiteral("Ведарий"));
    QCOMPARE(w.form->clientArea()->size(), QSize(497, 274));
    // The stored place, moved only as far as it takes to bring the window onto the screen (the
    // offscreen screen is narrower than 459 + the window; tst_placement covers other screens).
    const QRect screen = w.form->screen()->availableGeometry();
    const QRect frame = w.form->frameGeometry();
    QVERIFY(screen.contains(frame));
    // QRect::right() is the last column inside, hence the + 1. On a screen 800 wide starting at 0,
    // a frame 505 wide could start no further right than 800 - 505 = 295, so 295 is expected
    // instead of 459.
    QCOMPARE(frame.topLeft(), QPoint(std::min(459, screen.right() + 1 - frame.width()),
                                     std::min(337, screen.bottom() + 1 - frame.height())));
    // Equal minimum and maximum sizes are what keeps the user from resizing the window.
    QCOMPARE(w.form->minimumSize(), w.form->maximumSize());
    const Qt::WindowFlags flags = w.form->windowFlags();
    QVERIFY(!(flags
              & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                 | Qt::WindowSystemMenuHint)));

    // Measured from the client area, so the height of the caption bar and the width of the frame
    // do not enter the expected numbers.
    const auto inClient = [&](QWidget *control) {
        return QRect(control->mapTo(w.form->clientArea(), QPoint(0, 0)), control->size());
    };
    // List, pane and button share a bottom edge: 8 + 257 and 248 + 17 both give 265. The button
    // ends at 479 + 17 = 496, one pixel short of the client area's 497.
    QCOMPARE(inClient(w.list()), QRect(16, 8, 137, 257));
    QCOMPARE(inClient(w.pane()), QRect(168, 8, 305, 257));
    QCOMPARE(inClient(w.form->sSpeedButton1), QRect(479, 248, 17, 17));
    // A button that took the focus would become a third stop for Tab, and the round trip between
    // pane and list below would fail.
    QCOMPARE(w.form->sSpeedButton1->focusPolicy(), Qt::NoFocus);
    QCOMPARE(w.form->sSpeedButton1->SkinSection(), QStringLiteral("SPEEDBUTTON"));
    QCOMPARE(w.form->sSpeedButton1->Glyph().size(), QSize(16, 16));

    // The pane has the focus first; Tab and Shift+Tab move between it and the list.
    QTRY_VERIFY(w.pane()->hasFocus());
    QTest::keyClick(w.pane(), Qt::Key_Tab);
    QTRY_VERIFY(w.list()->hasFocus());
    QTest::keyClick(w.list(), Qt::Key_Tab);
    QTRY_VERIFY(w.pane()->hasFocus());
    QTest::keyClick(w.pane(), Qt::Key_Backtab);
    QTRY_VERIFY(w.list()->hasFocus());
}

void TestMainWindow::fillsTheListSortedWithNothingSelected()
{
    QFETCH_GLOBAL(Store, store);
    Window w(store);
    QStringList items;
    for (int i = 0; i < w.list()->items().Count(); ++i)
        items.append(w.list()->items().Strings(i));
    // The order ignores case and follows the alphabet, not the character codes: "ё" has a higher
    // code than "я" yet sorts before "к". "50%" precedes "5050%" because "%" sorts before "5" at
    // the third place.
    QCOMPARE(items, QStringList({"50%", "5050%", "Арбуз", "банан", "Вишня", "ёж", "ключ", "ключ", "яблоко"}));
    QCOMPARE(w.list()->ItemIndex(), -1);
    QVERIFY(w.pane()->toPlainText().isEmpty());
    // Until a term is selected there is no row to edit; after a click the pane becomes writable,
    // as paneEditsAreNeverWritten checks.
    QVERIFY(w.pane()->isReadOnly());
    QVERIFY(w.boxes.seen().isEmpty());
}

void TestMainWindow::scrollBarOnlyWhenTheItemsOverflow()
{
    QFETCH_GLOBAL(Store, store);
    {
        // The inner block ends this window and its folder before the second one is set up.
        Window few(store);
        QTRY_VERIFY(!few.list()->verticalScrollBar()->isVisible());
    }
    QList<Entry> many;
    for (int i = 0; i < 60; ++i)
        many.append({QStringLiteral("термин %1").arg(i), "…"});
    // Sixty items in a list 257 pixels high would have to be about four pixels each to fit. The
    // bar may appear only after a delayed layout, hence the retry.
    Window full(store, many);
    QTRY_VERIFY(full.list()->verticalScrollBar()->isVisible());
}

void TestMainWindow::selectingATermShowsItsDefinition()
{
    QFETCH_GLOBAL(Store, store);
    Window w(store);
    w.clickRow(0);
    QCOMPARE(w.selected(), QStringLiteral("50%"));
    // "50%" is a literal text: the other term that a pattern would match stays out.
    QCOMPARE(w.pane()->toPlainText(), QStringLiteral("Половина."));
    w.focusList();
    // The arrow and End keys must run the same lookup as a click, so the definition is compared
    // after each move.
    QTest::keyClick(w.list(), Qt::Key_Down);
    QCOMPARE(w.pane()->toPlainText(), QStringLiteral("Не половина."));
    QTest::keyClick(w.list(), Qt::Key_End);
    QCOMPARE(w.pane()->toPlainText(), QStringLiteral("Плод яблони."));
    // Keys without a character never show the term box.
    QVERIFY(w.boxes.seen().isEmpty());
}

void TestMainWindow::aLookupSetsThePaneOnce()
{
    // Each lookup sets the pane's text once: one change, one round of accessibility events,
    // not a blank pane first.
    QFETCH_GLOBAL(Store, store);
    Window w(store);
    int changes = 0;
    QStringList seen;
    // Connected after the window is up, so changes made while it opens are not counted. Recording
    // the text at each signal shows a blank step as an extra empty entry, which a look at the
    // final text would miss.
    QObject::connect(w.pane(), &QPlainTextEdit::textChanged, w.pane(), [&] {
        ++changes;
        seen << w.pane()->toPlainText();
    });
    w.clickRow(0);
    // Gives changes that were queued rather than made at once a chance to arrive before the
    // comparison.
    QCoreApplication::processEvents();
    QCOMPARE(seen, QStringList{"Половина."});
    w.focusList();
    QTest::keyClick(w.list(), Qt::Key_Down);
    QCoreApplication::processEvents();
    QCOMPARE(seen, QStringList({"Половина.", "Не половина."}));
    QCOMPARE(changes, 2);
}

// Both rows carry the same text, so a lookup by term alone would show one definition for the two.
// Equal terms keep the order in which Sample lists them, and the third click checks that going
// back works as well.
void TestMainWindow::equalTermsShowTheirOwnRows()
{
    QFETCH_GLOBAL(Store, store);
    Window w(store);
    w.clickRow(6);
    QCOMPARE(w.selected(), QStringLiteral("ключ"));
    QCOMPARE(w.pane()->toPlainText(), QStringLiteral("Родник."));
    w.clickRow(7);
    QCOMPARE(w.selected(), QStringLiteral("ключ"));
    QCOMPARE(w.pane()->toPlainText(), QStringLiteral("Отпирает замок."));
    w.clickRow(6);
    QCOMPARE(w.pane()->toPlainText(), QStringLiteral("Родник."));
}

// startRow counts in the sorted list. Letters pass 0 as their key, since their text alone tells
// the list what was typed.
void TestMainWindow::characterKeyShowsTheSelectedTermFirst_data()
{
    QTest::addColumn<int>("startRow");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("selectedAfter");
    QTest::addColumn<QString>("definitionAfter");

    QTest::newRow("letter, either case") << 0 << "Я" << 0 << "яблоко"
                                         << "Плод яблони.";
    // Starting at the last row shows that the search is not limited to the terms after the current
    // one.
    QTest::newRow("lower case") << 8 << "б" << 0 << "банан"
                                << "Жёлтый плод.";
    QTest::newRow("no such letter: the selection stays") << 3 << "щ" << 0 << "банан"
                                                         << "Жёлтый плод.";
    QTest::newRow("backspace selects the first term") << 5 << "\b" << int(Qt::Key_Backspace) << "50%"
                                                      << "Половина.";
    // Row 7 is the second "ключ". The search goes to row 6, so the definition changes although the
    // selected text reads the same.
    QTest::newRow("the first of equal terms") << 7 << "к" << 0 << "ключ"
                                              << "Родник.";
}

void TestMainWindow::characterKeyShowsTheSelectedTermFirst()
{
    QFETCH_GLOBAL(Store, store);
    QFETCH(int, startRow);
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(QString, selectedAfter);
    QFETCH(QString, definitionAfter);
    Window w(store);
    w.clickRow(startRow);
    // Taken before the key is sent: the box has to name the term that was selected then, not the
    // one the search moves to.
    const QString before = w.selected();
    w.focusList();
    w.type(typed, key);
    QCOMPARE(w.boxes.seen().size(), 1);
    const testkit::BoxSeen box = w.boxes.seen().first();
    QCOMPARE(box.caption, QStringLiteral("Ведарий"));
    QCOMPARE(box.text, before);
    QVERIFY(!box.hasIcon);
    QCOMPARE(box.buttons, QStringList({"OK"}));
    QCOMPARE(w.selected(), selectedAfter);
    QCOMPARE(w.pane()->toPlainText(), definitionAfter);
}

// Both keys come with a control character as text, which is why they raise the box where an arrow
// key does not.
void TestMainWindow::enterAndEscapeCloseTheTermBox_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::newRow("enter") << int(Qt::Key_Return) << "\r";
    QTest::newRow("escape") << int(Qt::Key_Escape) << "\x1b";
}

void TestMainWindow::enterAndEscapeCloseTheTermBox()
{
    QFETCH_GLOBAL(Store, store);
    QFETCH(int, key);
    QFETCH(QString, text);
    Window w(store);
    w.boxes.setKey(key); // the box is closed with the same key
    w.clickRow(2);
    w.focusList();
    w.type(text, key);
    // A count of one also shows that the key press closing the box did not reach the list and open
    // a second one.
    QCOMPARE(w.boxes.seen().size(), 1);
    QCOMPARE(w.boxes.seen().first().text, QStringLiteral("Арбуз"));
    QVERIFY(!QApplication::activeModalWidget());
    // No term starts with either control character, so the selection stays where it was.
    QCOMPARE(w.selected(), QStringLiteral("Арбуз"));
}

// With no term to show, the box is skipped and the search starts at once; the lower case "в" finds
// "Вишня".
void TestMainWindow::keyWithNothingSelectedGoesToTheSearch()
{
    QFETCH_GLOBAL(Store, store);
    Window w(store);
    w.focusList(); // tabbed into the list before any click
    QCOMPARE(w.list()->ItemIndex(), -1);
    w.type("в");
    QVERIFY(w.boxes.seen().isEmpty());
    QCOMPARE(w.selected(), QStringLiteral("Вишня"));
    QCOMPARE(w.pane()->toPlainText(), QStringLiteral("Косточковый плод."));
}

void TestMainWindow::navigationWithNothingSelectedStartsAtAnEnd_data()
{
    QTest::addColumn<bool>("byClick"); // focus by a click below the items, else by Tab
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("selectedAfter");
    for (const bool byClick : {false, true}) {
        const char *how = byClick ? "click below" : "tab";
        // newRow returns a reference that cannot be copied, so the lambda hands back its address
        // and the lines below dereference it to append their values. Two ways of focusing times
        // five keys give ten rows, each with its own name.
        const auto row = [&](const char *key) {
            return &QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(how, key)));
        };
        *row("down") << byClick << int(Qt::Key_Down) << "50%";
        *row("up") << byClick << int(Qt::Key_Up) << "50%";
        *row("home") << byClick << int(Qt::Key_Home) << "50%";
        *row("page down") << byClick << int(Qt::Key_PageDown) << "50%";
        *row("end") << byClick << int(Qt::Key_End) << "яблоко";
    }
}

void TestMainWindow::navigationWithNothingSelectedStartsAtAnEnd()
{
    QFETCH_GLOBAL(Store, store);
    QFETCH(bool, byClick);
    QFETCH(int, key);
    QFETCH(QString, selectedAfter);
    Window w(store);
    int lookups = 0;
    // The form's own handler is kept and called from the counting one; replacing it outright would
    // leave the pane empty and fail the definition check.
    const auto lookup = w.list()->OnClick;
    w.list()->OnClick = [&](QObject *sender) {
        ++lookups;
        lookup(sender);
    };
    if (byClick) {
        // Eight pixels above the bottom edge lies below the nine items, so the click gives the
        // list the focus without selecting a term.
        QTest::mouseClick(w.list()->viewport(), Qt::LeftButton, {}, QPoint(40, w.list()->viewport()->height() - 8));
        QTRY_VERIFY(w.list()->hasFocus());
    } else {
        QTRY_VERIFY(w.pane()->hasFocus());
        QTest::keyClick(w.pane(), Qt::Key_Tab);
        QTRY_VERIFY(w.list()->hasFocus());
    }
    QCOMPARE(w.list()->ItemIndex(), -1);
    QTest::keyClick(w.list(), Qt::Key(key));
    QCOMPARE(w.selected(), selectedAfter);
    // Exactly one lookup: the key must not select a row and then also move on from it, which would
    // count twice.
    QCOMPARE(lookups, 1);
    QCOMPARE(w.pane()->toPlainText(),
             key == Qt::Key_End ? QStringLiteral("Плод яблони.") : QStringLiteral("Половина."));
    QVERIFY(w.boxes.seen().isEmpty());
    // From there on the keys move as usual.
    QTest::keyClick(w.list(), key == Qt::Key_End ? Qt::Key_Up : Qt::Key_Down);
    // The second key moves one row from the end reached: up from row 8 to the second "ключ", or
    // down from row 0 to "5050%".
    QCOMPARE(w.selected(), key == Qt::Key_End ? QStringLiteral("ключ") : QStringLiteral("5050%"));
    QCOMPARE(lookups, 2);
}

void TestMainWindow::accessibleNamesAndRoles()
{
    QFETCH_GLOBAL(Store, store);
    Window w(store);
    // An object without an accessible interface yields NoRole and an empty name, so the comparison
    // fails with readable values instead of a null pointer being used.
    const auto read = [](QObject *object) {
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(object);
        return face ? std::pair(face->role(), face->text(QAccessible::Name))
                    : std::pair(QAccessible::NoRole, QString());
    };
    QCOMPARE(read(w.form.get()), std::pair(QAccessible::Window, QStringLiteral("Ведарий")));
    QCOMPARE(read(w.list()), std::pair(QAccessible::List, QStringLiteral("Термины")));
    QCOMPARE(read(w.pane()), std::pair(QAccessible::EditableText, QStringLiteral("Определение")));
    QCOMPARE(read(w.form->sSpeedButton1), std::pair(QAccessible::Button, QStringLiteral("Закрыть")));
    // The controls' own kinds are unchanged: only the form itself is a window.
    QCOMPARE(read(w.form->clientArea()).first, QAccessible::Client);
}

void TestMainWindow::emptyGlossary()
{
    QFETCH_GLOBAL(Store, store);
    // With no rows, a click, a letter and a backspace all have nothing to act on: the index has to
    // stay -1, and no box appears since there is no term to name.
    Window w(store, {});
    QCOMPARE(w.list()->items().Count(), 0);
    QTest::mouseClick(w.list()->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    w.focusList();
    w.type("а");
    w.type("\b", Qt::Key_Backspace);
    QCOMPARE(w.list()->ItemIndex(), -1);
    QVERIFY(w.boxes.seen().isEmpty());
    QVERIFY(w.pane()->toPlainText().isEmpty());
}

void TestMainWindow::paneEditsAreNeverWritten()
{
    QFETCH_GLOBAL(Store, store);
    Window w(store);
    // Taken before the first edit, for comparison with the folder once the form is gone.
    const auto before = w.folder.snapshot();
    w.clickRow(2);
    QVERIFY(!w.pane()->isReadOnly());
    w.pane()->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(w.pane()->hasFocus());
    QTest::keyClicks(w.pane(), "xyz");
    QVERIFY(w.pane()->toPlainText().contains("xyz"));
    // Typing puts the query into its edit state; the change lives in the row's buffer and not in
    // the file.
    QCOMPARE(w.form->ADOQuery1->State(), TDataSetState::dsEdit);
    // Escape puts the row's value back.
    QTest::keyClick(w.pane(), Qt::Key_Escape);
    QCOMPARE(w.pane()->toPlainText(), QStringLiteral("Крупная ягода."));

    // This edit is not cancelled with Escape but left behind by selecting another row. Coming back
    // has to show the stored text, with the query browsing again.
    QTest::keyClicks(w.pane(), "abc");
    w.clickRow(3);
    w.clickRow(2);
    QCOMPARE(w.pane()->toPlainText(), QStringLiteral("Крупная ягода."));
    QCOMPARE(w.form->ADOQuery1->State(), TDataSetState::dsBrowse);
    // The form is closed before the second snapshot, so anything written on the way out would show
    // up too.
    w.form.reset();
    QCOMPARE(w.folder.snapshot(), before);
}

void TestMainWindow::longDefinitionWrapsWithoutScrollBars()
{
    QFETCH_GLOBAL(Store, store);
    QString longText;
    for (int i = 0; i < 300; ++i)
        longText += QStringLiteral("слово%1 ").arg(i);
    longText += QStringLiteral("\nконец");
    Window w(store, {{"длинный", longText}});
    w.clickRow(0);
    QCOMPARE(w.pane()->toPlainText(), longText);
    QCOMPARE(w.pane()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QVERIFY(!w.pane()->verticalScrollBar()->isVisible());
    QVERIFY(!w.pane()->horizontalScrollBar()->isVisible());
    // The caret can still go below the visible part.
    w.pane()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w.pane(), Qt::Key_End, Qt::ControlModifier);
    // Positions count UTF-16 units, with one for the line break, so the last position equals the
    // text's length only if the pane added no breaks of its own.
    QCOMPARE(w.pane()->textCursor().position(), longText.size());
}

void TestMainWindow::hostileDefinitionsReachThePaneWhole_data()
{
    QTest::addColumn<QString>("definition");
    QTest::addColumn<QString>("shown"); // what the pane holds, where it is not the definition itself
    // A wordLength of 0 gives a single unbroken word; 9 puts a space at indexes 8, 17 and so on,
    // which makes words of eight letters. The letters run through the 32 from "а" to "я" and start
    // again, so lost or swapped stretches tend to show in a comparison.
    const auto letters = [](qsizetype count, int wordLength) {
        QString text(count, Qt::Uninitialized);
        for (qsizetype i = 0; i < count; ++i)
            text[i] = wordLength > 0 && i % wordLength == wordLength - 1 ? QChar(u' ') : QChar(char16_t(u'а' + i % 32));
        return text;
    };
    QTest::newRow("a word of 5,242,880 letters") << letters(5'242'880, 0) << QString();
    QTest::newRow("five million characters of words") << letters(5'000'000, 9) << QString();
    QString lines;
    // Every seventh line, from the first, gets 9000 letters and the others 40, so very long
    // paragraphs stand directly beside short ones.
    for (int i = 0; i < 4'000; ++i)
        lines += QStringLiteral("строка %1 ").arg(i) + letters(i % 7 == 0 ? 9000 : 40, 0) + QLatin1Char('\n');
    QTest::newRow("long and short lines") << lines << QString();
    // Lines ended the Windows way are shown as lines and kept as they were.
    QString windowsLines = lines;
    windowsLines.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    QTest::newRow("long and short lines ended by CR LF") << windowsLines << QString();
    // Each repeat is three UTF-16 units, a surrogate pair and a combining accent, 15,000 in all. A
    // cut at an arbitrary unit could separate a character from its second half or its accent.
    QTest::newRow("a long word of surrogate pairs and marks")
        << QString(QStringLiteral("𝔸\u0301").repeated(5000) + letters(10, 0)) << QString();
}

// The comparisons use Text() rather than toPlainText(), because the pane may hold one paragraph as
// several blocks, and toPlainText() would give a line break between them.
void TestMainWindow::hostileDefinitionsReachThePaneWhole()
{
    QFETCH_GLOBAL(Store, store);
    QFETCH(QString, definition);
    QFETCH(QString, shown);
    if (shown.isEmpty())
        shown = definition;
    Window w(store, {{"огромное", definition}});
    w.clickRow(0);
    // The whole value is there, in order, with no break the file does not hold.
    QCOMPARE(w.pane()->Text(), shown);
    QVERIFY(!w.pane()->verticalScrollBar()->isVisible());
    QVERIFY(!w.pane()->horizontalScrollBar()->isVisible());
    // Where the pane holds a paragraph in pieces, no piece starts inside a character.
    for (QTextBlock block = w.pane()->document()->begin(); block.isValid(); block = block.next())
        QVERIFY(block.text().isEmpty() || !(block.text().front().isLowSurrogate() || block.text().front().isMark()));
    // The block under the top left corner has to begin the value. A hundred characters are
    // compared, as a block may be a piece of a longer line.
    const QTextBlock top = w.pane()->cursorForPosition(QPoint(2, 2)).block();
    QVERIFY(shown.startsWith(top.text().left(100)));
    // The caret reaches the end below, and the pane scrolls with it.
    w.pane()->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(w.pane()->hasFocus());
    QTest::keyClick(w.pane(), Qt::Key_End, Qt::ControlModifier);
    const QTextCursor end = w.pane()->textCursor();
    QVERIFY(end.atEnd());
    // The scroll bars are hidden, so a caret rectangle inside the viewport is the sign that the
    // pane has scrolled to the end.
    QVERIFY(w.pane()->viewport()->rect().contains(w.pane()->cursorRect().center()));
    const QString lastShown = w.pane()->cursorForPosition(w.pane()->cursorRect().center()).block().text();
    QVERIFY(shown.endsWith(lastShown.right(100)));
    // Escape still brings the stored value back after an edit.
    QTest::keyClicks(w.pane(), "xyz");
    QVERIFY(w.pane()->Text().endsWith("xyz"));
    QTest::keyClick(w.pane(), Qt::Key_Escape);
    QCOMPARE(w.pane()->Text(), shown);
}

void TestMainWindow::pressOnThePaneStartsADrag()
{
    QFETCH_GLOBAL(Store, store);
    Window w(store);
    // Besides filling the pane, the click moves the focus to the list; the last check of this test
    // relies on the pane not having it beforehand.
    w.clickRow(4);
    QTextCursor cursor = w.pane()->textCursor();
    // The caret starts at a known place, so a press that moved it would be noticed at the end.
    cursor.setPosition(0);
    w.pane()->setTextCursor(cursor);
    QWidget *viewport = w.pane()->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(60, 6));
    QVERIFY(w.pane()->Dragging());
    // In an ordinary editor this sideways move with the button down would select text, and the
    // double click that follows would select a word.
    QTest::mouseMove(viewport, QPoint(120, 6));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(120, 6));
    QVERIFY(!w.pane()->Dragging());
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, QPoint(60, 6));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(60, 6));
    // Neither placed the caret nor selected text, nor took the focus.
    QCOMPARE(w.pane()->textCursor().position(), 0);
    QVERIFY(!w.pane()->textCursor().hasSelection());
    QVERIFY(!w.pane()->hasFocus());
}

void TestMainWindow::closeButtonClosesTheWindow()
{
    QFETCH_GLOBAL(Store, store);
    Window w(store);
    QVERIFY(w.form->isVisible());
    QTest::mouseClick(w.form->sSpeedButton1, Qt::LeftButton);
    // The form is still read after the click, so closing may hide it but not delete it: the
    // unique_ptr of Window owns it.
    QVERIFY(!w.form->isVisible());
}

VEDARY_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
