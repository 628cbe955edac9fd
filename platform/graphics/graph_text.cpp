// Text: font 0, the 8x8 PC character set scaled by whole numbers, and font
// 2, the small stroked font, whose size-4 grid the sizes 1 to 10 scale by
// 3/5 ... 4. Text is placed by its top left corner and clipped at the
// viewport; in the vertical direction it reads upwards from that point.
#include <algorithm>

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

static void DrawBitmapChar(const Pen& pen, long long at, unsigned char c, int color) {
    const int s = graph.textSize;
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

static void DrawStrokeChar(const Pen& pen, long long at, unsigned char c, int color) {
    if (c < smallFontFirst || c > smallFontLast) return;
    const SmallGlyph& g = smallGlyphs[c - smallFontFirst];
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
