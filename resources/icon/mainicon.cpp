#include "mainicon.h"

// Q_INIT_RESOURCE must be called outside any namespace; it also makes the linker keep the
// icon resource, which lives in this static library.
static void initIconResource()
{
    Q_INIT_RESOURCE(icon);
}

QIcon mainIcon()
{
    initIconResource();
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 72, 96, 128})
        icon.addFile(QStringLiteral(":/icons/mainicon-%1.png").arg(size), QSize(size, size));
    return icon;
}
