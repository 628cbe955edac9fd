// The mouse services: every operation is one call of the mouse driver through
// interrupt 33h with the register record. MouseStart is what a program calls
// each time graphics has been started.
#include "mouse/mouse.h"

#include "mousedriver/mousedriver.h"

MouseRegs mouseRegs;
static bool wheelWanted = false;  // the program scrolls with the wheel

// The hand with the index finger pointing up. Rows 0-15 of the screen mask,
// then rows 0-15 of the cursor mask; the leftmost pixel is the top bit.
const uint16_t cursorMasks[32] = {
    0xE1FF, 0xE1FF, 0xE1FF, 0xE1FF, 0xE1FF, 0xE000, 0xE000, 0xE000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x9001,
    0x1E00, 0x1200, 0x1200, 0x1200, 0x1200, 0x13FF, 0x1249, 0x1249,
    0xF249, 0x9001, 0x9001, 0x9001, 0x8001, 0x8001, 0x8001, 0x8FFE,
};

static constexpr uint8_t kMouseInterrupt = 0x33;
static constexpr uint16_t kHotSpotX = 3, kHotSpotY = 0;  // the finger tip
static constexpr uint16_t kDriverPresent = 0xFFFF;
static constexpr int16_t kHerculesDriver = 7;
static constexpr uint8_t kHerculesGraphicsMode = 6;      // what the driver expects to find

void MouseCheckDriver() {
    mouseRegs.ax = 0;  // reset and status
    dos::intr(kMouseInterrupt, mouseRegs);
    if (mouseRegs.ax != kDriverPresent) {
        dos::writeln("Mouse Driver not installed");
        dos::halt(1);
    }
}

void MouseShow() {
    mouseRegs.ax = 1;  // show cursor
    dos::intr(kMouseInterrupt, mouseRegs);
}

void MouseHide() {
    mouseRegs.ax = 2;  // hide cursor
    dos::intr(kMouseInterrupt, mouseRegs);
}

void MouseGetState(MouseRegs& regs) {
    regs.ax = 3;  // position and buttons
    dos::intr(kMouseInterrupt, regs);
}

void MouseGetRelease(uint16_t button, MouseRegs& regs) {
    regs.ax = 6;  // button release information
    regs.bx = button;
    dos::intr(kMouseInterrupt, regs);
}

void MouseSetCursorShape() {
    // Function 9 names the masks by ES:DX, an address the host cannot use:
    // the masks are named to the driver just before, and ES:DX stay 0.
    MouseDriverSetShapeSource(cursorMasks);
    mouseRegs.ax = 9;  // graphics cursor shape
    mouseRegs.bx = kHotSpotX;
    mouseRegs.cx = kHotSpotY;
    mouseRegs.ds = 0;
    mouseRegs.es = 0;
    mouseRegs.dx = 0;
    dos::intr(kMouseInterrupt, mouseRegs);
}

void MouseWaitClick() {
    mouseRegs.bx = 0;
    do {
        MouseGetRelease(0, mouseRegs);
    } while (mouseRegs.bx == 0);
}

// Function 11h tells whether a wheel is there (AX 574Dh, CX bit 0) and
// asks the driver to report it; the reset of function 0 forgets that. Its
// answer needs no test: without a wheel BH simply stays 0.
static void AskForWheel() {
    MouseRegs regs{};
    regs.ax = 0x11;  // wheel support check
    dos::intr(kMouseInterrupt, regs);
}

void MouseUseWheel() {
    wheelWanted = true;
    AskForWheel();
}

int MouseWheelNotches(const MouseRegs& regs) { return int8_t(regs.bx >> 8); }

void MouseStart(int16_t driver) {
    // The driver's reset reads the video-mode byte to learn the screen's
    // geometry, so the Hercules graphics mode is written there first.
    if (driver == kHerculesDriver) dos::mem(0x40, 0x49) = kHerculesGraphicsMode;
    MouseCheckDriver();
    if (wheelWanted) AskForWheel();
    MouseSetCursorShape();
    MouseShow();
}
