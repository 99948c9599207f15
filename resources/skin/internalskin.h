#pragma once

#include <QByteArray>

// The internal Golden skin's archive as compiled into the program (:/skins/Golden.asz); empty
// when it is missing.
QByteArray internalGoldenArchive();
