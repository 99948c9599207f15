#include "chooser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QUrl>

#include <memory>

namespace chooser {

namespace {

const QString lastKey = QStringLiteral("last-glossary");
// The dialog's property holding the sample when its button picked it.
constexpr const char *samplePicked = "vedarySamplePicked";

QString settingsFile()
{
    // ~/.config/vedary/vedary-open.conf, or the same under XDG_CONFIG_HOME.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/vedary/vedary-open.conf");
}

} // namespace

QFileDialog *makeDialog(const QString &home, const QString &last, const QString &sample)
{
    auto *dialog = new QFileDialog(nullptr, QStringLiteral("Ведарий — открыть глоссарий"));
    dialog->setObjectName(QStringLiteral("GlossaryChooser"));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::ReadOnly);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    // An SQLite glossary may have any name; the first filter shows the usual ones.
    dialog->setNameFilters(
        {QStringLiteral("Глоссарии Access и SQLite (glos *.glos *.mdb *.accdb *.sqlite *.sqlite3 *.db)"),
         QStringLiteral("Все файлы (*)")});
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Открыть"));
    dialog->setLabelText(QFileDialog::Reject, QStringLiteral("Отмена"));
    dialog->setLabelText(QFileDialog::FileName, QStringLiteral("Файл:"));
    dialog->setLabelText(QFileDialog::FileType, QStringLiteral("Тип:"));
    dialog->setLabelText(QFileDialog::LookIn, QStringLiteral("Папка:"));

    QList<QUrl> places{QUrl::fromLocalFile(home)};
    const QFileInfo sampleFile(sample);
    if (!sample.isEmpty() && sampleFile.isFile()) {
        places << QUrl::fromLocalFile(sampleFile.absolutePath());
        auto *button = new QPushButton(QStringLiteral("Открыть пример"), dialog);
        button->setObjectName(QStringLiteral("Sample"));
        button->setToolTip(sampleFile.absoluteFilePath());
        QObject::connect(button, &QPushButton::clicked, dialog, [dialog, sampleFile] {
            dialog->setProperty(samplePicked, sampleFile.absoluteFilePath());
            static_cast<QDialog *>(dialog)->done(QDialog::Accepted);
        });
        // The dialog's own grid: the button goes below the file type, at the left.
        if (auto *grid = qobject_cast<QGridLayout *>(dialog->layout()))
            grid->addWidget(button, grid->rowCount(), 0, 1, 2, Qt::AlignLeft);
    }
    dialog->setSidebarUrls(places);
    // The side list wide enough to name its places (the sample's folder among them).
    if (auto *splitter = dialog->findChild<QSplitter *>(QStringLiteral("splitter")))
        splitter->setSizes({150, 450});

    if (!last.isEmpty()) {
        const QFileInfo lastFile(last);
        dialog->setDirectory(lastFile.absolutePath());
        dialog->selectFile(lastFile.absoluteFilePath());
    } else {
        dialog->setDirectory(home);
    }
    return dialog;
}

QString lastPick()
{
    const QString file = QSettings(settingsFile(), QSettings::IniFormat).value(lastKey).toString();
    return !file.isEmpty() && QFileInfo(file).isFile() ? file : QString();
}

void rememberPick(const QString &file)
{
    QSettings kept(settingsFile(), QSettings::IniFormat);
    kept.setValue(lastKey, file);
    kept.sync();
}

QString choose(const QString &sample)
{
    // Qt's file dialog keeps its own history and last folder in the user's QtProject.conf;
    // the chooser writes nothing but the last pick, so the dialog's settings go nowhere.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null"));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("/dev/null"));
    const std::unique_ptr<QFileDialog> dialog(makeDialog(QDir::homePath(), lastPick(), sample));
    if (dialog->exec() != QDialog::Accepted)
        return {};
    QString file = picked(*dialog);
    if (!file.isEmpty())
        rememberPick(file);
    return file;
}

QString picked(const QFileDialog &dialog)
{
    if (dialog.result() != QDialog::Accepted)
        return {};
    QString sample = dialog.property(samplePicked).toString();
    if (!sample.isEmpty())
        return sample;
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.constFirst();
}

} // namespace chooser
