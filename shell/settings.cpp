// The shell's side of the settings: LoadSettings reads "twik.rec" from the
// start directory into the colour roles, SettingsDialog shows them with KEEP
// and CHANGE, and CHANGE runs the controller and redraws in its colours.
#include <string_view>

#include "controller/settingsfile.h"
#include "kit/geometry.h"
#include "kit/kit.h"
#include "mouse/mouse.h"
#include "dos/dos.h"
#include "graphics/graph.h"
#include "shell/shell.h"

static constexpr std::string_view kCorruptMessage = "SETTING FILE IS CORRUPT OR MISSING!";

// The box of the CURRENT SETTINGS dialog on the screen.
static constexpr int16_t kBoxLeft = kSettingsBox.left, kBoxTop = kSettingsBox.top;
static constexpr int16_t kBoxRight = kSettingsBox.right, kBoxBottom = kSettingsBox.bottom;

void LoadSettings() {
    ShortString<128> savedDir = dos::getdir(0);
    // A failure here stays pending and makes the open below count as failed.
    dos::chdir(desktop.startDir);
    ShortString<80> name = desktop.startDir;
    if (name.empty() || name[name.size() - 1] != '\\') name.append('\\');
    name.append(kSettingsFileName);
    if (ReadSettingsFile(desktop.settingsFile, name, desktop.settingsBuffer) == settingsRead) {
        ApplySettingsRecord(desktop.settingsBuffer, desktop);
    } else {
        outtextxy(10, 10, kCorruptMessage);
        dos::delay(2000);
        clearviewport();
        ApplySettingsRecord(DefaultSettings(), desktop);
    }
    // A write of the controller killed midway leaves its new file behind.
    RemoveSettingsLeftover(name);
    dos::chdir(savedDir);
}

// One row of the box: a label at x 15 and, at x 100, a swatch or a text.
static void DrawSwatchRow(int16_t y, std::string_view label, int16_t style, int16_t colour) {
    setcolor(desktop.iconColor);
    outtextxy(15, y, label);
    FillBox(100, y, 30, 8, desktop.blotColor, style, colour);
}

static void DrawTextRow(int16_t y, std::string_view label, std::string_view text) {
    setcolor(desktop.iconColor);
    outtextxy(15, y, label);
    outtextxy(100, y, text);
}

static void DrawButton(int16_t x, std::string_view label) {
    FillBox(x, 115, 58, 20, desktop.iconColor, SOLID_FILL, desktop.blotColor);
    setcolor(desktop.iconColor);
    outtextxy(x + 5, 120, label);
}

// The press on the controller's close box may still be held when the shell
// is back, and the shell's own close box lies at the same place: neither
// that press nor its release may count as a click of the shell's.
static void WaitButtonsUp() {
    do MouseGetState(mouseRegs);
    while ((mouseRegs.bx & 3) != 0);
    MouseGetRelease(0, mouseRegs);
    MouseGetRelease(1, mouseRegs);
}

// Runs the controller from the start directory and rebuilds the whole
// screen in the colours it has written.
static void ChangeSettings() {
    ShortString<128> savedDir = desktop.currentDir;
    dos::chdir(desktop.startDir);
    ReportIoError(dos::ioresult());
    closegraph();
    // A controller that cannot be started is not reported: the shell comes
    // back and reads the unchanged settings.
    dos::exec("TWIK.EXE", desktop.startDir);
    StartGraphics();
    MouseStart(desktop.graphDriver);
    WaitButtonsUp();
    LoadSettings();
    DrawDesktop();
    DrawDriveBar();
    dos::chdir(savedDir);
    ReportIoError(dos::ioresult());
    DrawWorkArea();
    DrawIconGrid();
    desktop.desktopRedrawn = true;
}

void SettingsDialog() {
    MouseHide();
    getimage(kBoxLeft, kBoxTop, kBoxRight, kBoxBottom, desktop.saveUnder);
    OpenDialog(kBoxLeft, kBoxTop, kBoxRight, kBoxBottom, desktop.blotColor, desktop.iconColor,
               "        CURRENT SETTINGS");
    setcolor(desktop.iconColor);
    DrawSwatchRow(25, "FOREGROUND", SOLID_FILL, desktop.foregroundColor);
    DrawSwatchRow(35, "BACKGROUND", SOLID_FILL, desktop.backgroundColor);
    DrawSwatchRow(45, "ICON COLOR", SOLID_FILL, desktop.iconColor);
    DrawSwatchRow(55, "BLOT COLOR", SOLID_FILL, desktop.blotColor);
    DrawSwatchRow(65, "DESK COLOR", SOLID_FILL, desktop.deskColor);
    DrawSwatchRow(75, "PATTERN", desktop.deskPattern, desktop.foregroundColor);
    DrawTextRow(85, "DOS DRIVE", desktop.dosDrive);
    DrawTextRow(95, "DOS PATH", desktop.dosPath);
    DrawButton(20, "  KEEP");
    DrawButton(135, " CHANGE");
    ResetViewport();
    MouseShow();

    // Only left-button releases are waited for; one outside both zones
    // leaves the box up.
    for (;;) {
        mouseRegs.bx = 0;
        while (mouseRegs.bx == 0) MouseGetRelease(0, mouseRegs);
        if (InBox(kKeepZone, mouseRegs.cx, mouseRegs.dx)) {
            MouseHide();
            putimage(kBoxLeft, kBoxTop, desktop.saveUnder, COPY_PUT);
            MouseShow();
            return;
        }
        if (InBox(kChangeZone, mouseRegs.cx, mouseRegs.dx)) {
            ChangeSettings();
            return;
        }
    }
}
