// The mouse driver: the state an interrupt-33h driver keeps (pointer,
// buttons, press and release counters, hide counter, cursor shape, limits)
// and its functions. Functions 3, 5 and 6 take the machine's input first
// (dosHooks.poll), so the programs' polling loops see motion, buttons and a
// window close. The wheel is the usual extension: a program that asks for
// it with function 11h finds the wheel's movement in BH of function 3 from
// then on, until the next reset; one that never asks sees BH 0, as before.
#include "mousedriver/mousedriver.h"

#include <cstring>

#include "dos/dos_hooks.h"
#include "dos/screen.h"

// An arrow, the shape a reset gives until the program sets its own.
static const uint16_t kArrowMasks[32] = {
    0x3FFF, 0x1FFF, 0x0FFF, 0x07FF, 0x03FF, 0x01FF, 0x00FF, 0x007F,
    0x003F, 0x001F, 0x01FF, 0x10FF, 0x30FF, 0xF87F, 0xF87F, 0xFC3F,
    0x0000, 0x4000, 0x6000, 0x7000, 0x7800, 0x7C00, 0x7E00, 0x7F00,
    0x7F80, 0x7C00, 0x6C00, 0x4600, 0x0600, 0x0300, 0x0300, 0x0000,
};

struct ButtonCounts {
    uint16_t presses, releases;
    int pressX, pressY;
    int releaseX, releaseY;
};

static struct {
    bool installed = false;     // the machine's start installs it
    int hideCounter = -1;       // visible at 0; show never raises it above 0
    int x = 0, y = 0;           // pointer, screen pixels
    int buttons = 0;            // bit 0 left, bit 1 right, bit 2 middle
    ButtonCounts counts[3] = {};
    int minX = 0, maxX = -1;    // limits; max -1 follows the screen's size
    int minY = 0, maxY = -1;
    int hotX = 0, hotY = 0;
    uint16_t masks[32] = {};    // screen mask rows, then cursor mask rows
    const uint16_t* shapeSource = nullptr;
    bool wheelAsked = false;    // function 11h was called since the reset
    int wheel = 0;              // notches since function 3 last reported them
} mouse;

static constexpr uint16_t kWheelSignature = 0x574D;  // function 11h's answer in AX
static constexpr uint16_t kWheelPresent = 1;         // capability bit 0 in CX

static int LimitMaxX() {
    if (mouse.maxX >= 0) return mouse.maxX;
    return (screen.width > 0 ? screen.width : 640) - 1;
}

static int LimitMaxY() {
    if (mouse.maxY >= 0) return mouse.maxY;
    return (screen.height > 0 ? screen.height : 200) - 1;
}

static int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

static void ClampPointer() {
    mouse.x = Clamp(mouse.x, mouse.minX, LimitMaxX());
    mouse.y = Clamp(mouse.y, mouse.minY, LimitMaxY());
}

// Function 0. The pointer stays where the host's pointer is; everything the
// program set is dropped.
static void Reset(dos::Registers& regs) {
    mouse.hideCounter = -1;
    std::memset(mouse.counts, 0, sizeof mouse.counts);
    mouse.minX = mouse.minY = 0;
    mouse.maxX = mouse.maxY = -1;
    mouse.hotX = mouse.hotY = 0;
    std::memcpy(mouse.masks, kArrowMasks, sizeof mouse.masks);
    mouse.wheelAsked = false;
    mouse.wheel = 0;
    ClampPointer();
    regs.ax = 0xFFFF;
    regs.bx = 3;
}

static void Interrupt(dos::Registers& regs) {
    switch (regs.ax) {
    case 0:  // reset and status
        Reset(regs);
        break;
    case 1:  // show cursor
        if (mouse.hideCounter < 0) mouse.hideCounter++;
        break;
    case 2:  // hide cursor
        mouse.hideCounter--;
        break;
    case 3: {  // position and buttons; BH the wheel's notches since the last call
        dosHooks.poll();
        int notches = 0;
        if (mouse.wheelAsked) {
            notches = Clamp(mouse.wheel, -128, 127);
            mouse.wheel = 0;
        }
        regs.bx = uint16_t((uint8_t(int8_t(notches)) << 8) | mouse.buttons);
        regs.cx = uint16_t(mouse.x);
        regs.dx = uint16_t(mouse.y);
        break;
    }
    case 4:  // set pointer position
        mouse.x = int16_t(regs.cx);
        mouse.y = int16_t(regs.dx);
        ClampPointer();
        break;
    case 5:    // button press information
    case 6: {  // button release information
        dosHooks.poll();
        bool press = regs.ax == 5;
        uint16_t button = regs.bx;
        regs.ax = uint16_t(mouse.buttons);
        if (button > 2) {
            regs.bx = regs.cx = regs.dx = 0;
            break;
        }
        ButtonCounts& c = mouse.counts[button];
        if (press) {
            regs.bx = c.presses, regs.cx = uint16_t(c.pressX), regs.dx = uint16_t(c.pressY);
            c.presses = 0;
        } else {
            regs.bx = c.releases, regs.cx = uint16_t(c.releaseX), regs.dx = uint16_t(c.releaseY);
            c.releases = 0;
        }
        break;
    }
    case 7:  // horizontal limits
    case 8: {  // vertical limits
        int lo = int16_t(regs.cx), hi = int16_t(regs.dx);
        if (lo > hi) { int t = lo; lo = hi; hi = t; }
        if (lo < 0) lo = 0;
        if (hi < lo) hi = lo;
        if (regs.ax == 7) mouse.minX = lo, mouse.maxX = hi;
        else mouse.minY = lo, mouse.maxY = hi;
        ClampPointer();
        break;
    }
    case 9:  // graphics cursor shape: hot spot BX, CX; masks as named
        mouse.hotX = int16_t(regs.bx);
        mouse.hotY = int16_t(regs.cx);
        if (mouse.shapeSource) std::memcpy(mouse.masks, mouse.shapeSource, sizeof mouse.masks);
        mouse.shapeSource = nullptr;
        break;
    case 0x11:  // wheel support check: AX the signature, CX bit 0 a wheel
        mouse.wheelAsked = true;
        mouse.wheel = 0;
        regs.ax = kWheelSignature;
        regs.bx = 0;
        regs.cx = kWheelPresent;
        break;
    default:
        break;
    }
}

bool MouseDriverInstalled() { return mouse.installed; }
// Without a driver nothing answers 33h: a reset reads back 0.
void MouseDriverSetInstalled(bool installed) {
    mouse.installed = installed;
    dos::setintvec(0x33, installed ? Interrupt : nullptr);
}
void MouseDriverSetShapeSource(const uint16_t* masks) { mouse.shapeSource = masks; }
int MouseDriverButtons() { return mouse.buttons; }

void MouseDriverMotion(int x, int y) {
    mouse.x = x;
    mouse.y = y;
    ClampPointer();
}

void MouseDriverButton(int button, bool down) {
    if (button < 0 || button > 2) return;
    int bit = 1 << button;
    if (down == ((mouse.buttons & bit) != 0)) return;  // no change, nothing to count
    ButtonCounts& c = mouse.counts[button];
    if (down) {
        mouse.buttons |= bit;
        c.presses++;
        c.pressX = mouse.x, c.pressY = mouse.y;
    } else {
        mouse.buttons &= ~bit;
        c.releases++;
        c.releaseX = mouse.x, c.releaseY = mouse.y;
    }
}

void MouseDriverWheel(int notches) {
    if (mouse.wheelAsked) mouse.wheel = Clamp(mouse.wheel + notches, -128, 127);
}

MouseCursorView MouseDriverCursor() {
    MouseCursorView v;
    v.visible = mouse.installed && mouse.hideCounter == 0;
    v.x = mouse.x, v.y = mouse.y;
    v.hotX = mouse.hotX, v.hotY = mouse.hotY;
    std::memcpy(v.screenMask, mouse.masks, sizeof v.screenMask);
    std::memcpy(v.cursorMask, mouse.masks + 16, sizeof v.cursorMask);
    return v;
}

void MouseDriverOverlay(uint8_t* pixels, int width, int height, int colors) {
    MouseCursorView v = MouseDriverCursor();
    if (!v.visible) return;
    uint8_t all = uint8_t(colors - 1);  // every colour bit of the mode
    for (int row = 0; row < 16; row++) {
        int py = v.y - v.hotY + row;
        if (py < 0 || py >= height) continue;
        for (int col = 0; col < 16; col++) {
            int px = v.x - v.hotX + col;
            if (px < 0 || px >= width) continue;
            uint16_t bit = uint16_t(0x8000 >> col);
            uint8_t& p = pixels[py * width + px];
            uint8_t kept = (v.screenMask[row] & bit) ? p : 0;
            p = uint8_t(kept ^ ((v.cursorMask[row] & bit) ? all : 0));
        }
    }
}
