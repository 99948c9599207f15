#pragma once

#include <QIcon>

// MAINICON: the program's icon (a spiral-bound notebook with a pen) in 16, 32, 48, 64, 72,
// 96 and 128 pixels, from the resource file resources/icon/icon.qrc (prefix /icons), each PNG
// decoded only once a picture of the icon is asked for.
QIcon mainIcon();
