#pragma once

class TsSkinManager;

// The program's skin settings in one place: the external skin folder, the internal Golden
// skin, then the skin name (assigning it loads and applies the skin, so call this before any
// window or message box is shown).
void configureSkinManager(TsSkinManager &manager);
