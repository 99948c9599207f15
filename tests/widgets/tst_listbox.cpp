// The term list on its own: its order, its item access, when it reports a click, and its
// incremental search.

#include "support/errors.h"
#include "testkit.h"
#include "support/handlers.h"
#include "termlist/russiancollator.h"
#include "widgets/tlistbox.h"
#include "widgets/tsspeedbutton.h"

#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTest>
#include <QWheelEvent>

#include <tuple>

namespace {

QStringList itemsOf(const TStrings &strings)
{
    QStringList all;
    for (int i = 0; i < strings.Count(); ++i)
        all.append(strings.Strings(i));
    return all;
}

void sendChar(QWidget *to, const QString &ch, int key = 0, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // keyClick only takes Latin-1; Cyrillic goes through sendKeyEvent with its text.
    QTest::sendKeyEvent(QTest::Click, to, Qt::Key(key ? key : Qt::Key_unknown), ch, mods);
}

// What reached the error hook while it was installed.
QStringList hookSeen;

void recordError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(std::move(error));
    } catch (const Exception &failure) {
        hookSeen.append(failure.message());
    }
}

struct List
{
    TListBox box;
    QStringList clicks; // the selected text at each click
    QStringList keys;   // each character seen by OnKeyPress

    explicit List(const QStringList &items)
    {
        box.setCollation(std::make_unique<RussianCollator>());
        box.setSorted(true);
        box.items().BeginUpdate();
        for (const QString &item : items)
            box.items().Add(item);
        box.items().EndUpdate();
        box.resize(137, 257);
        box.OnClick = [this](QObject *) { clicks.append(box.items().Strings(box.ItemIndex())); };
        box.OnKeyPress = [this](QObject *, QString &key) { keys.append(key); };
        box.show();
        box.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&box));
        box.setFocus();
    }
};

} // namespace

class TestListBox : public QObject
{
    Q_OBJECT

private slots:
    void sortsInRussianOrder_data();
    void sortsInRussianOrder();
    void singleAddsKeepTheOrder();
    void itemsKeepTheirTextsAndTags_data();
    void itemsKeepTheirTextsAndTags();
    void itemAccessOutOfBounds();
    void occurrenceCountsOnlyIdenticalTexts();
    void clicksComeFromTheUserOnly();
    void collationComesFromTheOwner();
    void aSortedFillFollowsItsCollation_data();
    void aSortedFillFollowsItsCollation();
    void prefixSearchFindsWhatAScanFinds_data();
    void prefixSearchFindsWhatAScanFinds();
    void hugeTermsShowTheirHead();
    void incrementalSearch_data();
    void incrementalSearch();
    void searchStartsAfresh();
    void charactersReachKeyPressFirst();
    void handlerErrorsGoToTheHook_data();
    void handlerErrorsGoToTheHook();
    void movesAsAPlainListView_data();
    void movesAsAPlainListView();
    void aMillionRowsStayInStep_data();
    void aMillionRowsStayInStep();
};

void TestListBox::sortsInRussianOrder_data()
{
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("sorted");
    QTest::newRow("case-insensitive") << QStringList{"яблоко", "Арбуз", "банан", "Вишня"}
                                      << QStringList{"Арбуз", "банан", "Вишня", "яблоко"};
    QTest::newRow("ё goes with е") << QStringList{"ёлка", "жук", "еда", "Ёж", "ель"}
                                   << QStringList{"еда", "Ёж", "ёлка", "ель", "жук"};
    QTest::newRow("equal texts all kept, in the order added")
        << QStringList{"ключ", "Ключ", "ключ", "аист", "КЛЮЧ"} << QStringList{"аист", "ключ", "Ключ", "ключ", "КЛЮЧ"};
    QTest::newRow("empty texts first") << QStringList{"б", "", "а", ""} << QStringList{"", "", "а", "б"};
}

void TestListBox::sortsInRussianOrder()
{
    QFETCH(QStringList, added);
    QFETCH(QStringList, sorted);
    // A bulk fill sorts once at the end; single adds go straight to their place. Both agree.
    TStrings bulk;
    bulk.setCollation(std::make_unique<RussianCollator>());
    bulk.setSorted(true);
    bulk.BeginUpdate();
    for (const QString &s : added)
        bulk.Add(s);
    bulk.EndUpdate();
    QCOMPARE(itemsOf(bulk), sorted);
}

void TestListBox::singleAddsKeepTheOrder()
{
    // Enough items that the bulk sort runs on several threads, and single adds afterwards.
    TStrings strings;
    strings.setCollation(std::make_unique<RussianCollator>());
    strings.setSorted(true);
    QStringList expected;
    strings.BeginUpdate();
    for (int i = 0; i < 30'000; ++i) {
        const QString s = QStringLiteral("слово %1").arg((i * 7919) % 30'000, 5, 10, QLatin1Char('0'));
        strings.AddObject(s, i);
        expected.append(s);
    }
    strings.EndUpdate();
    for (const QString &s : {QStringLiteral("я"), QStringLiteral("А"), QStringLiteral("слово 15000")}) {
        strings.Add(s);
        expected.append(s);
    }
    std::stable_sort(expected.begin(), expected.end(),
                     [&](const QString &a, const QString &b) { return strings.compare(a, b) < 0; });
    QCOMPARE(itemsOf(strings), expected);
    // Tags travel with their items.
    for (int i = 1; i < strings.Count() - 1; ++i)
        if (strings.Strings(i).startsWith("слово") && strings.Objects(i) != 0)
            QCOMPARE(strings.Strings(i),
                     QStringLiteral("слово %1").arg((strings.Objects(i) * 7919) % 30'000, 5, 10, QLatin1Char('0')));
}

void TestListBox::itemsKeepTheirTextsAndTags_data()
{
    // Tags as stores hand them out, and ones that leave every compact form part-way.
    QTest::addColumn<QList<qint64>>("tags");
    QList<qint64> growing, gaps, falling, extremes, late;
    for (qint64 i = 0; i < 300; ++i) {
        growing.append(i + 1);
        gaps.append(i * 40'000);
        falling.append(1000 - i);
        extremes.append(i % 3 == 0 ? std::numeric_limits<qint64>::min() + i
                                   : (i % 3 == 1 ? std::numeric_limits<qint64>::max() - i : -i));
        late.append(i < 250 ? i : (qint64(1) << 40) + i);
    }
    QTest::newRow("growing") << growing;
    QTest::newRow("far apart") << gaps;
    QTest::newRow("falling") << falling;
    QTest::newRow("extremes") << extremes;
    QTest::newRow("wide from item 250") << late;
}

void TestListBox::itemsKeepTheirTextsAndTags()
{
    QFETCH(QList<qint64>, tags);
    // Lengths around the one-byte limit and far past it, at every place in a block.
    const QList<int> lengths{0, 1, 254, 255, 256, 70'000, 3, 255, 0, 17};
    QStringList texts;
    TStrings strings;
    strings.BeginUpdate();
    for (qsizetype i = 0; i < tags.size(); ++i) {
        texts.append(QString(lengths.at(i % lengths.size()) + int(i % 7), QChar(u'а' + int(i % 32))));
        strings.AddObject(texts.last(), tags.at(i));
    }
    strings.EndUpdate();
    QCOMPARE(strings.Count(), int(tags.size()));
    for (int i = 0; i < strings.Count(); ++i) {
        QCOMPARE(strings.Strings(i), texts.at(i));
        QCOMPARE(strings.Objects(i), tags.at(i));
    }
    // Sorted, every text keeps its tag.
    strings.setCollation(std::make_unique<RussianCollator>());
    strings.setSorted(true);
    for (int i = 0; i < strings.Count(); ++i) {
        const qsizetype added = tags.indexOf(strings.Objects(i));
        QVERIFY(added >= 0);
        QCOMPARE(strings.Strings(i), texts.at(added));
    }
}

void TestListBox::itemAccessOutOfBounds()
{
    TStrings strings;
    strings.Add("один");
    for (int index : {-1, 1, 100}) {
        try {
            strings.Strings(index);
            QFAIL("no error");
        } catch (const EListError &error) {
            QCOMPARE(error.message(), QStringLiteral("List index out of bounds (%1)").arg(index));
        }
    }
}

void TestListBox::occurrenceCountsOnlyIdenticalTexts()
{
    TStrings strings;
    strings.setCollation(std::make_unique<RussianCollator>());
    strings.setSorted(true);
    for (const char *s : {"ключ", "Ключ", "ключ", "клюв", "ключ", "ключик"})
        strings.Add(QString::fromUtf8(s));
    QStringList seen;
    for (int i = 0; i < strings.Count(); ++i)
        seen.append(QStringLiteral("%1#%2").arg(strings.Strings(i)).arg(strings.occurrence(i)));
    QCOMPARE(seen, QStringList({"клюв#0", "ключ#0", "Ключ#0", "ключ#1", "ключ#2", "ключик#0"}));
}

void TestListBox::clicksComeFromTheUserOnly()
{
    List list({"альфа", "бета", "гамма", "дельта"});
    QCOMPARE(list.box.ItemIndex(), -1);

    list.box.setItemIndex(2);
    QVERIFY(list.clicks.isEmpty());

    const QRect first = list.box.visualRect(list.box.model()->index(0, 0));
    QTest::mouseClick(list.box.viewport(), Qt::LeftButton, {}, first.center());
    QCOMPARE(list.clicks, QStringList({"альфа"}));
    // A click that leaves the selection as it was reports nothing, and none takes it away.
    QTest::mouseClick(list.box.viewport(), Qt::LeftButton, {}, first.center());
    QTest::mouseClick(list.box.viewport(), Qt::LeftButton, Qt::ControlModifier, first.center());
    QTest::mouseClick(list.box.viewport(), Qt::LeftButton, {}, QPoint(20, list.box.viewport()->height() - 5));
    QCOMPARE(list.clicks.size(), 1);
    QCOMPARE(list.box.ItemIndex(), 0);

    QTest::keyClick(&list.box, Qt::Key_Down);
    QTest::keyClick(&list.box, Qt::Key_End);
    QTest::keyClick(&list.box, Qt::Key_Home);
    QTest::keyClick(&list.box, Qt::Key_PageDown);
    QCOMPARE(list.clicks, QStringList({"альфа", "бета", "дельта", "альфа", "дельта"}));
    // Keys without a character never reach OnKeyPress.
    QVERIFY(list.keys.isEmpty());
}

// Longest first, then by code units: an order nothing else here would give.
class ByLength final : public Collation
{
public:
    int compare(QStringView a, QStringView b) const override
    {
        if (a.size() != b.size())
            return a.size() > b.size() ? -1 : 1;
        return a.compare(b);
    }
    std::unique_ptr<Collation> clone() const override { return std::make_unique<ByLength>(); }
};

void TestListBox::collationComesFromTheOwner()
{
    const QStringList added{"бб", "а", "ввв", "Б", "аа", "б"};
    TStrings strings;
    strings.setSorted(true);
    for (const QString &s : added)
        strings.Add(s);
    // No collation given: code units, not case-sensitive, equal texts as they came.
    QCOMPARE(itemsOf(strings), QStringList({"а", "аа", "Б", "б", "бб", "ввв"}));
    strings.setCollation(std::make_unique<ByLength>());
    QCOMPARE(itemsOf(strings), QStringList({"ввв", "аа", "бб", "Б", "а", "б"}));
    strings.Add("гг");
    QCOMPARE(itemsOf(strings), QStringList({"ввв", "аа", "бб", "гг", "Б", "а", "б"}));
}

void TestListBox::aSortedFillFollowsItsCollation_data()
{
    // What changes at item 9,000 of a fill of 20,000, long after the first batches were added.
    QTest::addColumn<QString>("change");
    QTest::newRow("nothing") << "nothing";
    QTest::newRow("another collation") << "collation";
    QTest::newRow("sorted from there") << "sorted";
}

void TestListBox::aSortedFillFollowsItsCollation()
{
    QFETCH(QString, change);
    const QString letters = QStringLiteral("аеёжЁЕяЯ");
    TStrings strings;
    strings.setCollation(std::make_unique<RussianCollator>());
    strings.setSorted(change != "sorted");
    QStringList added;
    strings.BeginUpdate();
    for (int i = 0; i < 20'000; ++i) {
        if (i == 9'000 && change == "collation")
            strings.setCollation(std::make_unique<ByLength>());
        if (i == 9'000 && change == "sorted")
            strings.setSorted(true);
        QString term;
        for (int k = 0, v = i * 7919 % 20'011; k < 1 + i % 5; ++k, v /= 8)
            term += letters.at(v % 8);
        added.append(term);
        strings.Add(term);
    }
    strings.EndUpdate();
    std::stable_sort(added.begin(), added.end(),
                     [&](const QString &a, const QString &b) { return strings.compare(a, b) < 0; });
    QCOMPARE(itemsOf(strings), added);
}

namespace {

// What the type-ahead did before it had an index: look at every item from the top.
int scanForPrefix(const TStrings &strings, QStringView prefix)
{
    for (int i = 0; i < strings.Count(); ++i)
        if (strings.view(i).startsWith(prefix, Qt::CaseInsensitive))
            return i;
    return -1;
}

} // namespace

void TestListBox::prefixSearchFindsWhatAScanFinds_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<bool>("sorted");
    QTest::addColumn<QStringList>("extra"); // searched besides every prefix of every item
    QTest::newRow("ё and е, either case") << QStringList{"ёж", "еда", "Ель", "ЁЛКА", "ежевика", "её", "Е", "ёё"} << true
                                          << QStringList{"е", "ё", "Е", "Ё", "ее", "её", "ЕЁ", "ж"};
    QTest::newRow("case") << QStringList{"Альфа", "альфа", "АЛЬФА", "аЛ", "алЬ"} << true << QStringList{"АЛЬФАБ", "x"};
    QTest::newRow("punctuation, spaces and what the collation ignores")
        << QStringList{"а-б", "а б", "а.б", "аб", "-а", " а", "'а'", "а\u00ADб", "а\u0301б", "а\tб", "«а»"} << true
        << QStringList{"-", " ", "а\u00AD", "«"};
    QTest::newRow("equal terms") << QStringList{"ключ", "Ключ", "ключ", "КЛЮЧ", "ключи", "клю"} << true
                                 << QStringList{"КЛЮЧИК"};
    QTest::newRow("empty terms") << QStringList{"", "б", "", "а", ""} << true << QStringList{"в"};
    QTest::newRow("folding beyond Russian")
        << QStringList{"\U00010400x", "\U00010428y", "ß",        "ẞ", "ǅ", "ǆ", "\u212A", "k",
                       "K",           "İstanbul",    "istanbul", "ς", "Σ", "σ", "ﬀ"}
               + QStringList{QString(QChar(0xD801)),       QString(QChar(0xDC28)) + "x", QString(QChar(0xFFFF)) + "a",
                             QString(QChar(0xFFFE)) + "b", QString(QChar(0xFFFF)) + "b", QString(QChar(0xFFFE)) + "a"}
        << true << QStringList{"\U00010428", "\U00010400X", "ss", "ǄA", "I", "i̇", QString(QChar(0xD801))};
    QTest::newRow("unsorted") << QStringList{"яма", "Ёж", "ель", "ЯМА", "я", "ёж"} << false << QStringList{"Я"};

    // Enough items for blocks, the sparse table and the sort on several threads.
    static const QString letters = QStringLiteral("аеёжЕЁЖ -");
    QStringList many;
    for (int i = 0; i < 20'000; ++i) {
        QString term;
        for (int c = 0, x = i * 7919 + 13; c < 2 + i % 5; ++c, x /= int(letters.size()))
            term += letters.at(x % letters.size());
        many.append(term);
    }
    QStringList prefixes;
    for (const char *a : {"а", "е", "ё", "Ж", " ", "-"})
        for (const char *b : {"", "е", "Ё", "ж", "-"})
            prefixes.append(QString::fromUtf8(a) + QString::fromUtf8(b));
    QTest::newRow("many") << many << true << prefixes;

    // The first in list order of those beginning with "ж" comes late in the folded order (ё after
    // е there, with е here): the search must look past the first stretch of blocks.
    QStringList late;
    for (int i = 0; i < 1100; ++i)
        late.append(QStringLiteral("жеб%1").arg(i, 4, 10, QLatin1Char('0')));
    late.append(QStringLiteral("жёа"));
    for (int i = 0; i < 150; ++i)
        late.append(QStringLiteral("жёб%1").arg(i, 3, 10, QLatin1Char('0')));
    QTest::newRow("first found late") << late << true << QStringList{"ж", "Жё", "же"};
}

// The index the type-ahead searches gives exactly the item a scan from the top gives, for
// every prefix of every item in any case and for texts no item begins with.
void TestListBox::prefixSearchFindsWhatAScanFinds()
{
    QFETCH(QStringList, items);
    QFETCH(bool, sorted);
    QFETCH(QStringList, extra);
    TStrings strings;
    strings.setCollation(std::make_unique<RussianCollator>());
    strings.setSorted(sorted);
    strings.BeginUpdate();
    for (const QString &item : items)
        strings.Add(item);
    strings.EndUpdate();
    strings.prepareSearch(); // a large list's index is made on a thread of its own

    QStringList searched = extra;
    if (items.size() < 100)
        for (const QString &item : items)
            for (qsizetype n = 1; n <= item.size(); ++n)
                searched << item.left(n) << item.left(n).toUpper() << item.left(n).toLower();
    searched << QString::fromUcs4(U"\U0010FFFF", 1) << QStringLiteral("яяяяяяяяяяяяяяяяяяяя");
    for (const QString &prefix : std::as_const(searched))
        QCOMPARE(strings.findPrefix(prefix), scanForPrefix(strings, prefix));

    // A single add afterwards is found too.
    strings.Add(QStringLiteral("Ёжик"));
    for (const QString &prefix : {QStringLiteral("ё"), QStringLiteral("ЁЖИ"), QStringLiteral("е")})
        QCOMPARE(strings.findPrefix(prefix), scanForPrefix(strings, prefix));

    // A change while a large list's index is being made drops the unfinished index unused.
    strings.Add(QStringLiteral("ёлка"));
    strings.prepareSearch();
    strings.Add(QStringLiteral("Ёлочка"));
    for (const QString &prefix : {QStringLiteral("ёл"), QStringLiteral("ЁЛО"), QStringLiteral("а")})
        QCOMPARE(strings.findPrefix(prefix), scanForPrefix(strings, prefix));
}

// A term far longer than any should be keeps its whole text, but a row shows and the
// type-ahead compares only its head.
void TestListBox::hugeTermsShowTheirHead()
{
    const QString huge = QStringLiteral("ц").repeated(3 * TStrings::HeadLength) + QStringLiteral("конец");
    TListBox box;
    box.items().Add(huge);
    box.items().Add(QStringLiteral("ц"));
    QCOMPARE(box.items().Strings(0), huge);
    const QString shown = box.model()->data(box.model()->index(0, 0), Qt::DisplayRole).toString();
    QCOMPARE(shown, huge.left(TStrings::HeadLength));
    QCOMPARE(box.strings().findPrefix(huge.left(TStrings::HeadLength)), 0);
    QCOMPARE(box.strings().findPrefix(huge.left(TStrings::HeadLength + 1)), -1);
}

void TestListBox::incrementalSearch_data()
{
    QTest::addColumn<int>("startAt");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("selected"); // empty: nothing selected
    QTest::addColumn<int>("clicks");
    QTest::addColumn<bool>("consumed");

    QTest::newRow("letter, either case") << 0 << "Б" << 0 << "бета" << 1 << true;
    QTest::newRow("first from the top, not after the selection") << 3 << "а" << 0 << "альфа" << 1 << true;
    QTest::newRow("selected already: reported again") << 0 << "а" << 0 << "альфа" << 1 << true;
    QTest::newRow("no match: selection stays") << 1 << "щ" << 0 << "бета" << 0 << true;
    QTest::newRow("backspace selects the first") << 2 << "\b" << int(Qt::Key_Backspace) << "альфа" << 1 << false;
    QTest::newRow("enter is appended, matches nothing") << 1 << "\r" << int(Qt::Key_Return) << "бета" << 0 << false;
    QTest::newRow("escape likewise") << 1 << "\x1b" << int(Qt::Key_Escape) << "бета" << 0 << false;
    QTest::newRow("space") << 1 << " " << int(Qt::Key_Space) << "бета" << 0 << true;
    QTest::newRow("with nothing selected") << -1 << "г" << 0 << "гамма" << 1 << true;
}

void TestListBox::incrementalSearch()
{
    QFETCH(int, startAt);
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(QString, selected);
    QFETCH(int, clicks);
    QFETCH(bool, consumed);
    List list({"альфа", "бета", "гамма", "дельта", "ёж"});
    list.box.setItemIndex(startAt);

    QKeyEvent event(QEvent::KeyPress, key ? key : Qt::Key_unknown, Qt::NoModifier, typed);
    QApplication::sendEvent(&list.box, &event);
    QCOMPARE(list.keys, QStringList({typed}));
    QCOMPARE(list.clicks.size(), clicks);
    QCOMPARE(list.box.ItemIndex() < 0 ? QString() : list.box.items().Strings(list.box.ItemIndex()), selected);
    QCOMPARE(event.isAccepted(), consumed);
}

void TestListBox::searchStartsAfresh()
{
    List list({"ель", "ёж", "еда", "жук"});
    sendChar(&list.box, "е");
    sendChar(&list.box, "л");
    QCOMPARE(list.clicks, QStringList({"еда", "ель"}));
    // Half a second later the search text starts again.
    QTest::qWait(int(TListBox::SearchResetMs) + 100);
    sendChar(&list.box, "Ж");
    QCOMPARE(list.clicks.last(), QStringLiteral("жук"));
    sendChar(&list.box, "\b", Qt::Key_Backspace);
    QCOMPARE(list.clicks.last(), QStringLiteral("еда"));
}

void TestListBox::charactersReachKeyPressFirst()
{
    List list({"альфа", "бета"});
    list.box.OnKeyPress = [&](QObject *, QString &key) {
        list.keys.append(key);
        if (key == "б")
            key.clear(); // a cleared key stops there
    };
    sendChar(&list.box, "б");
    QVERIFY(list.clicks.isEmpty());
    sendChar(&list.box, "\x01", Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&list.box, Qt::Key_Tab);
    QCOMPARE(list.keys, QStringList({"б", "\x01"}));
}

void TestListBox::handlerErrorsGoToTheHook_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<QStringList>("handled"); // what the handlers saw before failing
    QTest::addColumn<QString>("selected");

    QTest::newRow("a click") << "click" << QStringList{"click бета"} << "бета";
    QTest::newRow("a selection by the search") << "search" << QStringList{"key г", "click гамма"} << "гамма";
    // A failed key press ends the key: the search never runs.
    QTest::newRow("a key press") << "key" << QStringList{"key !"} << "альфа";
    QTest::newRow("the button's click") << "button" << QStringList{"button"} << "альфа";
}

void TestListBox::handlerErrorsGoToTheHook()
{
    QFETCH(QString, event);
    QFETCH(QStringList, handled);
    QFETCH(QString, selected);
    // An error that escaped would reach the application's last resort, which shows a box.
    testkit::BoxCloser boxes;
    hookSeen.clear();
    const handlers::ErrorHook previous = handlers::setErrorHook(recordError);
    List list({"альфа", "бета", "гамма"});
    list.box.setItemIndex(0);
    TsSpeedButton button(&list.box);
    button.resize(17, 17);
    button.show();
    QStringList seen;
    list.box.OnClick = [&](QObject *) {
        seen.append("click " + list.box.items().Strings(list.box.ItemIndex()));
        throw EListError(QStringLiteral("в OnClick"));
    };
    list.box.OnKeyPress = [&](QObject *, QString &key) {
        seen.append("key " + key);
        if (key == "!")
            throw EListError(QStringLiteral("в OnKeyPress"));
    };
    button.OnClick = [&](QObject *) {
        seen.append("button");
        throw EListError(QStringLiteral("в кнопке"));
    };

    if (event == "click")
        QTest::mouseClick(list.box.viewport(), Qt::LeftButton, {},
                          list.box.visualRect(list.box.model()->index(1, 0)).center());
    else if (event == "search")
        sendChar(&list.box, "г");
    else if (event == "key")
        sendChar(&list.box, "!");
    else
        QTest::mouseClick(&button, Qt::LeftButton);
    handlers::setErrorHook(previous);

    QCOMPARE(seen, handled);
    QCOMPARE(hookSeen.size(), 1);
    QVERIFY2(hookSeen.first().startsWith("в "), qPrintable(hookSeen.first()));
    QVERIFY(boxes.seen().isEmpty());
    QCOMPARE(list.box.items().Strings(list.box.ItemIndex()), selected);
}

namespace {

// Rows of one height, drawn as usual; each row drawn is noted with the state it was drawn in.
class RowHeight : public QStyledItemDelegate
{
public:
    explicit RowHeight(int height)
        : m_height(height)
    {}
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), m_height};
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        drawn.append(QStringLiteral("row %1 state %2 group %3")
                         .arg(index.row())
                         .arg(int(option.state), 0, 16)
                         .arg(int(option.palette.currentColorGroup())));
        QStyledItemDelegate::paint(painter, option, index);
    }
    mutable QStringList drawn;

private:
    int m_height;
};

// The list view the term list used to be: every row laid out by Qt, the same height as the
// term list's rows, over the term list's own model.

struct Reference
{
    QListView view;
    RowHeight delegate;

    Reference(QWidget *parent, QAbstractItemModel *model, int height, QSize size)
        : view(parent)
        , delegate(height)
    {
        view.setModel(model);
        view.setItemDelegate(&delegate);
        view.setUniformItemSizes(true);
        view.setSelectionMode(QAbstractItemView::SingleSelection);
        view.setEditTriggers(QAbstractItemView::NoEditTriggers);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        view.setTextElideMode(Qt::ElideNone);
        view.setGeometry(QRect(QPoint(size.width() + 10, 0), size));
        view.show();
    }
};

void wheel(QAbstractItemView &view, int delta)
{
    const QPoint at(10, 10);
    QTest::mouseMove(view.viewport(), at); // the row under the pointer is drawn hovered
    QWheelEvent event(at, view.viewport()->mapToGlobal(at), {}, QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &event);
}

// A partly shown row the user clicks comes into view a moment later; the moment is shortened
// while a test stands.
struct ShortDoubleClick
{
    const int saved = QApplication::doubleClickInterval();
    ShortDoubleClick() { QApplication::setDoubleClickInterval(50); }
    ~ShortDoubleClick() { QApplication::setDoubleClickInterval(saved); }
};

void waitAfterClicks(const QString &actions)
{
    if (actions.contains("click"))
        QTest::qWait(QApplication::doubleClickInterval() + 150);
}

// What one action does to either view; the actions are the user's keys, clicks and wheel, and
// the program's scrolls.
void act(QAbstractItemView &view, const QString &action)
{
    const QString name = action.section(':', 0, 0);
    const int arg = action.section(':', 1, 1).toInt();
    static const QHash<QString, Qt::Key> keys{{"down", Qt::Key_Down},     {"up", Qt::Key_Up},
                                              {"pgdn", Qt::Key_PageDown}, {"pgup", Qt::Key_PageUp},
                                              {"home", Qt::Key_Home},     {"end", Qt::Key_End}};
    static const QHash<QString, QAbstractItemView::ScrollHint> hints{{"ensure", QAbstractItemView::EnsureVisible},
                                                                     {"top", QAbstractItemView::PositionAtTop},
                                                                     {"bottom", QAbstractItemView::PositionAtBottom},
                                                                     {"center", QAbstractItemView::PositionAtCenter}};
    if (keys.contains(name))
        QTest::keyClick(&view, keys.value(name));
    else if (hints.contains(name))
        view.scrollTo(view.model()->index(arg, 0), hints.value(name));
    else if (name == "wheel")
        wheel(view, arg);
    else if (name == "row")
        view.setCurrentIndex(view.model()->index(arg, 0));
    else if (name == "click") { // at a height in the viewport, counted from its foot when negative
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                          QPoint(20, arg < 0 ? view.viewport()->height() + arg : arg));
    } else if (name == "click-wheel") { // a click, and the wheel turned at once
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                          QPoint(20, arg < 0 ? view.viewport()->height() + arg : arg));
        wheel(view, 360);
    } else if (name == "drag") { // from the top row to a height in the viewport, above it when negative
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, QPoint(20, 5));
        QTest::mouseMove(view.viewport(), QPoint(20, arg));
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, QPoint(20, arg));
    } else if (name == "height")
        view.resize(view.width(), arg);
    else
        QFAIL(qPrintable("unknown action " + action));
}

// What a view shows and would do, in terms both views answer.
QStringList stateOf(const QAbstractItemView &view)
{
    const QScrollBar *bar = view.verticalScrollBar();
    const int rows = view.model()->rowCount();
    const QWidget *port = view.viewport();
    QStringList seen{QStringLiteral("current %1").arg(view.currentIndex().row()),
                     QStringLiteral("bar %1 of %2..%3 page %4 %5")
                         .arg(bar->value())
                         .arg(bar->minimum())
                         .arg(bar->maximum())
                         .arg(bar->pageStep())
                         .arg(bar->isVisible() ? "shown" : "hidden"),
                     QStringLiteral("viewport %1x%2").arg(port->width()).arg(port->height())};
    for (int row : {0, view.currentIndex().row(), rows - 1}) {
        const QRect r = view.visualRect(view.model()->index(row, 0));
        seen << QStringLiteral("row %1 at %2,%3 %4x%5").arg(row).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    for (int y : {-1, 0, 1, 12, 13, port->height() / 2, port->height() - 1, port->height() + 5})
        seen << QStringLiteral("y %1 shows %2").arg(y).arg(view.indexAt(QPoint(5, y)).row());
    return seen;
}

} // namespace

void TestListBox::movesAsAPlainListView_data()
{
    QTest::addColumn<QString>("rows"); // a number, or "page" and "page+1": as many as fit, one more
    QTest::addColumn<int>("itemHeight");
    QTest::addColumn<bool>("exactPage"); // the viewport an exact number of rows high
    QTest::addColumn<int>("start");      // the row selected first, -1 for none
    QTest::addColumn<QString>("actions");
    QTest::addColumn<bool>("hoverEvents"); // as a style that draws the row under the pointer asks

    const QString keys = "pgdn pgdn pgup end pgup pgup pgdn home down up pgup end down pgdn";
    QTest::newRow("no rows") << "0" << 13 << false << -1 << "down pgdn end home up wheel:-120 click:5" << true;
    QTest::newRow("one row") << "1" << 13 << false << 0 << keys + " click:5 click:2" << true;
    QTest::newRow("fewer than a page") << "5" << 13 << false << 2 << keys + " click:20 wheel:-120 drag:40" << true;
    QTest::newRow("exactly a page") << "page" << 13 << true << 0 << keys + " wheel:-120 click:-1" << true;
    QTest::newRow("a page and one") << "page+1" << 13 << true << 1 << keys + " wheel:-120 wheel:120 ensure:0" << true;
    QTest::newRow("many") << "1000" << 13 << false << 0
                          << keys
                                 + " top:500 bottom:500 center:500 ensure:3 ensure:900 ensure:899 center:1"
                                   " bottom:2 top:999 center:999 bottom:999 wheel:-120 wheel:-360 wheel:240"
                                   " click:-2 click:40 pgup drag:100 drag:-2 drag:250 click-wheel:-2"
                          << true;
    QTest::newRow("many, no hover events")
        << "1000" << 13 << false << 0 << "pgdn wheel:-120 drag:100 click:-2 drag:-2 drag:250 wheel:120" << false;
    QTest::newRow("many, from the middle") << "1000" << 13 << false << 500 << "pgup pgup pgdn up down end home" << true;
    QTest::newRow("taller rows") << "300" << 20 << false << 150 << keys + " center:7 click:-1 bottom:299" << true;
    QTest::newRow("a viewport shorter than two rows")
        << "50" << 13 << false << 10 << "height:30 pgdn pgdn pgup end pgup home top:20 bottom:20 center:20" << true;
    QTest::newRow("shrinking and growing")
        << "100" << 13 << false << 99 << "height:100 pgup height:400 pgup end height:1400 pgup height:60 end" << true;
}

// Everything the user can do to the list moves it exactly as the list view over the same rows
// moves: the current row, the scroll bar, where each row is and what each point shows.
void TestListBox::movesAsAPlainListView()
{
    const ShortDoubleClick moment;
    QFETCH(QString, rows);
    QFETCH(int, itemHeight);
    QFETCH(bool, exactPage);
    QFETCH(int, start);
    QFETCH(QString, actions);
    QFETCH(bool, hoverEvents);

    // Side by side in one window, so that either can have the focus.
    QWidget window;
    window.resize(300, 1500);
    TListBox box(&window);
    box.setItemHeight(itemHeight);
    box.resize(137, 257);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const int frame = box.height() - box.viewport()->height();
    if (exactPage)
        box.resize(137, 18 * itemHeight + frame);
    const int page = box.viewport()->height() / itemHeight;
    const int count = rows == "page" ? page : rows == "page+1" ? page + 1 : rows.toInt();
    box.items().BeginUpdate();
    for (int i = 0; i < count; ++i)
        box.items().Add(QStringLiteral("слово %1").arg(i, 4, 10, QLatin1Char('0')));
    box.items().EndUpdate();

    box.clearFocus(); // it had the focus while empty; both views take it filled
    RowHeight drawing(itemHeight);
    box.setItemDelegate(&drawing);
    Reference reference(&window, box.model(), itemHeight, box.size());
    box.viewport()->setAttribute(Qt::WA_Hover, hoverEvents);
    reference.view.viewport()->setAttribute(Qt::WA_Hover, hoverEvents);
    // Each view takes the action with the pointer over it, and then shows what it shows with the
    // focus: the other's pointer and focus would change the drawing otherwise.
    const auto step = [](QAbstractItemView &view, const RowHeight &delegate, const QString &action) {
        QTest::mouseMove(view.viewport(), QPoint(30, 8));
        if (!action.isEmpty())
            act(view, action);
        waitAfterClicks(action);
        view.setFocus();
        QTest::qWait(0); // the scroll bars show or hide once the event loop runs
        delegate.drawn.clear();
        const QImage image = view.viewport()->grab().toImage();
        return std::tuple(stateOf(view), delegate.drawn, image);
    };
    QStringList steps{QString()};
    if (start >= 0)
        steps << QStringLiteral("row:%1").arg(start);
    for (const QString &action : std::as_const(steps) + actions.split(' ', Qt::SkipEmptyParts)) {
        const auto [state, drawn, image] = step(box, drawing, action);
        const auto [expectedState, expectedDrawn, expectedImage] = step(reference.view, reference.delegate, action);
        const QString after = action.isEmpty() ? QStringLiteral("the fill") : action;
        for (qsizetype i = 0; i < expectedState.size(); ++i)
            QVERIFY2(
                state.at(i) == expectedState.at(i),
                qPrintable(QStringLiteral("after %1: %2, expected %3").arg(after, state.at(i), expectedState.at(i))));
        // The same rows drawn in the same states (selected, current, hovered), to the same pixels.
        QVERIFY2(
            drawn == expectedDrawn,
            qPrintable(
                QStringLiteral("after %1: %2, expected %3").arg(after, drawn.join(", "), expectedDrawn.join(", "))));
        QVERIFY2(image == expectedImage, qPrintable("pixels after " + after));
    }
}

void TestListBox::aMillionRowsStayInStep_data()
{
    QTest::addColumn<QString>("actions");
    QTest::addColumn<int>("current"); // the current row at the end: a row, or -N for N from the end
    QTest::addColumn<int>("top");     // the first row in view at the end, likewise

    // p is the rows in view: a page moves the current row by p - 1.
    QTest::newRow("end") << "end" << -1 << -18;
    QTest::newRow("end, then a page up") << "end pgup" << -18 << -18;
    QTest::newRow("end, two pages up") << "end pgup pgup" << -35 << -35;
    QTest::newRow("two pages down") << "pgdn pgdn" << 34 << 17;
    QTest::newRow("home after the end") << "end home" << 0 << 0;
    QTest::newRow("centred far down") << "row:700000 center:700000" << 700000 << 700000 - 9;
    QTest::newRow("at the foot far down") << "row:999990 top:0 bottom:999990" << 999990 << 999990 - 17;
    QTest::newRow("into view from far above") << "row:600000 top:0 ensure:600000" << 600000 << 600000 - 17;
    QTest::newRow("at the top near the end") << "row:999995 top:999995" << -5 << -18;
    QTest::newRow("a wheel notch from the end") << "end wheel:120" << -1 << -21;
    QTest::newRow("a click in the partly shown last row") << "end wheel:120 click:-2" << -3 << -20;
}

// A million rows cost nothing to lay out, and the view stays consistent at their far end.
void TestListBox::aMillionRowsStayInStep()
{
    const ShortDoubleClick moment;
    QFETCH(QString, actions);
    QFETCH(int, current);
    QFETCH(int, top);
    constexpr int rows = 1'000'000;

    TListBox box;
    box.items().BeginUpdate();
    // The decimal numbers as items, written without making a string each, so that the fill stays
    // quick under the sanitizers.
    char16_t digits[12];
    for (int i = 0; i < rows; ++i) {
        qsizetype at = std::size(digits);
        int rest = i;
        do
            digits[--at] = char16_t(u'0' + rest % 10);
        while ((rest /= 10) > 0);
        box.items().AddObject(QStringView(digits + at, qsizetype(std::size(digits)) - at), i);
    }
    box.items().EndUpdate();
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    const int frame = box.height() - box.viewport()->height();
    box.resize(137, 18 * box.ItemHeight() + 5 + frame); // 18 whole rows and part of one more
    QTest::qWait(0);
    const int page = box.viewport()->height() / box.ItemHeight();
    QCOMPARE(page, 18);

    box.setItemIndex(0);
    for (const QString &action : actions.split(' '))
        act(box, action);
    waitAfterClicks(actions);
    QTest::qWait(0);

    const auto fromEnd = [](int n) { return n < 0 ? rows + n : n; };
    const QModelIndex at = box.currentIndex();
    QCOMPARE(at.row(), fromEnd(current));
    QCOMPARE(box.indexAt(QPoint(5, 0)).row(), fromEnd(top));
    // The scroll bar counts rows; its last value shows the last row at the foot.
    const QScrollBar *bar = box.verticalScrollBar();
    QCOMPARE(bar->value(), fromEnd(top));
    QCOMPARE(bar->pageStep(), page);
    QCOMPARE(bar->maximum(), rows - page);
    // The current row is where the view says it is, and that point shows it.
    const QRect shown = box.visualRect(at);
    QCOMPARE(shown.height(), box.ItemHeight());
    QCOMPARE(box.indexAt(shown.center()), at);
    QCOMPARE(box.indexAt(shown.topLeft() + QPoint(0, -1)).row(), at.row() - 1);
    // Below the last row there is none.
    const QRect last = box.visualRect(box.model()->index(rows - 1, 0));
    QVERIFY(!box.indexAt(last.bottomLeft() + QPoint(0, 1)).isValid());
    // The list view's own per-row layout was never made: it knows no place for any row.
    QVERIFY(!box.QListView::visualRect(at).isValid());
}

VEDARY_TEST_MAIN(TestListBox)
#include "tst_listbox.moc"
