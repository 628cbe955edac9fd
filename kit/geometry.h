// The desk's geometry in one place: where the buttons, bars, menus and boxes
// are drawn and where a press is tested against them. The drawing code, the
// click handlers and the tests all read these values. Left and top elements
// stand at fixed places laid out for 640 columns; right and bottom ones
// follow maxX and maxY. Every bound is inclusive.
#pragma once

#include <cstdint>

// A screen rectangle by its two corners, both included.
struct DeskBox {
    int16_t left, top, right, bottom;
};

constexpr int BoxWidth(const DeskBox& box) { return box.right - box.left + 1; }
constexpr int BoxHeight(const DeskBox& box) { return box.bottom - box.top + 1; }

// Press tests compare unsigned values, so nothing left of or above the
// screen falls inside a zone.
constexpr bool Within(unsigned v, unsigned low, unsigned high) { return v >= low && v <= high; }
constexpr bool InBox(const DeskBox& box, unsigned x, unsigned y) {
    return Within(x, uint16_t(box.left), uint16_t(box.right)) && Within(y, uint16_t(box.top), uint16_t(box.bottom));
}

// The icon grid: column k's buttons at x 29 + 82k, row j's at y 54 + 58j,
// each button from (x, y) to (x + 30, y + 30). Only the first four rows
// answer clicks; the zone starts a row below the buttons' top edge.
constexpr int kGridColumns = 7;
constexpr int kClickRows = 4;
constexpr int16_t kIconExtent = 30;  // a button covers x .. x + 30
constexpr int16_t SlotX(int column) { return int16_t(29 + 82 * column); }
constexpr int16_t SlotY(int row) { return int16_t(54 + 58 * row); }
constexpr DeskBox kGridZone = {28, 55, 550, 321};

// The bar row: the menu bar up to x 244, the drive bar from 245.
constexpr DeskBox kBarZone = {7, 25, 619, 42};
constexpr uint16_t kMenuBarRight = 244;

// Menu-bar zones a press is tested against; they lie a few pixels left of
// the title panels drawn below them.
constexpr uint16_t kParentBoxLeft = 8, kParentBoxRight = 24;
constexpr int kMenuCount = 5;
struct MenuPlace {
    uint16_t zoneLeft, zoneRight;  // press zone on the bar
    int16_t boxX;                  // left edge of the pulled-down box
};
constexpr MenuPlace kMenus[kMenuCount] = {
    {25, 61, 100}, {62, 101, 100}, {102, 142, 102}, {143, 183, 143}, {184, 245, 184},
};
constexpr int16_t kMenuTop = 44;  // top edge of every pulled-down box

// What the bar draws: the parent-directory box, then the title panels
// (x, width; 13 high from y 25), each title moved right by its offset.
constexpr int16_t kBarPanelTop = 25, kBarPanelHeight = 13;
constexpr int16_t kParentPanelX = 7, kParentPanelWidth = 17;
struct TitlePanel {
    int16_t x, width, offset;
};
constexpr TitlePanel kTitlePanels[kMenuCount] = {
    {25, 37, 4}, {63, 41, 4}, {105, 41, 4}, {147, 41, 4}, {189, 58, 3},
};

// The drive bar: button n (1 up) from x 248 + 40(n - 1), 30 wide, on the
// bar row; every button the bar draws answers (eight at most), so each
// drive can be reached.
constexpr int kAnsweringDriveButtons = 8;
constexpr int16_t kDriveButtonTop = 25, kDriveButtonWidth = 30;
constexpr int16_t DriveButtonX(int n) { return int16_t(248 + 40 * (n - 1)); }

// The scroll column on the right edge with its two arrows, and the close
// box left of the top right corner.
constexpr uint16_t kScrollTop = 25;  // a press from this row down reaches the column
constexpr uint16_t ScrollLeft(uint16_t maxX) { return uint16_t(maxX - 24); }
constexpr uint16_t ScrollRight(uint16_t maxX) { return uint16_t(maxX - 7); }
constexpr DeskBox UpArrow(uint16_t maxX) {
    return {int16_t(maxX - 24), 25, int16_t(maxX - 7), 41};
}
constexpr DeskBox DownArrow(uint16_t maxX, uint16_t maxY) {
    return {int16_t(maxX - 24), int16_t(maxY - 42), int16_t(maxX - 7), int16_t(maxY - 25)};
}
constexpr DeskBox CloseBox(uint16_t maxX) { return {int16_t(maxX - 43), 7, int16_t(maxX - 26), 24}; }

// The boxes the shell opens over the desk.
constexpr DeskBox kFirstPromptBox = {170, 40, 390, 90};    // also the message and command-tail boxes
constexpr DeskBox kMessageBox = kFirstPromptBox;
constexpr DeskBox kSecondPromptBox = {170, 65, 390, 115};
constexpr DeskBox kGetInfoBox = {208, 18, 350, 160};
constexpr DeskBox kSettingsBox = {170, 18, 390, 160};
// Where a release counts as the settings box's KEEP or CHANGE: 5 to 6
// pixels right of the drawn buttons.
constexpr DeskBox kKeepZone = {196, 134, 253, 152};
constexpr DeskBox kChangeZone = {310, 134, 368, 152};

// TWIK's own desk: presses on the role icons' row and on the two swatch
// rows, TWIK's close box (a pixel right of the shell's, as it always
// answered), and its DOS PATH box where the shell's first prompt is.
constexpr DeskBox kRoleZone = {29, 55, 558, 83};
constexpr DeskBox kSwatchZone = {26, 120, 555, 190};
constexpr DeskBox TwikCloseBox(uint16_t maxX) { return {int16_t(maxX - 42), 7, int16_t(maxX - 25), 24}; }
constexpr DeskBox kDosPathBox = kFirstPromptBox;
