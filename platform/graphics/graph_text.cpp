// Text: font 0, the 8x8 PC character set scaled by whole numbers, and font
// 2, the small stroked font, whose size-4 grid the sizes 1 to 10 scale by
// 3/5 ... 4. Text is placed by its top left corner and clipped at the
// viewport; in the vertical direction it reads upwards from that point.
#include <algorithm>
#include <bit>
#include <cstring>

#include "graphics/graph.h"
#include "font.h"
#include "graph_internal.h"

struct Ratio {
    int num, den;
};

// Sizes 1 to 10 of a stroked font against its size 4.
static const Ratio strokeScale[11] = {
    {1, 1}, {3, 5}, {2, 3}, {3, 4}, {1, 1}, {4, 3}, {5, 3}, {2, 1}, {5, 2}, {3, 1}, {4, 1},
};

// Font 0 and font 2 are held in memory; the other font numbers of the
// library would need font files, which the programs do not carry. A
// refused style leaves the previous one in force.
void settextstyle(int font, int direction, int charsize) {
    if (font < 0 || font > 10) {
        graph.result = grInvalidFontNum;
        return;
    }
    if (font != DEFAULT_FONT && font != SMALL_FONT) {
        graph.result = grFontNotFound;
        return;
    }
    graph.textFont = font;
    graph.textDir = direction == VERT_DIR ? VERT_DIR : HORIZ_DIR;
    charsize = std::clamp(charsize, 0, 10);
    if (charsize == 0) charsize = font == DEFAULT_FONT ? 1 : 4;  // the font's own size
    graph.textSize = charsize;
}

static int Scaled(int v) {
    const Ratio r = strokeScale[graph.textSize];
    return (2 * v * r.num + r.den) / (2 * r.den);  // rounded half up
}

static int CharAdvance(unsigned char c) {
    if (graph.textFont == DEFAULT_FONT) return 8 * graph.textSize;
    if (c < smallFontFirst || c > smallFontLast) return Scaled(smallFontAdvance);
    return Scaled(smallGlyphs[c - smallFontFirst].advance);
}

int textwidth(std::string_view text) {
    long long w = 0;
    for (unsigned char c : text) w += CharAdvance(c);
    return int(std::min<long long>(w, INT32_MAX));
}

int textheight(std::string_view) {
    if (graph.textFont == DEFAULT_FONT) return 8 * graph.textSize;
    return Scaled(smallFontHeight);
}

// Cell offsets (along the text, down the cell) to screen coordinates.
struct Pen {
    long long x, y;
    bool vertical;
    long long X(long long along, long long down) const { return vertical ? x + down : x + along; }
    long long Y(long long along, long long down) const { return vertical ? y - along : y + down; }
};

// Eight pixels of a row take the colour where the mask byte has a bit (the
// top bit leftmost) and keep the rest.
static void BlendEight(uint8_t* at, uint8_t bits, uint64_t colorWord) {
    if (!bits) return;
    const uint64_t keep = ~(GraphSpread(bits) * 0xFF);
    uint64_t old;
    std::memcpy(&old, at, 8);
    old = (old & keep) | (colorWord & ~keep);
    std::memcpy(at, &old, 8);
}

// True when the w x h box at absolute (x, y) lies inside the clip rectangle
// (w a multiple of 8, so its rows are read and written 8 pixels at a time).
static bool InsideClip(long long x, long long y, long long w, long long h) {
    return x >= graph.clipX0 && y >= graph.clipY0 && x + w - 1 <= graph.clipX1 && y + h - 1 <= graph.clipY1;
}

static void DrawBitmapChar(const Pen& pen, long long at, unsigned char c, int color) {
    const int s = graph.textSize;
    if (s == 1 && !pen.vertical && InsideClip(pen.x + at, pen.y, 8, 8)) {
        const uint64_t colorWord = 0x0101010101010101ull * uint8_t(color);
        uint8_t* row = &screen.pixels[pen.y * screen.width + pen.x + at];
        for (int r = 0; r < 8; r++, row += screen.width) BlendEight(row, font8x8[c][r], colorWord);
        return;
    }
    for (int row = 0; row < 8; row++) {
        const uint8_t bits = font8x8[c][row];
        if (!bits) continue;
        for (int col = 0; col < 8; col++) {
            if (!(bits & (0x80 >> col))) continue;
            for (int dy = 0; dy < s; dy++)
                for (int dx = 0; dx < s; dx++) {
                    const long long along = at + col * s + dx, down = row * s + dy;
                    GraphPlot(pen.X(along, down), pen.Y(along, down), color);
                }
        }
    }
}

// A stroked character's pixels depend only on the character, the size and
// the direction, so each is walked once into a mask of rows and then
// blended in. Cell offsets are at most 7 x 4 along and 15 x 4 down, so a
// mask of 64 x 64 holds any of them; reading upwards, the pen sits on the
// mask's bottom row.
struct StrokeMask {
    int8_t dy = 0;           // the mask's top row from the pen (its left column is the pen's)
    uint8_t height = 0;      // rows
    uint8_t bytes = 0;       // bytes a row (columns / 8, rounded up)
    uint64_t rows[64] = {};  // bit 63 is the mask's leftmost column
};
constexpr int kMaskSide = 64;

static const StrokeMask* StrokeMaskOf(unsigned char c) {
    static StrokeMask* masks[11][2][smallFontLast - smallFontFirst + 1];
    StrokeMask*& slot = masks[graph.textSize][graph.textDir == VERT_DIR][c - smallFontFirst];
    if (slot) return slot;
    const SmallGlyph& g = smallGlyphs[c - smallFontFirst];
    uint64_t grid[kMaskSide] = {};
    const Pen pen{0, graph.textDir == VERT_DIR ? kMaskSide - 1 : 0, graph.textDir == VERT_DIR};
    const auto plot = [&grid](long long x, long long y) {
        if (x >= 0 && x < kMaskSide && y >= 0 && y < kMaskSide) grid[y] |= 1ull << (63 - x);
    };
    long long px = 0, py = 0;
    for (int i = 0; i < g.count; i++) {
        const uint8_t p = smallStrokes[g.first + i];
        const long long along = Scaled(p & 7), down = Scaled((p >> 3) & 15);
        const long long x = pen.X(along, down), y = pen.Y(along, down);
        if (!(p & 0x80)) GraphWalkLine(px, py, x, y, 0, 0, kMaskSide - 1, kMaskSide - 1, plot);
        else if (i + 1 == g.count || (smallStrokes[g.first + i + 1] & 0x80)) plot(x, y);  // a dot
        px = x;
        py = y;
    }
    int top = kMaskSide, bottom = -1;
    uint64_t columns = 0;
    for (int y = 0; y < kMaskSide; y++)
        if (grid[y]) {
            top = std::min(top, y);
            bottom = y;
            columns |= grid[y];
        }
    slot = new StrokeMask;
    if (bottom >= 0) {
        const int right = 63 - std::countr_zero(columns);
        slot->dy = int8_t(top - pen.y);
        slot->height = uint8_t(bottom - top + 1);
        slot->bytes = uint8_t(right / 8 + 1);
        for (int y = top; y <= bottom; y++) slot->rows[y - top] = grid[y];
    }
    return slot;
}

static void DrawStrokeChar(const Pen& pen, long long at, unsigned char c, int color) {
    if (c < smallFontFirst || c > smallFontLast) return;
    const SmallGlyph& g = smallGlyphs[c - smallFontFirst];
    // A glyph starts with a stroke's first point; the mask holds no other.
    if (g.count > 0 && (smallStrokes[g.first] & 0x80)) {
        const StrokeMask* m = StrokeMaskOf(c);
        const long long x = pen.vertical ? pen.x : pen.x + at, y = (pen.vertical ? pen.y - at : pen.y) + m->dy;
        if (InsideClip(x, y, 8 * m->bytes, m->height)) {
            const uint64_t colorWord = 0x0101010101010101ull * uint8_t(color);
            uint8_t* row = &screen.pixels[y * screen.width + x];
            for (int r = 0; r < m->height; r++, row += screen.width)
                for (int b = 0; b < m->bytes; b++) BlendEight(row + 8 * b, uint8_t(m->rows[r] >> (56 - 8 * b)), colorWord);
            return;
        }
    }
    long long px = 0, py = 0;
    for (int i = 0; i < g.count; i++) {
        const uint8_t p = smallStrokes[g.first + i];
        const long long along = at + Scaled(p & 7), down = Scaled((p >> 3) & 15);
        const long long x = pen.X(along, down), y = pen.Y(along, down);
        if (!(p & 0x80)) GraphLineAbs(px, py, x, y, color);
        else if (i + 1 == g.count || (smallStrokes[g.first + i + 1] & 0x80)) GraphPlot(x, y, color);  // a dot
        px = x;
        py = y;
    }
}

static void DrawText(long long x, long long y, std::string_view text) {
    if (!graph.open) return;
    screen.drawCount++;
    const Pen pen{x + graph.vpLeft, y + graph.vpTop, graph.textDir == VERT_DIR};
    long long at = 0;
    for (unsigned char c : text) {
        if (graph.textFont == DEFAULT_FONT) DrawBitmapChar(pen, at, c, graph.color);
        else DrawStrokeChar(pen, at, c, graph.color);
        at += CharAdvance(c);
        if (at > 1 << 20) break;  // far beyond any screen
    }
}

void outtextxy(int x, int y, std::string_view text) { DrawText(x, y, text); }

// outtext moves the current position by the drawn width: right, or up when
// the text reads upwards.
void outtext(std::string_view text) {
    DrawText(graph.cpX, graph.cpY, text);
    const long long w = textwidth(text);
    if (graph.textDir == VERT_DIR)
        graph.cpY = int(std::clamp<long long>(graph.cpY - w, INT32_MIN, INT32_MAX));
    else
        graph.cpX = int(std::clamp<long long>(graph.cpX + w, INT32_MIN, INT32_MAX));
}
