#include "skinsettings.h"

#include "skin/tsskinmanager.h"

#include <QFile>

#ifndef VEDARY_SKIN_DIR
#error "VEDARY_SKIN_DIR must name the installed skin folder (vedary_skin provides it)"
#endif

namespace {

QByteArray internalGoldenArchive()
{
    QFile file(QStringLiteral(":/skins/Golden.asz"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

void configureSkinManager(TsSkinManager &manager)
{
#ifdef Q_OS_WIN
    manager.setSkinDirectory(QStringLiteral("c:\\Skins"));
#else
    manager.setSkinDirectory(QStringLiteral(VEDARY_SKIN_DIR));
#endif

    TsInternalSkin golden;
    golden.Name = QStringLiteral("Golden (internal)");
    golden.Shadow1Color = Qt::black;
    golden.Shadow1Offset = 0;
    golden.Shadow1Transparency = 0;
    golden.Data = internalGoldenArchive();
    manager.setInternalSkins({golden});

    manager.setSkinName(QStringLiteral("Golden"));
}
