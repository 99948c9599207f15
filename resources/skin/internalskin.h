#pragma once

#include <QByteArray>

#include <memory>

class SkinData;

// The internal Golden skin's archive as compiled into the program (:/skins/Golden.asz), read
// where it lies; empty when it is missing.
QByteArray internalGoldenArchive();

// The same skin as SkinData::fromArchive(internalGoldenArchive()) gives it, built from the
// decoded images and values compiled into the program (made from the archive at build time).
std::shared_ptr<const SkinData> internalGoldenSkin();
