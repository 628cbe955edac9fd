// The terminal's cells: libvterm's terminal state drawn onto the text
// screen's own cells, in the PC character set and the 16 colours, with the
// alternate screen of full-screen programs and the rows that scroll off the
// top kept in the scroll-back. Start at TermCellsOpen.
#include <vterm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/pcchars.h"
#include "terminal_layers.h"

struct Pen {
    bool bold = false, reverse = false;
    VTermColor fg, bg;
};

static struct {
    VTerm* vt = nullptr;
    VTermState* state = nullptr;
    TextScreen* text = nullptr;      // the cells the terminal draws on
    Pen pen;
    uint8_t penColor = 0x07;         // the pen as a cell's colour byte
    uint8_t eraseColor = 0x07;       // what erased cells get: the pen's background
    bool altScreen = false;
    int lastGlyphWidth = 1;          // of the last glyph drawn, which REP repeats
    TextCell primary[kTextRows][kTextColumns];  // the cells under the alternate screen
    TextCell blank[kTextColumns];    // a row of erased cells in the erase colour
    bool cursorVisible = true;
    VTermPos cursor = {0, 0};
} cells;

// --- colours ------------------------------------------------------------

static const uint32_t* const kRgb16 = kTextPalette;
// The terminal's colours 0-7 are black, red, green, yellow, blue, magenta,
// cyan, white; the PC's put blue first.
static const uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

static uint8_t NearestOf16(uint8_t r, uint8_t g, uint8_t b) {
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < 16; i++) {
        long dr = long(kRgb16[i] >> 16) - r, dg = long((kRgb16[i] >> 8) & 0xFF) - g, db = long(kRgb16[i] & 0xFF) - b;
        long d = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || d < bestDistance) best = i, bestDistance = d;
    }
    return uint8_t(best);
}

static uint8_t PcColor(VTermColor c, uint8_t byDefault) {
    if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return byDefault;
    if (VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx < 16)
        return uint8_t(kAnsiToPc[c.indexed.idx & 7] | (c.indexed.idx & 8));
    vterm_state_convert_color_to_rgb(cells.state, &c);
    return NearestOf16(c.rgb.red, c.rgb.green, c.rgb.blue);
}

// --- libvterm's state onto our cells ---------------------------------------
// The terminal's cells are the text screen's own: glyphs, erases and scrolls
// land there directly (a scroll moves two bytes a cell).

static void PenChanged() {
    uint8_t fg = PcColor(cells.pen.fg, 7), bg = PcColor(cells.pen.bg, 0);
    if (cells.pen.bold && fg < 8) fg = uint8_t(fg | 8);
    cells.eraseColor = uint8_t((bg & 7) << 4 | 7);
    if (cells.pen.reverse) std::swap(fg, bg);
    cells.penColor = uint8_t((bg & 7) << 4 | fg);
}

static bool Inside(int row, int col) { return row >= 0 && row < kTextRows && col >= 0 && col < kTextColumns; }

static int OnPutGlyph(VTermGlyphInfo* info, VTermPos pos, void*) {
    cells.lastGlyphWidth = info->width;
    if (!cells.text || !Inside(pos.row, pos.col)) return 1;
    uint32_t u = info->chars[0];
    cells.text->cells[pos.row][pos.col] = {u == 0 ? uint8_t(' ') : PcFromUnicode(u), cells.penColor};
    for (int i = 1; i < info->width && Inside(pos.row, pos.col + i); i++)
        cells.text->cells[pos.row][pos.col + i] = {' ', cells.penColor};
    return 1;
}

static void Clip(VTermRect& r) {
    r.start_row = std::max(r.start_row, 0), r.start_col = std::max(r.start_col, 0);
    r.end_row = std::min(r.end_row, kTextRows), r.end_col = std::min(r.end_col, kTextColumns);
}

static int OnErase(VTermRect r, int, void*) {
    if (!cells.text) return 1;
    Clip(r);
    if (r.end_col <= r.start_col) return 1;
    // A row of erased cells, copied where the erase goes: a line scrolled
    // in is one copy, not a store per cell.
    TextCell* blank = cells.blank;
    if (blank[0].ch != ' ' || blank[0].color != cells.eraseColor)
        for (int i = 0; i < kTextColumns; i++) blank[i] = {' ', cells.eraseColor};
    for (int row = r.start_row; row < r.end_row; row++)
        std::memcpy(&cells.text->cells[row][r.start_col], blank, sizeof(TextCell) * size_t(r.end_col - r.start_col));
    return 1;
}

static int OnMoveRect(VTermRect dest, VTermRect src, void*) {
    if (!cells.text) return 1;
    int rows = dest.end_row - dest.start_row, cols = dest.end_col - dest.start_col;
    if (rows <= 0 || cols <= 0 || dest.start_row < 0 || src.start_row < 0 || dest.start_col < 0 || src.start_col < 0 ||
        dest.end_row > kTextRows || src.start_row + rows > kTextRows || dest.end_col > kTextColumns ||
        src.start_col + cols > kTextColumns)
        return 1;
    if (cols == kTextColumns) {  // whole rows lie one after another: one move
        std::memmove(&cells.text->cells[dest.start_row][0], &cells.text->cells[src.start_row][0],
                     sizeof(TextCell) * kTextColumns * size_t(rows));
        return 1;
    }
    // Rows in the order that reads each before it is overwritten.
    bool up = dest.start_row <= src.start_row;
    for (int i = 0; i < rows; i++) {
        int k = up ? i : rows - 1 - i;
        std::memmove(&cells.text->cells[dest.start_row + k][dest.start_col],
                     &cells.text->cells[src.start_row + k][src.start_col], sizeof(TextCell) * size_t(cols));
    }
    return 1;
}

// Content moves up (downward > 0) or left (rightward > 0) inside the
// rectangle; what it uncovers is erased.
static int OnScrollRect(VTermRect r, int downward, int rightward, void*) {
    if (!cells.text) return 1;
    Clip(r);
    int height = r.end_row - r.start_row, width = r.end_col - r.start_col;
    if (height <= 0 || width <= 0) return 1;
    // Whole rows leaving the top of the screen go to the scroll-back.
    if (downward > 0 && r.start_row == 0 && r.start_col == 0 && r.end_col == kTextColumns && !cells.altScreen)
        for (int k = 0; k < std::min(downward, height); k++) TextKeepRow(*cells.text, cells.text->cells[k]);
    if (std::abs(downward) >= height || std::abs(rightward) >= width) return OnErase(r, 0, nullptr);
    VTermRect dest = r, src = r;
    if (downward > 0) dest.end_row -= downward, src.start_row += downward;
    else dest.start_row -= downward, src.end_row += downward;
    if (rightward > 0) dest.end_col -= rightward, src.start_col += rightward;
    else dest.start_col -= rightward, src.end_col += rightward;
    OnMoveRect(dest, src, nullptr);
    // The uncovered rows, then the uncovered columns of the moved rows.
    if (downward > 0) OnErase({r.end_row - downward, r.end_row, r.start_col, r.end_col}, 0, nullptr);
    if (downward < 0) OnErase({r.start_row, r.start_row - downward, r.start_col, r.end_col}, 0, nullptr);
    if (rightward > 0) OnErase({dest.start_row, dest.end_row, r.end_col - rightward, r.end_col}, 0, nullptr);
    if (rightward < 0) OnErase({dest.start_row, dest.end_row, r.start_col, r.start_col - rightward}, 0, nullptr);
    return 1;
}

static int OnMoveCursor(VTermPos pos, VTermPos, int visible, void*) {
    cells.cursor = pos;
    cells.cursorVisible = visible != 0;
    return 1;
}

static int OnInitPen(void*) {
    cells.pen.bold = cells.pen.reverse = false;
    vterm_state_get_default_colors(cells.state, &cells.pen.fg, &cells.pen.bg);
    PenChanged();
    return 1;
}

static int OnPenAttr(VTermAttr attr, VTermValue* val, void*) {
    switch (attr) {
    case VTERM_ATTR_BOLD: cells.pen.bold = val->boolean != 0; break;
    case VTERM_ATTR_REVERSE: cells.pen.reverse = val->boolean != 0; break;
    case VTERM_ATTR_FOREGROUND: cells.pen.fg = val->color; break;
    case VTERM_ATTR_BACKGROUND: cells.pen.bg = val->color; break;
    default: return 1;
    }
    PenChanged();
    return 1;
}

// The alternate screen of full-screen programs: the cells before it come
// back when it ends.
static int OnTermProp(VTermProp prop, VTermValue* val, void*) {
    if (prop == VTERM_PROP_CURSORVISIBLE) cells.cursorVisible = val->boolean != 0;
    if (prop == VTERM_PROP_ALTSCREEN && cells.text && cells.altScreen != (val->boolean != 0)) {
        cells.altScreen = val->boolean != 0;
        if (cells.altScreen) std::memcpy(cells.primary, cells.text->cells, sizeof cells.primary);
        else std::memcpy(cells.text->cells, cells.primary, sizeof cells.primary);
        if (cells.text->scrollBack) {
            TextViewLive(*cells.text);
            cells.text->scrollBack->off = cells.altScreen;
        }
    }
    return 1;
}

static const VTermStateCallbacks kStateCallbacks = {
    OnPutGlyph, OnMoveCursor, OnScrollRect, OnMoveRect, OnErase, OnInitPen, OnPenAttr, OnTermProp,
    nullptr, nullptr, nullptr,
};

void TermCellsFlush() {
    cells.text->changeCount++;
    TextSetCursor(*cells.text, cells.cursor.col, cells.cursor.row, cells.cursorVisible);
}

bool TermCellsOpen(TextScreen* screen, void (*output)(const char* s, size_t len, void* user)) {
    cells.vt = vterm_new(kTextRows, kTextColumns);
    if (!cells.vt) return false;
    vterm_set_utf8(cells.vt, 1);
    vterm_output_set_callback(cells.vt, output, nullptr);
    cells.state = vterm_obtain_state(cells.vt);
    cells.text = nullptr;  // the reset's erase must not blank the screen
    vterm_state_set_callbacks(cells.state, &kStateCallbacks, nullptr);
    vterm_state_reset(cells.state, 1);
    // REP (CSI b) repeats the last character drawn; before any has been
    // drawn the terminal library loops for ever on it. One blank drawn
    // here, while nothing reaches the screen, means there always is one.
    vterm_input_write(cells.vt, " ", 1);
    cells.text = screen;
    cells.altScreen = false;
    cells.cursorVisible = true;
    OnInitPen(nullptr);
    // Go on from where the text screen's cursor stands.
    char at[32];
    std::snprintf(at, sizeof at, "\x1b[%d;%dH", screen->cursorY + 1, screen->cursorX + 1);
    vterm_input_write(cells.vt, at, std::strlen(at));
    return true;
}

void TermCellsClose() {
    // A program that ends on its alternate screen leaves the screen it had.
    if (cells.altScreen && cells.text) std::memcpy(cells.text->cells, cells.primary, sizeof cells.primary);
    if (cells.text && cells.text->scrollBack) cells.text->scrollBack->off = false;
    cells.altScreen = false;
    if (cells.vt) vterm_free(cells.vt);
    cells.vt = nullptr;
    cells.state = nullptr;
    cells.text = nullptr;
}

VTerm* TermVt() { return cells.vt; }
TextScreen* TermText() { return cells.text; }
int TermLastGlyphWidth() { return cells.lastGlyphWidth; }
