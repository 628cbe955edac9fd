// The desk's own click handlers: the scroll arrows, the icon grid (select,
// open a folder, launch a program) and the drive bar. A highlight is on the
// screen exactly while hasSelection is true: a click that redraws the work
// area clears it, one that changes nothing keeps it.
#include <algorithm>

#include "kit/geometry.h"
#include "kit/kit.h"
#include "mouse/mouse.h"
#include "dos/dos.h"
#include "shell/shell.h"

static constexpr uint16_t kBothButtons = 3;
static constexpr uint32_t kDoubleClickMs = 500;
static constexpr uint32_t kFirstRepeatMs = 400;   // a held arrow waits this long for its second row
static constexpr uint32_t kRepeatMs = 100;        // and this long for every row after that
static constexpr uint32_t kHoldPollMs = 20;   // a release is seen within this

static constexpr uint32_t kDayMs = 24u * 3600u * 1000u;

// The time of day in milliseconds (to the hundredth of a second).
static uint32_t DayMs() {
    uint16_t hour, minute, second, sec100;
    dos::gettime(hour, minute, second, sec100);
    return ((uint32_t(hour) * 60u + minute) * 60u + second) * 1000u + sec100 * 10u;
}

// How long until the time of day due, 0 when it has come (across midnight
// too: a time more than half a day ahead has passed).
static uint32_t Until(uint32_t due, uint32_t now) {
    const uint32_t ahead = (due + kDayMs - now) % kDayMs;
    return ahead > kDayMs / 2 ? 0 : ahead;
}

// After a scroll row or a parent-directory step: while the button stays
// down, waits for the time of the next step, 400 ms after the press and
// 100 ms after each repeat, paced by the clock (the drawing and the polls
// take their time too). A release ends the wait at once, so a click makes
// exactly one step and the loop goes on polling; a held button comes back
// to its handler on the loop's next pass.
void PaceHeldPress() {
    const uint32_t now = DayMs();
    if (!desktop.arrowRepeating) desktop.nextStepMs = (now + kFirstRepeatMs) % kDayMs;
    else desktop.nextStepMs = (desktop.nextStepMs + kRepeatMs) % kDayMs;
    // A step far behind its time (a slow screen) is not made up for.
    if (Until(desktop.nextStepMs, now) == 0 && Until(now, desktop.nextStepMs) > kRepeatMs) desktop.nextStepMs = now;
    for (uint32_t left; (left = Until(desktop.nextStepMs, DayMs())) > 0;) {
        dos::delay(std::min(left, kHoldPollMs));
        MouseRegs state;
        MouseGetState(state);
        if ((state.bx & kBothButtons) == 0) {
            desktop.arrowRepeating = false;
            return;
        }
    }
    desktop.arrowRepeating = true;
}

static void ShowRow() {
    BuildFileList();
    DrawWorkArea();
    DrawIconGrid();
    desktop.hasSelection = false;  // the redraw took the highlight away
}

// A directory just entered (from its icon or the parent box), from its first
// row, nothing selected. A failed change still pending is reported by the
// work area's redraw, which reads the I/O result.
void ShowNewDirectory() {
    desktop.topRow = 0;
    DrawWorkArea();
    BuildFileList();
    DrawIconGrid();
    desktop.hasSelection = false;
}

static void ShowScrolledRow() {
    ShowRow();
    PaceHeldPress();
}

void ScrollGrid(uint16_t x, uint16_t y) {
    if (InBox(UpArrow(desktop.maxX), x, y)) {
        if (desktop.topRow > 0) {
            desktop.topRow--;
            ShowScrolledRow();
            return;
        }
    } else if (InBox(DownArrow(desktop.maxX, desktop.maxY), x, y)) {
        if (desktop.topRow < desktop.lastTopRow) {
            desktop.topRow++;
            ShowScrolledRow();
            return;
        }
    }
    desktop.arrowRepeating = false;  // nothing moved: a later row starts a fresh press
}

// A notch of the wheel moves the grid a row as a click on an arrow does,
// never above the top or past lastTopRow, over the desk and its scroll bar.
void WheelScroll(uint16_t x, uint16_t y, int notches) {
    const unsigned maxX = desktop.maxX, maxY = desktop.maxY;
    if (!Within(x, 7, maxX - 7) || !Within(y, 25, maxY - 25)) return;
    for (; notches < 0 && desktop.topRow > 0; ++notches) {
        desktop.topRow--;
        ShowRow();
    }
    for (; notches > 0 && desktop.topRow < desktop.lastTopRow; --notches) {
        desktop.topRow++;
        ShowRow();
    }
}

// Waits for the release of the press and returns how often it was released.
// With both buttons down the wait ends when both are up, and the left
// button's count decides; pauseMs goes between the queries.
static uint16_t WaitForRelease(uint16_t buttons, uint32_t pauseMs) {
    if ((buttons & kBothButtons) == kBothButtons) {
        do {
            if (pauseMs != 0) dos::delay(pauseMs);
            MouseGetState(mouseRegs);
        } while ((mouseRegs.bx & kBothButtons) != 0);
        MouseGetRelease(0, mouseRegs);
        return mouseRegs.bx;
    }
    const uint16_t button = (buttons & kBothButtons) - 1;  // 0 left, 1 right
    mouseRegs.bx = 0;
    do {
        if (pauseMs != 0) dos::delay(pauseMs);
        MouseGetRelease(button, mouseRegs);
    } while (mouseRegs.bx == 0);
    return mouseRegs.bx;
}

// Discards what is left of the press's release count, so a later wait
// starts from zero.
static void DiscardReleases(uint16_t buttons) {
    if (buttons & 1) MouseGetRelease(0, mouseRegs);
    if (buttons & 2) MouseGetRelease(1, mouseRegs);
}

// Rows and columns of the grid that answer clicks: the first four rows
// only, and on the 200-line screen, which shows two, only those two (the
// place of a third lies on the status boxes).
static int HitRow(uint16_t y) {
    const int rows = desktop.gridRows < kClickRows - 1 ? desktop.gridRows + 1 : kClickRows;
    for (int row = 0; row < rows; ++row)
        if (Within(y, uint16_t(SlotY(row)), uint16_t(SlotY(row) + kIconExtent))) return row;
    return -1;
}

static int HitColumn(uint16_t x) {
    for (int col = 0; col < kGridColumns; ++col)
        if (Within(x, uint16_t(SlotX(col)), uint16_t(SlotX(col) + kIconExtent))) return col;
    return -1;
}

static void OpenSelected() {
    const FileEntry entry = desktop.selected;  // the redraws below empty selected
    if (entry.attr & dos::faDirectory) {
        dos::chdir(entry.name);  // a failure stays pending; the redraw reports it
        ShowNewDirectory();
        return;
    }
    ShortString<3> type = FileType(entry);  // the rule the icon's picture follows
    if (type == "BAT" || type == "EXE" || type == "COM") {
        LaunchProgram(entry.name, type);
        if (desktop.desktopRedrawn) {
            MouseHide();
            InvertBox(desktop.selX, desktop.selY, kIconExtent, kIconExtent);
            MouseShow();
        } else {
            BuildFileList();  // what the program made or removed shows at once
            DrawWorkArea();
            DrawIconGrid();
        }
        desktop.hasSelection = false;
    }
}

void IconClick(uint16_t x, uint16_t y, uint16_t buttons) {
    const uint16_t clicks = WaitForRelease(buttons, kDoubleClickMs);
    const int row = HitRow(y), col = HitColumn(x);
    const int index = (desktop.topRow + row) * kGridColumns + col + 1;
    if (row >= 0 && col >= 0 && index <= desktop.fileCount) {
        desktop.selX = SlotX(col);
        desktop.selY = SlotY(row);
        MouseHide();
        if (desktop.hasSelection) InvertBox(desktop.prevSelX, desktop.prevSelY, kIconExtent, kIconExtent);
        InvertBox(desktop.selX, desktop.selY, kIconExtent, kIconExtent);
        desktop.hasSelection = true;
        MouseShow();
        desktop.selected = desktop.fileList[index - 1];
        if (clicks > 1) OpenSelected();
        desktop.prevSelX = desktop.selX;
        desktop.prevSelY = desktop.selY;
    }
    DiscardReleases(buttons);
}

// Drive button n under x, or 0 between and beyond them. Every button the
// bar draws answers (up to eight), so each drive can be reached.
static int HitDriveButton(uint16_t x) {
    for (int n = 1; n <= kAnsweringDriveButtons; ++n)
        if (Within(x, uint16_t(DriveButtonX(n)), uint16_t(DriveButtonX(n) + kDriveButtonWidth))) return n;
    return 0;
}

void DriveClick(uint16_t x, uint16_t, uint16_t buttons) {
    WaitForRelease(buttons, 0);
    const int n = HitDriveButton(x);
    if (n != 0) {
        const int drive = (n > 1 && !desktop.hasDriveB) ? n + 1 : n;  // no B: button
        if (drive <= desktop.driveCount && dos::diskfree(uint8_t(drive)) != -1) {
            char letter[2] = {char('@' + drive), ':'};
            dos::chdir(std::string_view(letter, 2));
            desktop.topRow = 0;
            ReportIoError(dos::ioresult());
            ShowRow();
        }
    }
    DiscardReleases(buttons);
}
