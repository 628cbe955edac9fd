// Placeholder until the mouse services land.
#include "mouse/mouse.h"
// Answers the mouse calls without reaching a driver.
MouseRegs mouseRegs;
const uint16_t cursorMasks[32] = {};
void MouseCheckDriver() {}
void MouseShow() {}
void MouseHide() {}
void MouseGetState(MouseRegs& r) { r.bx = 0; }
// A count of 1 ends a loop that polls for a release.
void MouseGetRelease(uint16_t, MouseRegs& r) { r.bx = 1; }
void MouseSetCursorShape() {}
void MouseWaitClick() {}
void MouseStart(int16_t) {}
