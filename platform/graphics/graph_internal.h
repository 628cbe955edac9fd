// State shared by the graphics library's files (graph.cpp, graph_image.cpp,
// graph_text.cpp): the mode, the viewport and its clip rectangle, colours,
// the current position and the text style. Internal to platform/graphics/.
#pragma once

#include <cstdint>

#include "dos/screen.h"
#include "host/host.h"

struct GraphState {
    bool open = false;          // between a successful initgraph and closegraph
    int driver = 0;             // driver and mode in use
    int mode = 0;
    int maxColor = 15;          // colours are masked with this (2, 16, 256 colours)
    int result = 0;             // what graphresult returns next
    int vpLeft = 0, vpTop = 0, vpRight = 0, vpBottom = 0, vpClip = 1;
    int clipX0 = 0, clipY0 = 0, clipX1 = -1, clipY1 = -1;  // absolute, inclusive
    int cpX = 0, cpY = 0;       // current position, viewport-relative
    int color = 15;
    int fillStyle = 1, fillColor = 15;
    int textFont = 0, textDir = 0, textSize = 1;
};

extern GraphState graph;

// Detection reports this adapter instead of the host's while set; the tests
// use it to bring up every adapter's modes in one process.
void GraphOverrideAdapter(const Adapter* adapter);

// Eight pixels as one 64-bit word, the leftmost in the low byte: a byte of
// bits, top bit leftmost, spread to lanes of 0 or 1 (multiply by a colour).
struct GraphSpreadTable {
    uint64_t v[256];
    constexpr GraphSpreadTable() : v() {
        for (int b = 0; b < 256; b++)
            for (int i = 0; i < 8; i++)
                if (b & (0x80 >> i)) v[b] |= 1ull << (8 * i);
    }
};
inline constexpr GraphSpreadTable graphSpreadTable;
inline uint64_t GraphSpread(uint8_t bits) { return graphSpreadTable.v[bits]; }

// Absolute pixel writes through the clip rectangle (colour already masked).
inline void GraphPlot(long long x, long long y, int color) {
    if (x < graph.clipX0 || x > graph.clipX1 || y < graph.clipY0 || y > graph.clipY1) return;
    screen.pixels[y * screen.width + x] = uint8_t(color);
}
// A line in absolute coordinates, both end points included, clipped.
void GraphLineAbs(long long x1, long long y1, long long x2, long long y2, int color);
// A horizontal run x0..x1 (absolute, inclusive) of row y in one colour, clipped.
void GraphSpan(long long x0, long long x1, long long y, int color);
