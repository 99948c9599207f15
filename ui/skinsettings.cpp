#include "skinsettings.h"

#include "internalskin.h"
#include "skin/tsskinmanager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#ifndef VEDARY_SKIN_DIR
#error "VEDARY_SKIN_DIR must name the skin folder as seen from the program's folder (ui/CMakeLists.txt gives it)"
#endif

namespace {

// The installed skin folder.
QString installedSkinDirectory()
{
#ifdef Q_OS_WIN
    return QStringLiteral("c:\\Skins");
#else
    // Found from the program's own folder, so that an installed tree works under any prefix
    // and wherever it is moved; an absolute setting is taken as it stands.
    return QDir::cleanPath(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(VEDARY_SKIN_DIR)));
#endif
}

bool holdsSkin(const QString &folder, const QString &name)
{
    const QDir dir(folder);
    return QFileInfo(dir.filePath(name + QStringLiteral(".asz"))).isFile() || QFileInfo(dir.filePath(name)).isDir();
}

} // namespace

QStringList skinDirectories()
{
    QStringList folders;
#ifndef Q_OS_WIN
    // The user's own, which needs no root: $XDG_DATA_HOME/vedary/skins, by default
    // ~/.local/share/vedary/skins.
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!dataHome.isEmpty())
        folders << QDir::cleanPath(dataHome + QStringLiteral("/vedary/skins"));
#endif
    folders << installedSkinDirectory();
    return folders;
}

void configureSkinManager(TsSkinManager &manager)
{
    TsInternalSkin golden;
    golden.Name = QStringLiteral("Golden (internal)");
    golden.Shadow1Color = Qt::black;
    golden.Shadow1Offset = 0;
    golden.Shadow1Transparency = 0;
    golden.Data = internalGoldenArchive();
    golden.Decoded = internalGoldenSkin;
    manager.setInternalSkins({golden});

    // The skin is taken from the first folder that holds one of its name; one there that
    // cannot be read passes the choice on to the next folder, and after the last to the
    // internal skin. Inside a folder the manager's own order holds.
    const QString name = QStringLiteral("Golden");
    const QStringList folders = skinDirectories();
    bool tried = false;
    for (const QString &folder : folders) {
        if (!holdsSkin(folder, name))
            continue;
        manager.setSkinDirectory(folder);
        manager.setSkinName(name);
        tried = true;
        if (manager.source() == TsSkinManager::Source::Archive || manager.source() == TsSkinManager::Source::Folder)
            return;
    }
    if (!tried) {
        manager.setSkinDirectory(folders.constLast());
        manager.setSkinName(name);
    }
}
