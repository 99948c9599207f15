#pragma once

#include "skindata.h"

#include <QStyle>

class QPainter;

namespace SkinPainter {

// Draws image into target: the corners given by margins unscaled, the edges stretched along
// their length, the centre stretched both ways. When target is smaller than the margins the
// margins shrink in proportion so that the corners still meet.
void drawNineSlice(QPainter *painter, const QRect &target, const QImage &image, const QMargins &margins,
                   bool drawCentre = true);

// Draws the source part of image stretched into target, as the painter draws it, in bands of
// rows (see skinpainter.cpp): the same pixels, drawn on this thread only.
void drawStretched(QPainter *painter, const QRect &target, const QImage &image, const QRect &source);

// Draws section's image for key in state when the skin has one; returns false otherwise so
// the caller can fall back to the base style.
bool drawElement(QPainter *painter, const QRect &target, const SkinData &skin, const QString &section,
                 const QString &key, SkinState state, bool drawCentre = true);

// Maps style option state to the skin state, in the order Disabled, Pressed, Hot, Focused.
SkinState stateOf(QStyle::State state);

} // namespace SkinPainter
