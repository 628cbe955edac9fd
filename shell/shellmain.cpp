// The shell's spine: the program entry, the first initialisation, the one
// mouse-polling loop and the dispatch of a press by screen zone. Start
// reading at ShellMain.
#include "kit/geometry.h"
#include "kit/kit.h"
#include "mouse/mouse.h"
#include "dos/dos.h"
#include "graphics/graph.h"
#include "host/machine.h"
#include "shell/shell.h"

// A window close or SIGTERM ends the shell the way its close box does.
static void CloseShell() {
    closegraph();
    dos::halt(0);
}

void ShellMain() {
    kit = &desktop;
    MachineSetCloseHandler(CloseShell);
    desktop.startDir = dos::getdir(0);
    dos::ioresult();  // the desk reports its own directory errors later
    dos::clrscr();
    dos::writeln("QEB DOS Shell ver 2.0");
    dos::writeln("(c) 2026 The QEB developers");
    dos::delay(1000);
    dos::writeln("initializing");
    ShellInit();
    EventLoop();
    closegraph();
    dos::halt(0);
}

void ShellInit() {
    dos::writeln("not selected");
    desktop.hasSelection = false;
    StartGraphics();
    cleardevice();
    MouseStart(desktop.graphDriver);
    MouseUseWheel();
    settextstyle(SMALL_FONT, HORIZ_DIR, 4);
    desktop.fileMask = "*.*";
    BuildFileList();
    desktop.currentDir = dos::getdir(0);
    dos::ioresult();  // ignored: the shell goes on with what it has
    DetectDrives();
    dos::ioresult();
    LoadSettings();
    DrawDesktop();
    DrawIconGrid();
}

void EventLoop() {
    desktop.quitRequested = false;
    bool pressed = true;  // so that releases from before the loop are dropped
    while (!desktop.quitRequested) {
        MouseGetState(mouseRegs);
        // BH is the wheel's, BL the buttons.
        const int notches = MouseWheelNotches(mouseRegs);
        mouseRegs.bx &= 0x00FF;
        // Left or right; the middle button alone is not a click.
        if ((mouseRegs.bx & 3) != 0) {
            pressed = true;
            DispatchClick(mouseRegs.cx, mouseRegs.dx, mouseRegs.bx);
            continue;
        }
        if (notches != 0) WheelScroll(mouseRegs.cx, mouseRegs.dx, notches);
        if (pressed) {
            // Presses that no handler waited out (a scroll arrow, a place
            // outside every zone) leave their release counted; the next
            // icon click would take it for the first half of a double click.
            // A held arrow let go anywhere ends its repeat: the next press
            // waits the full first delay again.
            pressed = false;
            desktop.arrowRepeating = false;
            MouseGetRelease(0, mouseRegs);
            MouseGetRelease(1, mouseRegs);
        }
    }
}

// Separate tests, not a chain: where zones overlap (x 615 to 619 on the bar)
// one press reaches two handlers, each with the press's own coordinates.
void DispatchClick(uint16_t x, uint16_t y, uint16_t buttons) {
    const uint16_t maxX = desktop.maxX;
    desktop.quitRequested = false;
    desktop.inScrollZone = Within(x, ScrollLeft(maxX), ScrollRight(maxX));
    desktop.inGridZone = Within(x, uint16_t(kGridZone.left), uint16_t(kGridZone.right));
    desktop.inBarZone = Within(x, uint16_t(kBarZone.left), uint16_t(kBarZone.right));
    if (desktop.inScrollZone && y >= kScrollTop) ScrollGrid(x, y);
    if (desktop.inGridZone && Within(y, uint16_t(kGridZone.top), uint16_t(kGridZone.bottom))) IconClick(x, y, buttons);
    if (desktop.inBarZone && Within(y, uint16_t(kBarZone.top), uint16_t(kBarZone.bottom))) {
        if (x <= kMenuBarRight) MenuBarClick(x, buttons);
        else DriveClick(x, y, buttons);
    }
    if (InBox(CloseBox(maxX), x, y)) desktop.quitRequested = true;
}
