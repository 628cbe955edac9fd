// Drawing primitives the whole look is built from: filled boxes, the XOR
// highlight, bevelled panels, the four corner pieces and the window frame.
// Coordinates are relative to the current viewport.
#include "kit/kit.h"
#include "graphics/graph.h"

void FillBox(int16_t x, int16_t y, int16_t w, int16_t h, int16_t border, int16_t style, int16_t fill) {
    setcolor(border);
    setfillstyle(style, fill);
    const int points[] = {x, y, x + w, y, x + w, y + h, x, y + h, x, y};
    fillpoly(5, points);
}

void InvertBox(int16_t x, int16_t y, int16_t w, int16_t h) {
    // Bounds are unsigned 16-bit values: a rectangle that starts left of or
    // above the viewport wraps to a huge start and inverts nothing. The
    // counters are wider so a bound of 65535 still ends the loop.
    const uint32_t left = uint16_t(x), right = uint16_t(x + w);
    const uint32_t top = uint16_t(y), bottom = uint16_t(y + h);
    for (uint32_t r = top; r <= bottom; ++r)
        for (uint32_t c = left; c <= right; ++c)
            putpixel(int(c), int(r), int(getpixel(int(c), int(r)) ^ uint16_t(kit->maxColor)));
}

// The two-pixel light and dark edges of a panel: together they cover every
// pixel of its outer two rings, [x, x + w] by [y, y + h] less the inside
// [x + 2, x + w - 2] by [y + 2, y + h - 2].
static void BevelEdges(int16_t x, int16_t y, int16_t w, int16_t h) {
    moveto(x, y + h - 1);
    setcolor(kit->foregroundColor);
    lineto(x, y);
    lineto(x + w - 1, y);
    lineto(x + w - 2, y + 1);
    lineto(x + 1, y + 1);
    lineto(x + 1, y + h - 1);
    setcolor(kit->backgroundColor);
    lineto(x + w - 1, y + h - 1);
    lineto(x + w - 1, y + 1);
    lineto(x + w, y);
    lineto(x + w, y + h);
    lineto(x, y + h);  // the menu bar goes on from here
}

void BevelPanel(int16_t x, int16_t y, int16_t w, int16_t h, int16_t colour) {
    FillBox(x, y, w, h, colour, kit->deskPattern, colour);
    BevelEdges(x, y, w, h);
}

// The edges cover the outer rings and the solid face the inside, so the
// desk pattern BevelPanel lays first would never show: it is not drawn.
void SolidBevelPanel(int16_t x, int16_t y, int16_t w, int16_t h, int16_t colour) {
    BevelEdges(x, y, w, h);
    FillBox(int16_t(x + 2), int16_t(y + 2), int16_t(w - 4), int16_t(h - 4), colour, SOLID_FILL, colour);
}

// Each corner piece is an L of frame on a 25x25 square.
static void CornerSquare(int x, int y, int16_t colour) {
    FillBox(int16_t(x), int16_t(y), 24, 24, colour, kit->deskPattern, colour);
}
static void Light() { setcolor(kit->foregroundColor); }
static void Dark() { setcolor(kit->backgroundColor); }

void CornerTopLeft(int16_t x, int16_t y, int16_t colour) {
    CornerSquare(x, y, colour);
    Light();
    moveto(x, y + 24);
    lineto(x, y);
    lineto(x + 24, y);
    lineto(x + 24, y + 1);
    lineto(x + 1, y + 1);
    lineto(x + 1, y + 23);
    Dark();
    lineto(x + 5, y + 23);
    lineto(x + 5, y + 5);
    lineto(x + 23, y + 5);
    lineto(x + 23, y + 1);
    lineto(x + 24, y);
    lineto(x + 24, y + 6);
    lineto(x + 6, y + 6);
    lineto(x + 6, y + 24);
    lineto(x, y + 24);
}

void CornerTopRight(int16_t x, int16_t y, int16_t colour) {
    CornerSquare(x - 24, y, colour);
    Light();
    moveto(x, y);
    lineto(x - 24, y);
    lineto(x - 24, y + 6);
    lineto(x - 23, y + 5);
    lineto(x - 23, y + 1);
    lineto(x, y + 1);
    Dark();
    lineto(x, y + 24);
    lineto(x - 6, y + 24);
    lineto(x - 5, y + 23);
    lineto(x - 1, y + 23);
    lineto(x - 1, y + 2);
    Light();
    moveto(x - 6, y + 24);
    lineto(x - 6, y + 6);
    lineto(x - 5, y + 5);
    lineto(x - 5, y + 23);
    Dark();
    moveto(x - 23, y + 6);
    lineto(x - 6, y + 6);
    lineto(x - 5, y + 5);
    lineto(x - 22, y + 5);
}

// The bottom pieces are the top ones turned by 180 degrees about their
// anchor, with light and dark exchanged.
void CornerBottomLeft(int16_t x, int16_t y, int16_t colour) {
    CornerSquare(x, y - 24, colour);
    Dark();
    moveto(x, y);
    lineto(x + 24, y);
    lineto(x + 24, y - 6);
    lineto(x + 23, y - 5);
    lineto(x + 23, y - 1);
    lineto(x, y - 1);
    Light();
    lineto(x, y - 24);
    lineto(x + 6, y - 24);
    lineto(x + 5, y - 23);
    lineto(x + 1, y - 23);
    lineto(x + 1, y - 2);
    Dark();
    moveto(x + 6, y - 24);
    lineto(x + 6, y - 6);
    lineto(x + 5, y - 5);
    lineto(x + 5, y - 23);
    Light();
    moveto(x + 23, y - 6);
    lineto(x + 6, y - 6);
    lineto(x + 5, y - 5);
    lineto(x + 22, y - 5);
}

void CornerBottomRight(int16_t x, int16_t y, int16_t colour) {
    CornerSquare(x - 24, y - 24, colour);
    Dark();
    moveto(x, y - 24);
    lineto(x, y);
    lineto(x - 24, y);
    lineto(x - 24, y - 1);
    lineto(x - 1, y - 1);
    lineto(x - 1, y - 23);
    Light();
    lineto(x - 5, y - 23);
    lineto(x - 5, y - 5);
    lineto(x - 23, y - 5);
    lineto(x - 23, y - 1);
    lineto(x - 24, y);
    lineto(x - 24, y - 6);
    lineto(x - 6, y - 6);
    lineto(x - 6, y - 24);
    lineto(x, y - 24);
}

void DrawWindowFrame(int16_t x, int16_t y, int16_t w, int16_t h) {
    // The backdrop runs past the right edge; the screen clips it.
    FillBox(x + 7, y, w, h, kit->blotColor, kit->deskPattern, kit->blotColor);
    DrawFrameEdges(x, y, w, h);
}

void DrawFrameEdges(int16_t x, int16_t y, int16_t w, int16_t h) {
    CornerTopLeft(x, y, kit->deskColor);
    BevelPanel(x + 25, y, w - 50, 6, kit->deskColor);
    CornerTopRight(x + w, y, kit->deskColor);
    BevelPanel(x, y + 25, 6, h - 50, kit->deskColor);
    BevelPanel(x + w - 6, y + 25, 6, h - 50, kit->deskColor);
    CornerBottomLeft(x, y + h, kit->deskColor);
    BevelPanel(x + 25, y + h - 6, w - 50, 6, kit->deskColor);
    CornerBottomRight(x + w, y + h, kit->deskColor);
}
