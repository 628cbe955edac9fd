// The machine's text screen: 80 x 25 character cells of the PC character
// set, each with a colour byte (foreground in the low four bits, one of 8
// backgrounds above), and a blinking underline cursor. Writes go through
// as on a teletype; rendering turns the cells into 640 x 400 colour numbers
// of the default 16-colour palette. Internal to platform/.
#pragma once

#include <cstdint>
#include <string_view>

constexpr int kTextColumns = 80, kTextRows = 25;
constexpr int kCellWidth = 8, kCellHeight = 16;
constexpr int kTextWidth = kTextColumns * kCellWidth;   // 640 pixels
constexpr int kTextHeight = kTextRows * kCellHeight;    // 400 pixels
constexpr uint8_t kTextDefaultColor = 0x07;             // light grey on black
constexpr uint32_t kCursorBlinkMs = 266;                 // on, then off, this long each
constexpr uint32_t kCursorBlinkForMs = 10000;            // in the window: then it stays lit until the screen changes

struct TextCell {
    uint8_t ch;     // PC character code
    uint8_t color;  // background (0-7) << 4 | foreground (0-15)
};

// The rows that scrolled off the top of a text screen, oldest first in a
// ring, and how far the view is scrolled back into them (0: the live
// screen). A full-screen program's alternate screen has none.
constexpr int kScrollBackRows = 1000;
struct TextScrollBack {
    TextCell rows[kScrollBackRows][kTextColumns];
    int first = 0, count = 0;
    int view = 0;
    bool off = false;
};

struct TextScreen {
    TextCell cells[kTextRows][kTextColumns];
    TextScrollBack* scrollBack = nullptr;  // none unless given (the machine's screen has one)
    int cursorX = 0, cursorY = 0;  // the cell the next character goes to
    bool cursorVisible = true;
    uint8_t color = kTextDefaultColor;  // what teletype writes use
    uint64_t changeCount = 0;           // bumped by every change a viewer would see
};

// The machine's one text screen.
extern TextScreen textScreen;
// Its colours: the PC's 16, 0xRRGGBB.
extern const uint32_t kTextPalette[16];

// The 8x16 PC character set, a row byte per line, top bit leftmost.
extern const uint8_t font8x16[256][16];

void TextClear(TextScreen& t);  // blanks in t.color, cursor home
// Teletype output: CR, LF (also a return, as a line ends), backspace (moves
// back, erases nothing), tab to the next multiple of 8, BEL ignored; the
// screen scrolls up at the bottom and a line wraps at column 80.
void TextWrite(TextScreen& t, std::string_view bytes);
void TextPutCell(TextScreen& t, int x, int y, uint8_t ch, uint8_t color);  // off the screen: nothing
void TextSetCursor(TextScreen& t, int x, int y, bool visible);            // clamped
void TextScrollUp(TextScreen& t);  // the top row goes to the scroll-back
// A row leaving the top of the screen, kept in the scroll-back; a view
// scrolled back stays on the rows it shows.
void TextKeepRow(TextScreen& t, const TextCell* row);
// Moves the view back (rows > 0) or towards the live screen, as far as
// there is; false when the screen has no scroll-back now.
bool TextScrollView(TextScreen& t, int rows);
void TextViewLive(TextScreen& t);  // back to the live screen
// Draws the cells into pixels (kTextWidth x kTextHeight colour numbers);
// with cursorOn, the cursor's underline (the cell's two bottom rows before
// the last, in its foreground colour) too. A view scrolled back shows the
// kept rows above the screen's, without the cursor.
void TextRender(const TextScreen& t, uint8_t* pixels, bool cursorOn);
// Whether the blinking cursor is lit at this time.
inline bool TextCursorLit(uint64_t nowMs) { return (nowMs / kCursorBlinkMs) % 2 == 0; }
