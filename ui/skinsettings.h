#pragma once

class TsSkinManager;

// The program's skin settings in one place: the external skin folder, the internal Golden
// skin, then the skin name (assigning it loads and applies the skin, so call this before any
// window or message box is shown). The external skin folder is c:\Skins on Windows; elsewhere
// it is share/vedary/skins beside the program's bin/ folder (for the program in a build tree,
// whose folder is <build>/app, that is <build>/share/vedary/skins).
void configureSkinManager(TsSkinManager &manager);
