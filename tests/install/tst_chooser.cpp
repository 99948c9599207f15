// The launcher's file chooser as its dialog is made: where it starts, the installed sample one
// click away, the last pick offered first and kept in the user's config folder, and its list of
// files as the chooser program shows it (Qt's own words in Russian).

#include "chooser.h"
#include "qttranslations.h"

#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QUrl>

#include <memory>

namespace {

void touch(const QString &path, qint64 size = 0)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(size));
}

// The rows the details view lists in the folder it shows, each cell's text.
QList<QStringList> listed(const QTreeView &view)
{
    QList<QStringList> rows;
    const QAbstractItemModel *model = view.model();
    for (int row = 0; row < model->rowCount(view.rootIndex()); ++row) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(view.rootIndex()); ++column)
            cells.append(model->index(row, column, view.rootIndex()).data().toString());
        rows.append(cells);
    }
    return rows;
}

// The width a column of the view needs for its title and its cells not to be cut short.
int neededWidth(const QTreeView &view, int column)
{
    int width = view.header()->sectionSizeHint(column);
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.decorationSize = view.iconSize().isValid() ? view.iconSize() : QSize(16, 16);
    const QAbstractItemModel *model = view.model();
    for (int row = 0; row < model->rowCount(view.rootIndex()); ++row) {
        const QModelIndex index = model->index(row, column, view.rootIndex());
        width = std::max(width, view.itemDelegateForIndex(index)->sizeHint(option, index).width());
    }
    return width;
}

QStringList names(const QTreeView &view)
{
    QStringList first;
    for (const QStringList &row : listed(view))
        first.append(row.constFirst());
    return first;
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
    void listsTheFolderInRussianWithoutHiddenFiles();

private:
    // Shared by all the tests and removed with the test object, so a pick remembered in one test
    // is still there for the next.
    QTemporaryDir m_config;
};

void TestChooser::initTestCase()
{
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation), m_config.path());
    // As the chooser program does.
    loadQtTranslations(*QCoreApplication::instance());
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

// A home folder of a ~/.local install: the sample lies in a hidden folder, which the chooser has
// been in (the last pick was the sample) and names in its side list, yet the home folder lists
// no hidden folder; every column is wide enough for what it shows, and says it in Russian.
void TestChooser::listsTheFolderInRussianWithoutHiddenFiles()
{
    QTemporaryDir home;
    const QDir root(home.path());
    QVERIFY(root.mkpath(".local/share/doc/vedary/examples") && root.mkpath(".config") && root.mkpath("Документы"));
    const QString sample = home.filePath(".local/share/doc/vedary/examples/glos");
    touch(sample, 8192);
    touch(home.filePath("glos"));
    touch(home.filePath("Глоссарий терминов.mdb"), 20 * 1024);
    touch(home.filePath("словарь.sqlite"), 3 * 1024 * 1024 + 100 * 1024);
    touch(home.filePath(".скрытый.mdb"), 10);

    const std::unique_ptr<QFileDialog> dialog(chooser::makeDialog(home.path(), sample, sample));
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    auto *view = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
    QVERIFY(view);
    QTRY_COMPARE(names(*view), QStringList{"glos"});
    dialog->setDirectory(home.path());
    // The folder first, then the files (in the model's own order of names).
    const auto rowOf = [&](const QString &name) { return int(names(*view).indexOf(name)); };
    QTRY_COMPARE(names(*view).size(), 4);
    QTRY_COMPARE(rowOf("Документы"), 0);
    QTRY_COMPARE(listed(*view).at(rowOf("Глоссарий терминов.mdb")).at(2), QStringLiteral("База данных JET"));

    const QList<QStringList> rows = listed(*view);
    QCOMPARE(rows.at(0).mid(1, 2), QStringList({"", "Папка"}));
    QCOMPARE(rows.at(rowOf("glos")).at(1), QStringLiteral("0 Б"));
    QCOMPARE(rows.at(rowOf("Глоссарий терминов.mdb")).at(1), QStringLiteral("20,0 КБ"));
    QCOMPARE(rows.at(rowOf("словарь.sqlite")).at(1), QStringLiteral("3,1 МБ"));
    // Sizes and dates as Russian writes them, types in Russian words (a name such as JET may
    // stand among them).
    const QRegularExpression size(QStringLiteral("^(\\d+ Б|\\d+,\\d (КБ|МБ|ГБ|ТБ))$"));
    const QRegularExpression date(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d$"));
    const QRegularExpression russian(QStringLiteral("^[А-яЁё][А-яЁё ]*[A-Za-z0-9 ]*$"));
    for (const QStringList &row : rows) {
        QVERIFY2(row.at(1).isEmpty() || size.match(row.at(1)).hasMatch(), qPrintable(row.at(1)));
        QVERIFY2(russian.match(row.at(2)).hasMatch(), qPrintable(row.at(2)));
        QVERIFY2(date.match(row.at(3)).hasMatch(), qPrintable(row.at(3)));
    }
    const QAbstractItemModel *model = view->model();
    for (int column = 0; column < model->columnCount(view->rootIndex()); ++column) {
        const QString title = model->headerData(column, Qt::Horizontal).toString();
        QVERIFY2(russian.match(title).hasMatch(), qPrintable(title));
        // Nothing in the column, nor its title, is cut short.
        const int needed = neededWidth(*view, column);
        QVERIFY2(
            view->header()->sectionSize(column) >= needed,
            qPrintable(QStringLiteral("%1: %2 < %3").arg(title).arg(view->header()->sectionSize(column)).arg(needed)));
    }
    // And the dialog fits on the smallest screen the program is meant for.
    QVERIFY2(dialog->frameGeometry().width() <= 800, qPrintable(QString::number(dialog->frameGeometry().width())));

    // Hidden files are there when the user asks for them.
    dialog->setFilter(dialog->filter() | QDir::Hidden);
    QTRY_VERIFY(names(*view).contains(".local"));
    QVERIFY(names(*view).contains(".скрытый.mdb"));
}

// Creates the application object the dialogs need and runs the slots in declared order, after
// initTestCase.
QTEST_MAIN(TestChooser)
#include "tst_chooser.moc"
