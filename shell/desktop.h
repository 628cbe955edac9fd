// DesktopState: every program-wide variable of the shell, its own fields
// followed (through KitState) by those it shares with the desktop kit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "controller/settingsfile.h"
#include "kit/geometry.h"
#include "kit/kitstate.h"

// Bytes of a getimage of a w x h rectangle in the most demanding mode: the
// 256-colour mode keeps a byte per pixel (the 16-colour format needs only
// 6 + 4 * ceil(w / 8) * h), plus room for any header and trailer.
constexpr size_t SaveUnderBytes(size_t w, size_t h) { return w * h + 64; }

struct DesktopState : KitState {
    uint8_t saveUnder2[SaveUnderBytes(BoxWidth(kSecondPromptBox), BoxHeight(kSecondPromptBox))];  // under the second prompt (170,65)-(390,115) or the command-tail box (170,40)-(390,90)
    uint8_t saveUnder[SaveUnderBytes(BoxWidth(kSettingsBox), BoxHeight(kSettingsBox))];  // under the first prompt, GET INFO or the SETTINGS box (170,18)-(390,160)
    uint16_t selX, selY;         // top-left of the icon button last clicked
    uint16_t prevSelX, prevSelY; // the one clicked before
    bool hasSelection;           // a highlight is shown at (selX, selY)
    bool desktopRedrawn;         // the last step repainted the desktop; LaunchProgram's answer
    bool arrowRepeating;         // the held press on a scroll arrow or the parent box has had its first, longer wait
    uint32_t nextStepMs;         // the time of day (ms) the held press takes its next step
    SettingsRecord settingsBuffer; // record read from the settings file
    dos::DosFile settingsFile;   // handle of the settings file
};

static_assert(sizeof(DesktopState::saveUnder) >= 16022, "holds (170,18)-(390,160) in 16 colours");
static_assert(sizeof(DesktopState::saveUnder2) >= 5922, "holds (170,40)-(390,90) in 16 colours");

extern DesktopState desktop;  // defined in desktop.cpp
