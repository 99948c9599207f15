#include "internalskin.h"

#include <QResource>

QByteArray internalGoldenArchive()
{
    // The resource is stored as it is (a deflated ZIP does not compress further), so its bytes
    // are used in place rather than copied.
    const QResource resource(QStringLiteral(":/skins/Golden.asz"));
    if (!resource.isValid())
        return {};
    if (resource.compressionAlgorithm() != QResource::NoCompression)
        return resource.uncompressedData();
    return QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), qsizetype(resource.size()));
}
