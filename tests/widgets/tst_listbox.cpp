// The term list on its own: its order, its item access, when it reports a click, and its
// incremental search.

#include "errors.h"
#include "testkit.h"
#include "handlers.h"
#include "widgets/russiancollator.h"
#include "widgets/tlistbox.h"
#include "widgets/tsspeedbutton.h"

#include <QSignalSpy>
#include <QTest>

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
    void prefixSearchFindsWhatAScanFinds_data();
    void prefixSearchFindsWhatAScanFinds();
    void hugeTermsShowTheirHead();
    void incrementalSearch_data();
    void incrementalSearch();
    void searchStartsAfresh();
    void charactersReachKeyPressFirst();
    void handlerErrorsGoToTheHook_data();
    void handlerErrorsGoToTheHook();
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

VEDARY_TEST_MAIN(TestListBox)
#include "tst_listbox.moc"
