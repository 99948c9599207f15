// The program's three boxes as a desktop shows them: the term message box, the event loop's
// error box and the fatal start-up box are drawn in the skin like the main window, carry
// exactly their caption, are wide enough for it and close with Enter and Escape; the term box
// widens for a long word and stays within the screen, an 800 × 600 one too.

#include "skin/skinnedform.h"
#include "skin/skinstyle.h"
#include "startup.h"
#include "testkit.h"
#include "unit1.h"
#include "widgets/tlistbox.h"
#include "widgets/tmessageform.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QDir>
#include <QTest>

namespace {

using testkit::colourDistance;
using testkit::hasColour;

// What a box looked like while it was open, and whether the key closed it.
struct BoxLook
{
    bool seen = false;
    bool frameless = false;
    QString title;        // the window's title
    QString titleOnX11;   // the title as X11 gives it to the window manager
    QString captionTitle; // the skin's caption bar
    bool captionWide = false;
    bool captionPainted = false;
    bool framePainted = false;
    bool closedByKey = false;
    QAccessible::Role role = QAccessible::NoRole;
    QString accessibleName;
};

// Polls for the modal box, looks at it, then presses the key; gives up after a few seconds.
class BoxLooker : public QObject
{
public:
    explicit BoxLooker(int key)
        : m_key(key)
    {
        connect(&m_timer, &QTimer::timeout, this, &BoxLooker::poll);
        m_timer.start(20);
        QTimer::singleShot(5000, this, [this] { m_timer.stop(); });
    }
    const BoxLook &look() const { return m_look; }

private:
    void poll()
    {
        QWidget *box = QApplication::activeModalWidget();
        if (!box || !box->isVisible() || m_look.seen)
            return;
        m_look.seen = true;
        m_look.frameless = box->windowFlags().testFlag(Qt::FramelessWindowHint);
        m_look.title = box->windowTitle();
        if (QAccessibleInterface *face = QAccessible::queryAccessibleInterface(box)) {
            m_look.role = face->role();
            m_look.accessibleName = face->text(QAccessible::Name);
        }
        // Qt's X11 window appends the application display name, when one is set, to every title.
        const QString display = QGuiApplication::applicationDisplayName();
        m_look.titleOnX11 = display == QCoreApplication::applicationName() || m_look.title.endsWith(display)
                                ? m_look.title
                                : m_look.title + QStringLiteral(" — ") + display;
        if (auto *caption = box->findChild<SkinCaptionBar *>(QString(), Qt::FindDirectChildrenOnly)) {
            m_look.captionTitle = caption->title();
            m_look.captionWide = caption->width() >= caption->titleWidth()
                                 && caption->width() > caption->fontMetrics().horizontalAdvance(caption->title());
            const auto *style = qobject_cast<const SkinStyle *>(QApplication::style());
            const QImage shot = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QRect bar = caption->geometry();
            const QColor text = style->skin()->color("CAPTION", "FontColor");
            m_look.captionPainted = hasColour(shot, bar.adjusted(0, 0, -bar.width() / 2, 0), text, 24);
            const QImage frame = style->skin()->image("FORM", "Image");
            m_look.framePainted =
                !frame.isNull()
                && colourDistance(shot.pixelColor(1, shot.height() / 2), frame.pixelColor(1, frame.height() / 2)) <= 6;
        }
        QTest::keyClick(box, Qt::Key(m_key));
        m_look.closedByKey = !box->isVisible();
        if (box->isVisible())
            box->close();
    }

    int m_key;
    QTimer m_timer;
    BoxLook m_look;
};

enum class Box { Term, Error, Fatal };

// Opens the box the way the program does and returns once it has been closed.
void openBox(Box which)
{
    testkit::WorkingFolder folder;
    if (which == Box::Fatal) {
        char name[] = "vedary";
        char *argv[] = {name, nullptr};
        QCOMPARE(VedaryMain(1, argv), 1); // no glossary here
        return;
    }
    folder.writeGlos(fixture::Store::Sqlite, {{"ёж", "Зверёк."}, {"кот", "Зверь."}});
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    if (which == Box::Error) {
        qobject_cast<TApplication *>(qApp)->ShowException(QStringLiteral("Сбой"));
        return;
    }
    const QRect first = form.ListBox1->visualRect(form.ListBox1->model()->index(0, 0));
    QTest::mouseClick(form.ListBox1->viewport(), Qt::LeftButton, {}, first.center());
    form.ListBox1->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(form.ListBox1->hasFocus());
    QTest::sendKeyEvent(QTest::Click, form.ListBox1, Qt::Key_unknown, QStringLiteral("к"), Qt::NoModifier);
}

// The box of a text, laid out but not shown: its text label.
struct TermBox
{
    TMessageForm box;
    explicit TermBox(const QString &text)
        : box(QStringLiteral("Ведарий"), text, TMsgDlgType::mtCustom)
    {}
    QLabel *label() const { return box.findChild<QLabel *>(QStringLiteral("Message")); }
    int lines() const { return (label()->height() + 1) / label()->fontMetrics().lineSpacing(); }
};

QString letters(int count)
{
    QString word;
    for (int i = 0; i < count; ++i)
        word += QChar(char16_t(u'а' + i % 32));
    return word;
}

} // namespace

Q_DECLARE_METATYPE(Box)

class TestBoxes : public QObject
{
    Q_OBJECT

private slots:
    void skinnedWithTheirExactCaption_data();
    void skinnedWithTheirExactCaption();
    void termTextWrapsAndLongWordsWiden_data();
    void termTextWrapsAndLongWordsWiden();
    void aHugeTermIsShownByItsHead();
    void outOfMemoryIsToldNamingTheFile();
    void aLongPathKeepsTheBoxOnTheScreen_data();
    void aLongPathKeepsTheBoxOnTheScreen();
};

void TestBoxes::skinnedWithTheirExactCaption_data()
{
    QTest::addColumn<Box>("box");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("key");
    for (const auto &[box, name, caption] :
         {std::tuple(Box::Term, "term box", "Ведарий"), std::tuple(Box::Error, "error box", "Ведарий"),
          std::tuple(Box::Fatal, "fatal box", "Application Error")}) {
        QTest::addRow("%s, Enter", name) << box << QString::fromUtf8(caption) << int(Qt::Key_Return);
        QTest::addRow("%s, Escape", name) << box << QString::fromUtf8(caption) << int(Qt::Key_Escape);
    }
}

void TestBoxes::skinnedWithTheirExactCaption()
{
    QFETCH(Box, box);
    QFETCH(QString, caption);
    QFETCH(int, key);
    BoxLooker looker(key);
    openBox(box);
    const BoxLook &look = looker.look();
    QVERIFY(look.seen);
    QVERIFY(look.frameless);
    QCOMPARE(look.title, caption);
    QCOMPARE(look.titleOnX11, caption);
    QCOMPARE(look.captionTitle, caption);
    QCOMPARE(look.role, QAccessible::Dialog);
    QCOMPARE(look.accessibleName, caption);
    QVERIFY(look.captionWide);
    QVERIFY(look.captionPainted);
    QVERIFY(look.framePainted);
    QVERIFY(look.closedByKey);
    QVERIFY(!QApplication::activeModalWidget());
}

void TestBoxes::termTextWrapsAndLongWordsWiden_data()
{
    const int screen = QGuiApplication::primaryScreen()->availableGeometry().width();
    const QFontMetrics metrics(QApplication::font());
    // The longest word that fits the screen, and one a good deal longer than half of it.
    int fits = 1;
    while (metrics.horizontalAdvance(letters(fits + 1)) < screen * 3 / 4)
        ++fits;
    int half = 1;
    while (metrics.horizontalAdvance(letters(half)) < screen * 6 / 10)
        ++half;

    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("oneLine");
    QTest::addColumn<bool>("widerThanHalf");
    QTest::newRow("a short term") << "ёж" << true << false;
    QTest::newRow("words wrap at half the screen") << QString(QStringLiteral("слово ").repeated(200)) << false << false;
    QTest::newRow("a word longer than half the screen is whole") << letters(half) << true << true;
    QTest::newRow("a word after other words is whole on its line")
        << QStringLiteral("очень длинное слово: ") + letters(half) << false << true;
    QTest::newRow("a word wider than the screen is broken") << letters(fits * 2) << false << true;
}

void TestBoxes::termTextWrapsAndLongWordsWiden()
{
    QFETCH(QString, text);
    QFETCH(bool, oneLine);
    QFETCH(bool, widerThanHalf);
    const int screen = QGuiApplication::primaryScreen()->availableGeometry().width();
    TermBox box(text);
    QCOMPARE(box.label()->text(), text);
    QCOMPARE(box.lines() == 1, oneLine);
    QCOMPARE(box.label()->width() > screen / 2, widerThanHalf);
    QVERIFY(box.box.width() <= screen);
    // Every word that fits the screen is shown on a line of its own, not cut.
    const QFontMetrics metrics(box.label()->font());
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (metrics.horizontalAdvance(word) < screen * 3 / 4)
            QVERIFY(box.label()->width() >= metrics.horizontalAdvance(word));
}

void TestBoxes::aHugeTermIsShownByItsHead()
{
    // A stored term can be far longer than any term should be: the box keeps it whole as its
    // text but lays out only its head, within the screen.
    const QString term = letters(32).repeated(312'500);
    const int screen = QGuiApplication::primaryScreen()->availableGeometry().width();
    TermBox box(term);
    QCOMPARE(box.label()->text(), term);
    QVERIFY(box.box.width() <= screen);
    QVERIFY(box.box.height() <= QGuiApplication::primaryScreen()->availableGeometry().height());
    QVERIFY(box.lines() > 1);
}

void TestBoxes::outOfMemoryIsToldNamingTheFile()
{
    auto *app = qobject_cast<TApplication *>(qApp);
    app->setReadFile(QStringLiteral("glos"));
    testkit::BoxCloser boxes;
    app->ShowException(std::make_exception_ptr(std::bad_alloc()));
    app->setReadFile(QString());
    QCOMPARE(boxes.seen().size(), 1);
    QCOMPARE(boxes.seen().front().text, QStringLiteral("Недостаточно памяти для чтения файла «%1».")
                                            .arg(QDir::toNativeSeparators(QDir::current().absoluteFilePath("glos"))));
}

void TestBoxes::aLongPathKeepsTheBoxOnTheScreen_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("caption");
    // A path of 200 characters without a space, as the error and fatal boxes name a file.
    const QString path = QStringLiteral("/home/user/") + QStringLiteral("x").repeated(189);
    const QString text = QStringLiteral("Файл глоссария «%1» не найден.").arg(path);
    QTest::addColumn<QString>("text");
    QTest::newRow("error box, with its icon") << int(TMsgDlgType::mtError) << "Application Error" << text;
    QTest::newRow("term box") << int(TMsgDlgType::mtCustom) << "Ведарий" << path;
}

void TestBoxes::aLongPathKeepsTheBoxOnTheScreen()
{
    QFETCH(int, type);
    QFETCH(QString, caption);
    QFETCH(QString, text);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // CTest gives the suite an offscreen screen of 800 × 600, the smallest the program is meant for.
    QVERIFY2(screen.size() == QSize(800, 600),
             "run with QT_QPA_PLATFORM=offscreen:configfile=tests/mainwindow/screen-800x600.json");
    TMessageForm box(caption, text, TMsgDlgType(type));
    box.QWidget::show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QVERIFY2(screen.contains(box.frameGeometry()), qPrintable(QStringLiteral("%1 × %2 at %3, %4")
                                                                  .arg(box.frameGeometry().width())
                                                                  .arg(box.frameGeometry().height())
                                                                  .arg(box.frameGeometry().x())
                                                                  .arg(box.frameGeometry().y())));
    // The text is still shown whole, broken over lines, not cut.
    QVERIFY(box.findChild<QLabel *>(QStringLiteral("Message"))->height() > 2 * box.fontMetrics().lineSpacing());
}

VEDARY_TEST_MAIN(TestBoxes)
#include "tst_boxes.moc"
