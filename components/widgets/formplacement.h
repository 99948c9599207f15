#pragma once

// Where a form opens: its top-left corner at a point given in device pixels, the pixels of the
// screen itself, whatever the screen's density (Qt's own positions are in device-independent
// pixels and would scale the point like a size). When the form would not lie wholly inside the
// available area of the screen that holds the point, it is moved by the least amount that brings
// it inside (to the area's top-left corner where it is larger than the area); otherwise the point
// is used as it stands, with no centring. Takes effect when the form is first shown.

#include <QPoint>

class QWidget;

void placeForm(QWidget *form, QPoint devicePosition);
