#pragma once

#include <QStringList>

class TsSkinManager;

// The folders searched for the program's skin, in order: the user's own
// ($XDG_DATA_HOME/vedary/skins, ~/.local/share/vedary/skins by default), then the installed one,
// share/vedary/skins beside the program's bin/ folder (for the program in a build tree, whose
// folder is <build>/app, that is <build>/share/vedary/skins); c:\Skins alone on Windows.
QStringList skinDirectories();

// The program's skin settings in one place: the internal Golden skin, then the skin from the
// first of skinDirectories() that holds one called Golden (assigning the name loads and applies
// the skin, so call this before any window or message box is shown); without one that can be
// read, the internal skin.
void configureSkinManager(TsSkinManager &manager);
