#include "chooser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QPushButton>
#include <QSettings>
#include <QUrl>

#include <memory>

namespace chooser {

namespace {

const QString lastKey = QStringLiteral("last-glossary");

QSettings settings()
{
    // ~/.config/vedary/vedary-open.conf, or under XDG_CONFIG_HOME.
    return {QSettings::IniFormat, QSettings::UserScope, QStringLiteral("vedary"), QStringLiteral("vedary-open")};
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
    dialog->setNameFilters({QStringLiteral("Глоссарии Access и SQLite (glos *.glos *.mdb *.accdb *.sqlite *.sqlite3 *.db)"),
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
            dialog->setDirectory(sampleFile.absolutePath());
            dialog->selectFile(sampleFile.absoluteFilePath());
            // QFileDialog's own accept, which the dialog's OK runs too, through QDialog's public one.
            static_cast<QDialog *>(dialog)->accept();
        });
        // The dialog's own grid: the button goes below the file type, at the left.
        if (auto *grid = qobject_cast<QGridLayout *>(dialog->layout()))
            grid->addWidget(button, grid->rowCount(), 0, 1, 2, Qt::AlignLeft);
    }
    dialog->setSidebarUrls(places);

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
    const QString file = settings().value(lastKey).toString();
    return !file.isEmpty() && QFileInfo(file).isFile() ? file : QString();
}

void rememberPick(const QString &file)
{
    QSettings kept = settings();
    kept.setValue(lastKey, file);
    kept.sync();
}

QString choose(const QString &sample)
{
    const std::unique_ptr<QFileDialog> dialog(makeDialog(QDir::homePath(), lastPick(), sample));
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return {};
    const QString picked = dialog->selectedFiles().constFirst();
    rememberPick(picked);
    return picked;
}

} // namespace chooser
