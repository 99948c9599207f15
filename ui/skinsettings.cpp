#include "skinsettings.h"

#include "internalskin.h"
#include "skin/tsskinmanager.h"

#include <QCoreApplication>
#include <QDir>

#ifndef VEDARY_SKIN_DIR
#error "VEDARY_SKIN_DIR must name the skin folder as seen from the program's folder (ui/CMakeLists.txt gives it)"
#endif

namespace {

QString externalSkinDirectory()
{
#ifdef Q_OS_WIN
    return QStringLiteral("c:\\Skins");
#else
    // Found from the program's own folder, so that an installed tree works under any prefix
    // and wherever it is moved; an absolute setting is taken as it stands.
    return QDir::cleanPath(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(VEDARY_SKIN_DIR)));
#endif
}

} // namespace

void configureSkinManager(TsSkinManager &manager)
{
    manager.setSkinDirectory(externalSkinDirectory());

    TsInternalSkin golden;
    golden.Name = QStringLiteral("Golden (internal)");
    golden.Shadow1Color = Qt::black;
    golden.Shadow1Offset = 0;
    golden.Shadow1Transparency = 0;
    golden.Data = internalGoldenArchive();
    manager.setInternalSkins({golden});

    manager.setSkinName(QStringLiteral("Golden"));
}
