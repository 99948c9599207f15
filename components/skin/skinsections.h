#pragma once

// The sections of a skin's Options.dat that the skin code reads, by their names in the file
// (matched without regard to case). docs/skin-format.md lists the keys of each.

#include <QString>

namespace SkinSections {

inline const QString General = QStringLiteral("GENERAL");
inline const QString Form = QStringLiteral("FORM");
inline const QString Caption = QStringLiteral("CAPTION");
inline const QString Button = QStringLiteral("BUTTON");
inline const QString SpeedButton = QStringLiteral("SPEEDBUTTON");
inline const QString Edit = QStringLiteral("EDIT");
inline const QString ListBox = QStringLiteral("LISTBOX");
inline const QString ScrollBar = QStringLiteral("SCROLLBAR");
inline const QString Menu = QStringLiteral("MENU");
inline const QString Hint = QStringLiteral("HINT");
inline const QString IcoLine = QStringLiteral("ICOLINE");

} // namespace SkinSections
