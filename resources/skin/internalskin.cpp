/*
 * Reads the embedded skin archive whole from Qt's resources on each call, caching nothing.
 */
#include "internalskin.h"

#include <QFile>

QByteArray internalGoldenArchive()
{
    QFile file(QStringLiteral(":/skins/Golden.asz"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
