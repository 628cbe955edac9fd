// State shared by the graphics library's files (graph.cpp, graph_image.cpp,
// graph_text.cpp): the mode, the viewport and its clip rectangle, colours,
// the current position and the text style. Internal to platform/graphics/.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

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

// The pixels of a line, handed to plot(x, y): the line steps along its
// longer axis from the end with the smaller coordinate, so a line and its
// reverse cover the same pixels, and the pixels depend only on the ends'
// difference, so a line moved is the same line. Only the steps whose major
// coordinate lies in [clip0, clip1] of that axis are walked (plot still
// clips the other axis), so huge coordinates cost nothing; 128-bit
// arithmetic finds the first visible step exactly.
template <class Plot>
inline void GraphWalkLine(long long x1, long long y1, long long x2, long long y2, long long clipX0,
                          long long clipY0, long long clipX1, long long clipY1, Plot plot) {
    const long long adx = x2 > x1 ? x2 - x1 : x1 - x2;
    const long long ady = y2 > y1 ? y2 - y1 : y1 - y2;
    const bool xMajor = adx >= ady;
    if (xMajor ? x1 > x2 : y1 > y2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    // Walk the major axis u from u1 to u2; the minor axis v moves by sign.
    const long long u1 = xMajor ? x1 : y1, u2 = xMajor ? x2 : y2;
    const long long v1 = xMajor ? y1 : x1, v2 = xMajor ? y2 : x2;
    const long long major = xMajor ? adx : ady, minor = xMajor ? ady : adx;
    const long long sign = v2 >= v1 ? 1 : -1;
    const long long lo = xMajor ? clipX0 : clipY0;
    const long long hi = xMajor ? clipX1 : clipY1;
    const long long start = std::max(u1, lo), end = std::min(u2, hi);
    if (start > end) return;
    if (major == 0) return plot(x1, y1);  // a single point
    // Minor offset at step i is floor((2*i*minor + major) / (2*major)).
    const long long den = 2 * major;
    long long q, r;
    if (start == u1) {  // the whole line is walked: no division needed
        q = 0, r = major;
    } else if (start - u1 < (1ll << 30) && minor < (1ll << 30)) {  // the usual case, in 64 bits
        const long long num = 2 * (start - u1) * minor + major;
        q = num / den, r = num % den;
    } else {
        const __int128 num = __int128(2) * (start - u1) * minor + major;
        q = (long long)(num / den), r = (long long)(num % den);
    }
    for (long long u = start; u <= end; u++) {
        const long long v = v1 + sign * q;
        if (xMajor) plot(u, v);
        else plot(v, u);
        r += 2 * minor;
        if (r >= den) {
            r -= den;
            q++;
        }
    }
}
// A horizontal run x0..x1 (absolute, inclusive) of row y in one colour, clipped.
void GraphSpan(long long x0, long long x1, long long y, int color);
