// The launcher's file chooser as its dialog is made: where it starts, the installed sample one
// click away, the last pick offered first and kept in the user's config folder.

#include "chooser.h"

#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

namespace {

// An empty file is enough where only existence matters. QVERIFY returns from this helper alone, so
// after a failed open the calling test still runs on.
void touch(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace

class TestChooser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void startsAtHomeWithTheSampleOneClickAway();
    void offersTheLastPickFirst();
    void withoutASampleThereIsNoButton();
    void keepsTheLastPickInTheConfigFolder();

private:
    // Shared by all the tests and removed with the test object, so a pick remembered in one test
    // is still there for the next.
    QTemporaryDir m_config;
};

void TestChooser::initTestCase()
{
    // Set before any test runs, so that picks are kept in the temporary folder and not in the
    // user's own config. If Qt resolved another folder, the comparison would fail and the tests
    // would not run.
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation), m_config.path());
}

void TestChooser::startsAtHomeWithTheSampleOneClickAway()
{
    QTemporaryDir home, examples;
    const QString sample = examples.filePath("glos");
    touch(sample);
    const std::unique_ptr<QFileDialog> dialog(chooser::makeDialog(home.path(), QString(), sample));
    QCOMPARE(dialog->directory().absolutePath(), QDir(home.path()).absolutePath());
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
    QVERIFY(dialog->testOption(QFileDialog::ReadOnly));
    QVERIFY(dialog->sidebarUrls().contains(QUrl::fromLocalFile(examples.path())));
    auto *button = dialog->findChild<QPushButton *>(QStringLiteral("Sample"));
    QVERIFY(button);
    dialog->show();
    // A child widget counts as visible only once its window is shown, so the dialog is shown
    // before the button is checked.
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QVERIFY(button->isVisible());
    button->click();
    // No event loop runs between the click and this check, so the click itself has to accept the
    // dialog.
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(chooser::picked(*dialog), sample);
}

void TestChooser::offersTheLastPickFirst()
{
    QTemporaryDir home, elsewhere;
    const QString last = elsewhere.filePath("словарь.mdb");
    touch(last);
    const std::unique_ptr<QFileDialog> dialog(chooser::makeDialog(home.path(), last, QString()));
    QCOMPARE(dialog->directory().absolutePath(), QDir(elsewhere.path()).absolutePath());
    QCOMPARE(dialog->selectedFiles(), QStringList{last});
}

void TestChooser::withoutASampleThereIsNoButton()
{
    QTemporaryDir home;
    // The sample path is not empty, but no such file was made in the new folder, so a missing file
    // must count as no sample.
    const std::unique_ptr<QFileDialog> dialog(chooser::makeDialog(home.path(), QString(), home.filePath("нет")));
    QVERIFY(!dialog->findChild<QPushButton *>(QStringLiteral("Sample")));
    // The whole list is compared, so any entry besides the home folder fails the test.
    QCOMPARE(dialog->sidebarUrls(), QList<QUrl>{QUrl::fromLocalFile(home.path())});
}

void TestChooser::keepsTheLastPickInTheConfigFolder()
{
    QTemporaryDir folder;
    const QString picked = folder.filePath("глоссарий с пробелами.glos");
    touch(picked);
    // Holds only while no earlier test has stored a pick in the shared config folder.
    QCOMPARE(chooser::lastPick(), QString());
    chooser::rememberPick(picked);
    QVERIFY(QFile::exists(m_config.filePath("vedary/vedary-open.conf")));
    QCOMPARE(chooser::lastPick(), picked);
    // A pick since removed is not offered.
    QVERIFY(QFile::remove(picked));
    QCOMPARE(chooser::lastPick(), QString());
}

// Creates the application object the dialogs need and runs the slots in declared order, after
// initTestCase.
QTEST_MAIN(TestChooser)
#include "tst_chooser.moc"
