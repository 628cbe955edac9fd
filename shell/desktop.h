// DesktopState: every program-wide variable of the shell, its own fields
// followed (through KitState) by those it shares with the desktop kit.
#pragma once

#include <cstdint>

#include "kit/kitstate.h"

struct DesktopState : KitState {
    uint8_t saveUnder2[16384];    // under the second prompt or the command-tail box
    uint8_t saveUnder[65536];    // under the first prompt, GET INFO or SETTINGS box
    uint16_t selX, selY;         // top-left of the icon button last clicked
    uint16_t prevSelX, prevSelY; // the one clicked before
    bool hasSelection;           // a highlight is shown at (selX, selY)
    bool desktopRedrawn;         // the last step repainted the desktop
};

extern DesktopState desktop;

void ShellMain();
