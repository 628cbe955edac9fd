// The mouse driver behind interrupt 33h: functions 0 (reset), 1 (show),
// 2 (hide), 3 (position and buttons), 4 (set position), 5 (press
// information), 6 (release information), 7 and 8 (limits), 9 (cursor
// shape) and the wheel extension's 11h (wheel support), reached through
// dos::intr(0x33, ...) once installed. A program calls only
// MouseDriverSetShapeSource beside the interrupt; the rest is for the host,
// whose backends and script feed it pointer motion, buttons and the wheel
// and whose frames show its cursor.
#pragma once

#include <cstdint>

#include "dos/dos.h"

bool MouseDriverInstalled();                      // false with --no-mouse
void MouseDriverSetInstalled(bool installed);     // takes interrupt 33h, or leaves it
void MouseDriverMotion(int x, int y);             // screen pixels, clamped
void MouseDriverButton(int button, bool down);    // 0 left, 1 right, 2 middle
void MouseDriverWheel(int notches);               // towards the user positive
// The cursor as the program set it: visible, position, hot spot and masks.
struct MouseCursorView {
    bool visible;
    int x, y, hotX, hotY;
    uint16_t screenMask[16], cursorMask[16];
};
MouseCursorView MouseDriverCursor();

// Function 9 takes its masks from ES:DX, a real-mode address that has no
// meaning here: the caller names the 32 words (screen mask rows 0-15, then
// cursor mask rows 0-15) with this call just before raising function 9.
// The driver copies them during function 9; the words need not outlive it.
void MouseDriverSetShapeSource(const uint16_t* masks);

// Buttons held now (bit 0 left, bit 1 right, bit 2 middle), for handing a
// scripted run's pointer to a child program.
int MouseDriverButtons();
// Draws the cursor, when visible, over a frame of colour numbers with the
// screen's size: (pixel AND screen mask) XOR cursor mask, MSB leftmost.
void MouseDriverOverlay(uint8_t* pixels, int width, int height, int colors);
