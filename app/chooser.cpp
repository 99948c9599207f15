#include "chooser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStandardPaths>
#include <QTreeView>
#include <QUrl>

#include <algorithm>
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

const QLocale russian(QLocale::Russian, QLocale::Russia);
// The side list's width, enough to name its places (the sample's folder among them).
constexpr int SideList = 150;

// Sizes as Russian writes them: "512 Б", "20,4 КБ", "3,1 МБ".
QString sizeText(qint64 bytes)
{
    static const QString units[] = {QStringLiteral("Б"), QStringLiteral("КБ"), QStringLiteral("МБ"),
                                    QStringLiteral("ГБ"), QStringLiteral("ТБ")};
    if (bytes < 1024)
        return QStringLiteral("%1 %2").arg(bytes).arg(units[0]);
    double value = double(bytes);
    std::size_t unit = 0;
    // 1023,96 КБ would be written 1024,0 КБ: it is 1,0 МБ.
    while (value >= 1023.95 && unit + 1 < std::size(units)) {
        value /= 1024;
        ++unit;
    }
    return russian.toString(value, 'f', 1) + QLatin1Char(' ') + units[unit];
}

// The dialog's list as the user should see it: no hidden files, unless asked for by the
// dialog's own "show hidden files", and every word in Russian, where Qt's file model has some
// in English (the type of a folder) or in the system's locale (sizes and dates).
class ChooserModel : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    // In the file model's own order: folders first, sizes by size.
    void sort(int column, Qt::SortOrder order) override { sourceModel()->sort(column, order); }

    QVariant data(const QModelIndex &index, int role) const override
    {
        const auto *files = static_cast<const QFileSystemModel *>(sourceModel());
        const QModelIndex source = mapToSource(index);
        if (role != Qt::DisplayRole || !source.isValid() || index.column() == 0)
            return QSortFilterProxyModel::data(index, role);
        const QFileInfo info = files->fileInfo(source);
        switch (index.column()) {
        case 1: return info.isDir() ? QString() : sizeText(files->size(source));
        case 2:
            if (info.isRoot())
                return QStringLiteral("Диск");
            if (info.isDir())
                return QStringLiteral("Папка");
            if (info.isSymLink() && !info.exists())
                return QStringLiteral("Ярлык");
            return QSortFilterProxyModel::data(index, role);
        case 3: return russian.toString(files->lastModified(source), QLocale::ShortFormat);
        default: return QSortFilterProxyModel::data(index, role);
        }
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override
    {
        const auto *files = static_cast<const QFileSystemModel *>(sourceModel());
        if (files->filter().testFlag(QDir::Hidden))
            return true;
        // A hidden folder the dialog has been in (the sample's, say) is no longer passed over, as
        // Qt's file model does; the folder shown may still lie in one.
        return !files->fileInfo(files->index(row, 0, parent)).isHidden();
    }
};

} // namespace

QFileDialog *makeDialog(const QString &home, const QString &last, const QString &sample)
{
    // The types of files come from their descriptions in the default locale's language.
    QLocale::setDefault(russian);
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
    dialog->setProxyModel(new ChooserModel(dialog));
    // The name takes the room the other columns leave; they are as wide as what they show.
    if (auto *details = dialog->findChild<QTreeView *>(QStringLiteral("treeView"))) {
        QHeaderView *header = details->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        // Wide enough for the columns of a usual glossary folder and a name beside them.
        const QFontMetrics metrics(details->font());
        const int columns = metrics.horizontalAdvance(QStringLiteral("Глоссарий терминов.accdb"))
                            + metrics.horizontalAdvance(QStringLiteral("1023,9 КБ"))
                            + metrics.horizontalAdvance(QStringLiteral("База данных SQLite3"))
                            + metrics.horizontalAdvance(QStringLiteral("Дата изменения"));
        dialog->resize(std::max(dialog->width(), SideList + columns + 120), dialog->height());
    }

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
        splitter->setSizes({SideList, dialog->width() - SideList});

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
