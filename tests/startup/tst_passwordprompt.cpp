// A glossary protected with a password, run in-process: the prompt the program shows before its
// window, driven as a user would (the password typed, OK, «Отмена», Escape, the box closed), and
// where the password must never appear.

#include "jetwriter.h"
#include "startup.h"
#include "tapplication.h"
#include "testkit.h"
#include "unit1.h"
#include "widgets/tlistbox.h"

#include <QAccessible>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

const QString Password = QStringLiteral("Пароль-7");

// What the user does with one prompt: types the text, then ends it so.
enum class End { Ok, Cancel, Escape, Close };
struct Step
{
    QString typed;
    End end = End::Ok;
};

struct PromptSeen
{
    QString caption;
    QString text;
    QString warning;
    QStringList buttons;
    QString shown;        // what the field displays once typed into
    QString accessible;   // what the accessibility tree gives of the field
    bool skinned = false; // drawn with the skin's caption bar, as the window is
};

QStringList messages;

void keepMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    messages.append(message);
}

} // namespace

Q_DECLARE_METATYPE(QList<Step>)

class TestPasswordPrompt : public QObject
{
    Q_OBJECT

private slots:
    void prompt_data();
    void prompt();
};

void TestPasswordPrompt::prompt_data()
{
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<int>("status");
    QTest::newRow("the password typed") << QList<Step>{{Password}} << 0;
    QTest::newRow("a wrong one, then the right one") << QList<Step>{{QStringLiteral("пароль-7")}, {Password}} << 0;
    QTest::newRow("«Отмена»") << QList<Step>{{Password.left(3), End::Cancel}} << 1;
    QTest::newRow("Escape after a wrong one") << QList<Step>{{QStringLiteral("x")}, {Password, End::Escape}} << 1;
    QTest::newRow("the box closed") << QList<Step>{{{}, End::Close}} << 1;
}

// Each prompt is the program's box with its caption, text and buttons; a wrong password is told
// in the next one; the right one opens the window on the glossary; a cancelled prompt ends with
// the fatal box saying the glossary is protected, and status 1. The password is shown, given to
// the accessibility tree and logged nowhere, and nothing is written beside the glossary.
void TestPasswordPrompt::prompt()
{
    QFETCH(QList<Step>, steps);
    QFETCH(int, status);
    testkit::WorkingFolder folder;
    jetwriter::Options options;
    options.databasePassword = Password;
    jetwriter::write(folder.path(QStringLiteral("glos")),
                     {jetwriter::glossaryTable({{QStringLiteral("ёж"), QStringLiteral("колючий")}})}, options);
    const auto before = folder.snapshot();

    QList<PromptSeen> prompts;
    QStringList boxes;
    QStringList listed;
    QTimer driver;
    connect(&driver, &QTimer::timeout, [&] {
        if (Form1 && Form1->isVisible()) {
            for (int i = 0; i < Form1->ListBox1->items().Count(); ++i)
                listed.append(Form1->ListBox1->items().Strings(i));
            Form1->close();
            return;
        }
        QWidget *box = QApplication::activeModalWidget();
        if (!box || !box->isVisible())
            return;
        if (box->objectName() != QLatin1String("PasswordForm")) {
            boxes.append(box->findChild<QLabel *>(QStringLiteral("Message"))->text());
            box->findChild<QPushButton *>(QStringLiteral("OK"))->click();
            return;
        }
        if (prompts.size() >= steps.size()) {
            QTest::qFail("asked once too often", __FILE__, __LINE__);
            qobject_cast<QDialog *>(box)->reject();
            return;
        }
        const Step &step = steps.at(prompts.size());
        PromptSeen seen;
        seen.caption = box->windowTitle();
        seen.text = box->findChild<QLabel *>(QStringLiteral("Message"))->text();
        if (auto *warning = box->findChild<QLabel *>(QStringLiteral("Warning")))
            seen.warning = warning->text();
        for (const QWidget *child : box->findChildren<QWidget *>())
            seen.skinned = seen.skinned || child->inherits("SkinCaptionBar");
        for (auto *button : box->findChildren<QPushButton *>())
            seen.buttons.append(button->text());
        auto *field = box->findChild<QLineEdit *>(QStringLiteral("Password"));
        for (const QChar c : step.typed)
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
        seen.shown = field->displayText();
        seen.accessible = QAccessible::queryAccessibleInterface(field)->text(QAccessible::Value);
        prompts.append(seen);
        switch (step.end) {
        case End::Ok: box->findChild<QPushButton *>(QStringLiteral("OK"))->click(); break;
        case End::Cancel: box->findChild<QPushButton *>(QStringLiteral("Cancel"))->click(); break;
        case End::Escape: QTest::keyClick(field, Qt::Key_Escape); break;
        case End::Close: box->close(); break;
        }
    });
    driver.start(20);

    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepMessage);
    char name[] = "vedary";
    char *argv[] = {name, nullptr};
    const int ended = VedaryMain(1, argv);
    qInstallMessageHandler(previous);
    driver.stop();

    QCOMPARE(ended, status);
    QCOMPARE(prompts.size(), steps.size());
    for (qsizetype i = 0; i < prompts.size(); ++i) {
        const PromptSeen &seen = prompts.at(i);
        QCOMPARE(seen.caption, QStringLiteral("Ведарий"));
        QVERIFY(seen.skinned);
        QCOMPARE(seen.text, QStringLiteral("Введите пароль базы данных:"));
        QCOMPARE(seen.warning, i == 0 ? QString() : QStringLiteral("Неверный пароль."));
        QCOMPARE(seen.buttons, QStringList({QStringLiteral("OK"), QStringLiteral("Отмена")}));
        const QString typed = steps.at(i).typed;
        QCOMPARE(seen.shown.size(), typed.size());
        for (const QString &where : {seen.shown, seen.accessible})
            QVERIFY2(typed.isEmpty() || !where.contains(typed.left(2)), qPrintable(where));
    }
    if (status == 0) {
        QCOMPARE(listed, QStringList{QStringLiteral("ёж")});
        QVERIFY(boxes.isEmpty());
    } else {
        QVERIFY(listed.isEmpty());
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes.first().contains(QStringLiteral("защищена паролем")), qPrintable(boxes.first()));
    }
    for (const QString &message : std::as_const(messages))
        QVERIFY2(!message.contains(Password.left(3)), qPrintable(message));
    QCOMPARE(folder.snapshot(), before);
}

VEDARY_TEST_MAIN(TestPasswordPrompt)
#include "tst_passwordprompt.moc"
