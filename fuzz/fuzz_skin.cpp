// Any bytes as a packed skin: a skin is loaded or refused, never a crash or runaway memory.

#include "skin/skindata.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    SkinData::fromArchive(bytes, &error);
    // The same bytes as each member of an unpacked skin.
    SkinData::fromFiles({bytes, bytes, bytes}, &error);
    return 0;
}
