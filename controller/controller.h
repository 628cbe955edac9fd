// The settings controller: a live preview of the desktop in the colours
// being edited, a row of role icons, a colour and a pattern row of swatches,
// the DOS path entry. Start reading at ControllerMain.
#pragma once

#include <cstdint>

#include "controller/settingsfile.h"
#include "kit/kitstate.h"

// Every program-wide variable of the controller: the kit's fields (through
// KitState) followed by its own.
struct ControllerState : KitState {
    uint16_t currentColor;          // colour number picked in the colour row
    uint16_t currentPattern;        // fill style picked in the pattern row
    SettingsRecord settingsBuffer;  // record read, and written back on leaving
    dos::DosFile settingsFile;      // handle of "twik.rec" while it is read
};

extern ControllerState controller;

void ControllerMain();                  // program entry; ends the program
void ControllerSetup();                 // graphics, mouse and the first picture
void DrawSwatches();                    // the colour row and the pattern row
void ControllerLoop();                  // polls the mouse until quitRequested
void ControllerClick(uint16_t x, uint16_t y, uint16_t buttons);  // sorts a press into its zone
void RoleClick(uint16_t x, uint16_t y, uint16_t buttons);        // the row of role icons
void SwatchClick(uint16_t x, uint16_t y, uint16_t buttons);      // the swatch rows
