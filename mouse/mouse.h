// The mouse services both programs use: presence test, the hand cursor,
// show and hide around drawing, pointer state and release counters. Every
// call goes to the mouse driver through interrupt 33h.
#pragma once

#include <cstdint>

#include "dos/dos.h"

using MouseRegs = dos::Registers;

extern MouseRegs mouseRegs;            // the services' own register record
extern const uint16_t cursorMasks[32]; // screen mask rows 0-15, cursor mask rows 0-15

void MouseCheckDriver();               // ends the program when no driver answers
void MouseShow();
void MouseHide();
void MouseGetState(MouseRegs& regs);   // BX buttons, CX x, DX y
void MouseGetRelease(uint16_t button, MouseRegs& regs);  // BX count, CX/DX last release
void MouseSetCursorShape();
void MouseWaitClick();                 // until the left button has been released
void MouseStart(int16_t driver);       // driver: the graphics driver number
// The wheel: after MouseUseWheel, MouseGetState's BH holds the wheel's
// notches since the last call (signed, towards the user positive), and
// every MouseStart asks the driver for it again. Without it BH stays 0.
void MouseUseWheel();
int MouseWheelNotches(const MouseRegs& regs);  // BH of a MouseGetState, signed
