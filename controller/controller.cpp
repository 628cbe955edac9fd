// The settings controller program: reads "twik.rec", shows the desktop as
// a preview in the top 116 rows with seven role icons and two swatch rows
// under it, and writes the file whenever the user leaves.
#include "controller/controller.h"

#include <algorithm>

#include "kit/geometry.h"
#include "kit/kit.h"
#include "mouse/mouse.h"
#include "dos/dos.h"
#include "graphics/graph.h"
#include "host/machine.h"

ControllerState controller;

static constexpr std::string_view kCorruptMessage = "SETTING FILE IS CORRUPT OR MISSING!";

// The settings file with its directory, fixed once the start directory is
// entered: the desk drawing changes directory for a moment, and a window
// close can arrive in the middle of it.
static ShortString<80> settingsName;

static constexpr const char* kRoleLabels[7] = {
    "BACKGROUND", "FOREGRND CLR", "BLOTT COLOR", "ICON COLOR", "DESK COLOR", "PATTERN TEX", "  DOS PATH",
};

// Icon k of the role row covers x 29 + 82k to 59 + 82k; swatch column k of
// both rows covers x 25 + 34k to 55 + 34k.
static constexpr int kRoleLeft = 29, kRoleStep = 82, kRoleWidth = 30;
static constexpr int kSwatchLeft = 25, kSwatchStep = 34, kSwatchSize = 30;
static constexpr int kColorRowTop = 120, kPatternRowTop = 154;
static constexpr int kPatternCount = 12;

// Leaving, by the close box or by a window close or SIGTERM from inside
// any wait: the settings are written every time.
static void LeaveController() {
    static bool leaving = false;
    if (leaving) return;  // a second close while writing: the first finishes
    leaving = true;
    closegraph();
    // Failures are not reported; the program still ends with 0.
    WriteSettingsFile(settingsName, controller.settingsBuffer, controller);
    dos::halt(0);
}

static void LoadControllerSettings() {
    switch (ReadSettingsFile(controller.settingsFile, settingsName, controller.settingsBuffer)) {
    case settingsRead:
        ApplySettingsRecord(controller.settingsBuffer, controller);
        return;
    case settingsReadFailed:
        dos::writeln(kCorruptMessage);
        dos::delay(200);
        break;
    case settingsOpenFailed:
        break;
    }
    controller.settingsBuffer = DefaultSettings();
    ApplySettingsRecord(controller.settingsBuffer, controller);
}

void ControllerMain() {
    kit = &controller;
    dos::setcheckbreak(false);  // Ctrl-Break must not end the program
    dos::writeln("");
    dos::writeln("ZORVEL v2.0 GUI set up controller");
    dos::writeln("(c) 2026 The QEB developers");
    dos::writeln("");
    dos::delay(200);

    ShortString<80> startedIn = dos::getdir(0);
    dos::ioresult();
    controller.startDir = dos::paramcount() >= 1 ? dos::paramstr(1) : ShortString<255>(startedIn);
    dos::chdir(controller.startDir);
    if (dos::ioresult() != 0) {
        // A start directory that cannot be entered is ignored; a change
        // that took the drive but not the directory is undone.
        dos::chdir(startedIn);
        dos::ioresult();
    }
    settingsName = dos::getdir(0);
    dos::ioresult();
    if (settingsName.empty() || settingsName[settingsName.size() - 1] != '\\') settingsName.append('\\');
    settingsName.append(kSettingsFileName);

    RemoveSettingsLeftover(settingsName);
    LoadControllerSettings();
    MachineSetCloseHandler(LeaveController);
    ControllerSetup();
    ControllerLoop();
    LeaveController();
}

void ControllerSetup() {
    StartGraphics();
    MouseStart(controller.graphDriver);
    // The kit draws the desktop as if the screen were 116 rows high; the
    // real height has already decided gridRows.
    controller.maxY = 115;
    controller.fileCount = 7;
    for (int k = 0; k < 7; ++k) {
        controller.fileList[k] = FileEntry{};
        controller.fileList[k].name = kRoleLabels[k];
    }
    controller.driveCount = 1;
    DrawDesktop();
    DrawIconGrid();
    DrawSwatches();
}

void DrawSwatches() {
    MouseHide();
    // With more than 16 colours the row runs off the screen and is clipped.
    for (int j = 0; j <= controller.maxColor; ++j)
        FillBox(kSwatchLeft + kSwatchStep * j, kColorRowTop, kSwatchSize, kSwatchSize, controller.deskColor,
                SOLID_FILL, j);
    // The patterns are drawn in the highest colour, white in the 2- and
    // 16-colour palettes; in the 256-colour palette that entry is black, so
    // there the row takes white from the first sixteen instead.
    const int16_t patternColour = std::min<int16_t>(controller.maxColor, 15);
    for (int j = 0; j < kPatternCount; ++j)
        FillBox(kSwatchLeft + kSwatchStep * j, kPatternRowTop, kSwatchSize, kSwatchSize, patternColour, j,
                patternColour);
    MouseShow();
}

void ControllerLoop() {
    controller.quitRequested = false;
    bool pressed = true;  // so that releases from before the loop are dropped
    while (!controller.quitRequested) {
        MouseGetState(mouseRegs);
        if ((mouseRegs.bx & 3) != 0) {
            pressed = true;
            ControllerClick(mouseRegs.cx, mouseRegs.dx, mouseRegs.bx);
        } else if (pressed) {
            // A press outside every zone leaves its release counted; the
            // next role or swatch press would take it for its own release
            // and act before the button is let go.
            pressed = false;
            MouseGetRelease(0, mouseRegs);
            MouseGetRelease(1, mouseRegs);
        }
    }
}

void ControllerClick(uint16_t x, uint16_t y, uint16_t buttons) {
    const int maxX = controller.maxX;
    controller.quitRequested = false;
    if (InBox(kRoleZone, x, y)) RoleClick(x, y, buttons);
    if (InBox(kSwatchZone, x, y)) SwatchClick(x, y, buttons);
    // The close box acts on the press, without waiting for the release.
    if (InBox(TwikCloseBox(uint16_t(maxX)), x, y)) controller.quitRequested = true;
}

// Waits until the pressed button is let go. A release counted while the
// button is still down belongs to an earlier press (one too quick for the
// loop to see), so it does not end the wait. With both buttons down the
// wait is for both to be up; their release counts are then discarded, so
// neither release is taken for a new click.
static void WaitRelease(uint16_t buttons) {
    MouseRegs regs = {};
    switch (buttons & 3) {
    case 1:
    case 2: {
        const uint16_t button = (buttons & 3) - 1;
        // The driver answers with the buttons held now (AX) as it hands
        // over the count; still held, the count is an old one.
        MouseGetRelease(button, regs);
        if ((regs.ax & (1u << button)) == 0) return;
        do MouseGetRelease(button, regs); while (regs.bx == 0);
        return;
    }
    default:
        do MouseGetState(regs); while ((regs.bx & 3) != 0);
        MouseGetRelease(0, regs);
        MouseGetRelease(1, regs);
        return;
    }
}

static void EditDosPath() {
    OpenDialog(kDosPathBox.left, kDosPathBox.top, kDosPathBox.right, kDosPathBox.bottom, controller.blotColor,
               controller.iconColor, "        DOS PATH:");
    outtextxy(15, 25, ">");
    ShortString<255> entry = controller.dosPath;
    EditLine(20, 25, entry);
    if (!IsCancelValue(entry)) controller.dosPath = UpperCase(entry);
    ResetViewport();
}

void RoleClick(uint16_t x, uint16_t, uint16_t buttons) {
    WaitRelease(buttons);
    int icon = -1;
    for (int k = 0; k < 7; ++k)
        if (x >= kRoleLeft + kRoleStep * k && x <= kRoleLeft + kRoleStep * k + kRoleWidth) icon = k;
    switch (icon) {
    case 0: controller.backgroundColor = int16_t(controller.currentColor); break;
    case 1: controller.foregroundColor = int16_t(controller.currentColor); break;
    case 2: controller.blotColor = int16_t(controller.currentColor); break;
    case 3: controller.iconColor = int16_t(controller.currentColor); break;
    case 4: controller.deskColor = int16_t(controller.currentColor); break;
    case 5: controller.deskPattern = int16_t(controller.currentPattern); break;
    case 6: EditDosPath(); break;
    default: break;  // between the icons: only the redraw below
    }
    // Only a press of the left button alone repaints the frame and the
    // swatch outlines; the work area and the icons are repainted always.
    if (buttons == 1) {
        DrawDesktop();
        DrawDriveBar();
        DrawSwatches();
    }
    DrawWorkArea();
    DrawIconGrid();
}

void SwatchClick(uint16_t x, uint16_t y, uint16_t buttons) {
    WaitRelease(buttons);
    // The pattern row picks from y 160: a press on its top six rows only
    // resets the picks.
    bool colorRow = y >= 120 && y <= 150;
    bool patternRow = y >= 160 && y <= 190;
    int column = -1;
    for (int k = 0; k < 16; ++k)
        if (x >= kSwatchLeft + kSwatchStep * k && x <= kSwatchLeft + kSwatchStep * k + kSwatchSize) column = k;
    controller.currentColor = 0;
    controller.currentPattern = SOLID_FILL;
    if (colorRow && column >= 0 && column <= controller.maxColor) controller.currentColor = uint16_t(column);
    if (patternRow && column >= 0 && column < kPatternCount) controller.currentPattern = uint16_t(column);
    DrawSwatches();
}
