#pragma once

// Small skins for the tests: every image region is one flat colour, so a pixel sampled from
// a drawn widget tells exactly which region (and which state) the style used.

#include "skin/skindata.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>

#include <array>

namespace Fixture {

// Cells of Master.bmp (16 x 16 each, four to a row) and ButtonHuge.bmp (16 x 16, one column).
enum MasterCell {
    FormFrame,
    Caption,
    SpeedNormal,
    SpeedHot,
    SpeedPressed,
    SpeedDisabled,
    ListSelection,
    ListFrame,
    Groove,
    Slider,
    ScrollButton,
    MenuSelection,
    IcoLine,
    EditFrame,
    MasterCellCount
};
enum ButtonCell { ButtonNormal, ButtonHot, ButtonPressed, ButtonDisabled, ButtonFocused, ButtonCellCount };

struct FlatSkin
{
    explicit FlatSkin(int hue);

    QColor general;     // [GENERAL] Color, also the window background
    QColor text;        // [GENERAL] FontColor
    QColor border;      // [GENERAL] BorderColor
    QColor listBase;    // [LISTBOX] Color
    QColor editBase;    // [EDIT] Color
    QColor captionText; // [CAPTION] FontColor
    std::array<QColor, MasterCellCount> master;
    std::array<QColor, ButtonCellCount> button;
    int borderWidth = 3;
    int captionHeight = 18;

    QByteArray options() const;
    QByteArray masterBmp() const;
    QByteArray buttonHugeBmp() const;
    SkinData::Files files() const { return {options(), masterBmp(), buttonHugeBmp()}; }
};

// A BMP of the given size filled with one colour.
QByteArray solidBmp(int width, int height, const QColor &color);
// A BMP header claiming width x height pixels, followed by a few bytes only.
QByteArray hugeBmpHeader(int width, int height);

struct ZipMember
{
    QByteArray rawName; // stored as given, without the UTF-8 flag when not ASCII
    QByteArray data;
};
QList<ZipMember> members(const SkinData::Files &files);
// Writes a deflated ZIP with libzip; returns false on failure.
bool writeZip(const QString &path, const QList<ZipMember> &members);
QByteArray zipBytes(const QList<ZipMember> &members);
bool writeFolder(const QString &folder, const SkinData::Files &files);

// The files of an Options.dat with one line replaced or appended.
SkinData::Files withOptionsLine(SkinData::Files files, const QByteArray &section, const QByteArray &line);

} // namespace Fixture
