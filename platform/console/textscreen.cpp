// The text screen's cells, teletype writes and rendering to pixels.
#include "console/textscreen.h"

#include <algorithm>
#include <cstring>

// Keeps a grid of coloured character cells with a cursor, takes teletype text into it and paints
// it as palette indices. Rows that scroll off the top go into a ring of kept rows, which
// TextRender shows instead of the live ones while the view is moved back. The functions that alter
// the picture raise changeCount, so a change can be noticed without comparing cells.
static TextScrollBack textScrollBack;

TextScreen textScreen = [] {
    TextScreen t;
    TextClear(t);
    t.scrollBack = &textScrollBack;
    return t;
}();

const uint32_t kTextPalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// Blanks take the current colour, so its background fills the screen. Kept rows and the view stay
// as they are.
void TextClear(TextScreen& t) {
    for (auto& row : t.cells)
        for (TextCell& c : row) c = {' ', t.color};
    t.cursorX = t.cursorY = 0;
    t.changeCount++;
}

void TextKeepRow(TextScreen& t, const TextCell* row) {
    TextScrollBack* b = t.scrollBack;
    if (!b || b->off) return;
    // The slot after the newest row. Once the ring is full this is the oldest row's slot, so first
    // moves on below.
    int at = (b->first + b->count) % kScrollBackRows;
    if (b->count < kScrollBackRows) b->count++;
    else b->first = (b->first + 1) % kScrollBackRows;
    std::memcpy(b->rows[at], row, sizeof(TextCell) * kTextColumns);
    // A view moved back goes one row further, so the same text stays in sight while output
    // arrives, until the oldest row is reached.
    if (b->view > 0) b->view = std::min(b->view + 1, b->count);
}

bool TextScrollView(TextScreen& t, int rows) {
    TextScrollBack* b = t.scrollBack;
    if (!b || b->off) return false;
    int view = std::clamp(b->view + rows, 0, b->count);
    if (view != b->view) t.changeCount++;
    b->view = view;
    return true;
}

void TextViewLive(TextScreen& t) {
    if (!t.scrollBack || t.scrollBack->view == 0) return;
    t.scrollBack->view = 0;
    t.changeCount++;
}

void TextScrollUp(TextScreen& t) {
    TextKeepRow(t, t.cells[0]);
    std::memmove(&t.cells[0], &t.cells[1], sizeof(t.cells[0]) * (kTextRows - 1));
    for (TextCell& c : t.cells[kTextRows - 1]) c = {' ', t.color};
    t.changeCount++;
}

static void NewLine(TextScreen& t) {
    t.cursorX = 0;
    if (++t.cursorY >= kTextRows) {
        TextScrollUp(t);
        t.cursorY = kTextRows - 1;
    }
}

void TextWrite(TextScreen& t, std::string_view bytes) {
    for (char ch : bytes) {
        uint8_t c = static_cast<uint8_t>(ch);
        switch (c) {
        case '\r': t.cursorX = 0; break;
        case '\n': NewLine(t); break;
        case '\b': if (t.cursorX > 0) t.cursorX--; break;
        case '\a': break;
        case '\t':
            // On to the next multiple of 8, from column 8 or 10 to 16; the cells passed over keep
            // their text.
            t.cursorX = (t.cursorX / 8 + 1) * 8;
            if (t.cursorX >= kTextColumns) NewLine(t);
            break;
        default:
            // The wrap waits for the next character, so a line that exactly fills the row and then
            // ends leaves no empty row.
            if (t.cursorX >= kTextColumns) NewLine(t);
            t.cells[t.cursorY][t.cursorX++] = {c, t.color};
            break;
        }
    }
    t.changeCount++;
}

void TextPutCell(TextScreen& t, int x, int y, uint8_t ch, uint8_t color) {
    if (x < 0 || y < 0 || x >= kTextColumns || y >= kTextRows) return;
    t.cells[y][x] = {ch, color};
    t.changeCount++;
}

void TextSetCursor(TextScreen& t, int x, int y, bool visible) {
    t.cursorX = x < 0 ? 0 : x >= kTextColumns ? kTextColumns - 1 : x;
    t.cursorY = y < 0 ? 0 : y >= kTextRows ? kTextRows - 1 : y;
    t.cursorVisible = visible;
    t.changeCount++;
}

void TextRender(const TextScreen& t, uint8_t* pixels, bool cursorOn) {
    const TextScrollBack* b = t.scrollBack;
    const int view = b && !b->off ? b->view : 0;
    for (int row = 0; row < kTextRows; row++) {
        // Row `row` of the view: a kept row while it lies above the screen.
        int line = row - view;
        // With view 3, row 0 gives line -3, the third newest kept row, and row 3 gives live row 0.
        const TextCell* cells = line >= 0 ? t.cells[line]
                                          : b->rows[(b->first + b->count + line) % kScrollBackRows];
        for (int col = 0; col < kTextColumns; col++) {
            const TextCell& c = cells[col];
            // Colour 0x1E is foreground 14 on background 1; bit 7 is ignored.
            uint8_t fg = c.color & 0x0F, bg = (c.color >> 4) & 0x07;
            const uint8_t* glyph = font8x16[c.ch];
            uint8_t* p = pixels + size_t(row * kCellHeight) * kTextWidth + col * kCellWidth;
            for (int y = 0; y < kCellHeight; y++, p += kTextWidth) {
                uint8_t bits = glyph[y];
                for (int x = 0; x < kCellWidth; x++) p[x] = (bits & (0x80 >> x)) ? fg : bg;
            }
        }
    }
    // The cursor stands after the last column while a line waits to wrap.
    if (cursorOn && view == 0 && t.cursorVisible && t.cursorY >= 0 && t.cursorY < kTextRows) {
        // Here the cursor is drawn on the last column, as cursorX is one past it.
        int col = t.cursorX < kTextColumns ? t.cursorX : kTextColumns - 1;
        uint8_t fg = t.cells[t.cursorY][col].color & 0x0F;
        for (int y = kCellHeight - 3; y < kCellHeight - 1; y++)
            std::memset(pixels + size_t(t.cursorY * kCellHeight + y) * kTextWidth + col * kCellWidth, fg, kCellWidth);
    }
}
