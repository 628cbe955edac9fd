// The graphics library: registration, detection and modes, the viewport,
// colours, pixels, lines and filled polygons, drawn into the screen buffer.
// Images are in graph_image.cpp, text in graph_text.cpp.
#include "graphics/graph.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <vector>

#include "graph_internal.h"

GraphState graph;

// The blocks the programs register. Only their addresses matter: a block
// is ours when it is one of these, so a foreign pointer is never read.
const unsigned char EGAVGA_driver[] = "EGA/VGA driver, 16 colours";
const unsigned char IBM8514_driver[] = "IBM 8514 driver, 256 colours";
const unsigned char small_font[] = "small stroked font";

static const Adapter* adapterOverride = nullptr;
static Adapter adapterOverrideValue = Adapter::vga;

void GraphOverrideAdapter(const Adapter* adapter) {
    if (adapter) adapterOverrideValue = *adapter;
    adapterOverride = adapter ? &adapterOverrideValue : nullptr;
}

static Adapter CurrentAdapter() { return adapterOverride ? *adapterOverride : HostAdapter(); }

// ---- Modes ---------------------------------------------------------------

struct ModeInfo {
    int driver, mode, width, height, colors;
};

// Every mode of the drivers held in memory.
static const ModeInfo modes[] = {
    {CGA, CGAHI, 640, 200, 2},
    {EGA, EGALO, 640, 200, 16},         {EGA, EGAHI, 640, 350, 16},
    {EGA64, EGA64LO, 640, 200, 16},     {EGA64, EGA64HI, 640, 350, 16},
    {VGA, VGALO, 640, 200, 16},         {VGA, VGAMED, 640, 350, 16},
    {VGA, VGAHI, 640, 480, 16},
    {IBM8514, IBM8514LO, 640, 480, 256}, {IBM8514, IBM8514HI, 1024, 768, 256},
    {HERCMONO, HERCMONOHI, 720, 348, 2},
};

static const ModeInfo* FindMode(int driver, int mode) {
    for (const ModeInfo& m : modes)
        if (m.driver == driver && m.mode == mode) return &m;
    return nullptr;
}

static bool DriverCarried(int driver) {
    for (const ModeInfo& m : modes)
        if (m.driver == driver) return true;
    return false;
}

// Which drivers run on an adapter: the later adapters keep the older
// adapters' modes, as the hardware does (an 8514 sits beside a VGA).
static bool AdapterRuns(Adapter a, int driver) {
    switch (a) {
    case Adapter::vga: return driver == VGA || driver == EGA || driver == EGA64 || driver == CGA;
    case Adapter::ega: return driver == EGA || driver == EGA64 || driver == CGA;
    case Adapter::ega64: return driver == EGA64 || driver == CGA;
    case Adapter::ibm8514:
        return driver == IBM8514 || driver == VGA || driver == EGA || driver == EGA64 || driver == CGA;
    case Adapter::cga: return driver == CGA;
    case Adapter::herc: return driver == HERCMONO;
    case Adapter::none: return false;
    }
    return false;
}

// The standard VGA default palette: the 16 colours, 16 greys, then three
// brightness tiers of three saturations, each a ring of 24 hues; then black.
static void BuildPalette256(uint32_t* pal) {
    static const uint8_t greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    static const uint8_t levels[9][5] = {
        {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
        {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
        {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
    };
    auto rgb = [](int r, int g, int b) {
        auto c = [](int v) { return uint32_t((v << 2) | (v >> 4)); };
        return (c(r) << 16) | (c(g) << 8) | c(b);
    };
    int n = 16;
    for (int i = 0; i < 16; i++) pal[n++] = rgb(greys[i], greys[i], greys[i]);
    for (const auto& v : levels) {
        const int lo = v[0], hi = v[4];
        for (int i = 0; i < 4; i++) pal[n++] = rgb(v[i], lo, hi);  // blue to magenta
        for (int i = 4; i > 0; i--) pal[n++] = rgb(hi, lo, v[i]);  // magenta to red
        for (int i = 0; i < 4; i++) pal[n++] = rgb(hi, v[i], lo);  // red to yellow
        for (int i = 4; i > 0; i--) pal[n++] = rgb(v[i], hi, lo);  // yellow to green
        for (int i = 0; i < 4; i++) pal[n++] = rgb(lo, hi, v[i]);  // green to cyan
        for (int i = 4; i > 0; i--) pal[n++] = rgb(lo, v[i], hi);  // cyan to blue
    }
    while (n < 256) pal[n++] = 0;
}

static void SetPalette(int colors) {
    static const uint32_t ega[16] = {
        0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
        0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
    };
    std::memset(screen.palette, 0, sizeof screen.palette);
    if (colors == 2) {
        screen.palette[1] = 0xFFFFFF;
        return;
    }
    if (colors == 256) BuildPalette256(screen.palette);
    std::memcpy(screen.palette, ega, sizeof ega);
}

static void UpdateClip() {
    if (!graph.open) {
        graph.clipX0 = graph.clipY0 = 0;
        graph.clipX1 = graph.clipY1 = -1;
    } else if (graph.vpClip) {
        graph.clipX0 = graph.vpLeft;
        graph.clipY0 = graph.vpTop;
        graph.clipX1 = graph.vpRight;
        graph.clipY1 = graph.vpBottom;
    } else {
        graph.clipX0 = graph.clipY0 = 0;
        graph.clipX1 = screen.width - 1;
        graph.clipY1 = screen.height - 1;
    }
}

// What initgraph resets: whole-screen viewport, position (0, 0), drawing
// and fill colour the largest colour, solid fill, the 8x8 font.
static void GraphDefaults() {
    graph.vpLeft = graph.vpTop = 0;
    graph.vpRight = screen.width - 1;
    graph.vpBottom = screen.height - 1;
    graph.vpClip = 1;
    graph.cpX = graph.cpY = 0;
    graph.color = graph.maxColor;
    graph.fillStyle = SOLID_FILL;
    graph.fillColor = graph.maxColor;
    graph.textFont = DEFAULT_FONT;
    graph.textDir = HORIZ_DIR;
    graph.textSize = 1;
    UpdateClip();
}

// ---- Start-up and shutdown -----------------------------------------------

int registerbgidriver(const void* driver) {
    if (driver == EGAVGA_driver) return VGA;
    if (driver == IBM8514_driver) return IBM8514;
    graph.result = grInvalidDriver;
    return grInvalidDriver;
}

int registerbgifont(const void* font) {
    if (font == small_font) return SMALL_FONT;
    graph.result = grInvalidFont;
    return grInvalidFont;
}

void detectgraph(int* graphdriver, int* graphmode) {
    int driver = grNotDetected, mode = 0;
    switch (CurrentAdapter()) {
    case Adapter::vga: driver = VGA, mode = VGAHI; break;
    case Adapter::ega: driver = EGA, mode = EGAHI; break;
    case Adapter::ega64: driver = EGA64, mode = EGA64HI; break;
    case Adapter::ibm8514: driver = IBM8514, mode = IBM8514HI; break;
    case Adapter::cga: driver = CGA, mode = CGAHI; break;
    case Adapter::herc: driver = HERCMONO, mode = HERCMONOHI; break;
    case Adapter::none: break;
    }
    if (driver < 0) graph.result = grNotDetected;
    if (graphdriver) *graphdriver = driver;
    if (graphmode && driver >= 0) *graphmode = mode;
}

void initgraph(int* graphdriver, int* graphmode, const char*) {
    if (!graphdriver) {
        graph.result = grError;
        return;
    }
    int driver = *graphdriver;
    int mode = graphmode ? *graphmode : 0;
    int error = grOk;
    const ModeInfo* info = nullptr;
    if (driver == DETECT) {
        detectgraph(&driver, &mode);
        if (driver < 0) error = grNotDetected;
    }
    if (error == grOk) {
        // A negative driver is a failed detection handed on: no hardware.
        if (driver < 0) error = grNotDetected;
        else if (driver > PC3270) error = grInvalidDriver;
        else if (!DriverCarried(driver)) error = grFileNotFound;  // no driver file beside us
        else if (!AdapterRuns(CurrentAdapter(), driver)) error = grNotDetected;
        else if (!(info = FindMode(driver, mode))) error = grInvalidMode;
        else if (!HostOpenScreen(info->width, info->height)) error = grNotDetected;
    }
    if (error != grOk) {
        graph.result = error;
        *graphdriver = error;
        return;
    }
    graph.open = true;
    graph.driver = driver;
    graph.mode = mode;
    graph.maxColor = info->colors - 1;
    screen.width = info->width;
    screen.height = info->height;
    screen.colors = info->colors;
    SetPalette(info->colors);
    std::memset(screen.pixels, 0, size_t(screen.width) * screen.height);
    screen.drawCount++;
    GraphDefaults();
    graph.result = grOk;
    *graphdriver = driver;
    if (graphmode) *graphmode = mode;
}

int graphresult() {
    int r = graph.result;
    graph.result = grOk;
    return r;
}

const char* grapherrormsg(int errorcode) {
    switch (errorcode) {
    case grOk: return "No error";
    case grNoInitGraph: return "(BGI) graphics not installed (use initgraph)";
    case grNotDetected: return "Graphics hardware not detected";
    case grFileNotFound: return "Device driver file not found";
    case grInvalidDriver: return "Invalid device driver file";
    case grNoLoadMem: return "Not enough memory to load driver";
    case grNoScanMem: return "Out of memory in scan fill";
    case grNoFloodMem: return "Out of memory in flood fill";
    case grFontNotFound: return "Font file not found";
    case grNoFontMem: return "Not enough memory to load font";
    case grInvalidMode: return "Invalid graphics mode for selected driver";
    case grError: return "Graphics error";
    case grIOerror: return "Graphics I/O error";
    case grInvalidFont: return "Invalid font file";
    case grInvalidFontNum: return "Invalid font number";
    case grInvalidDeviceNum: return "Invalid device number";
    case grInvalidVersion: return "Invalid version number";
    }
    static char unknown[40];
    std::snprintf(unknown, sizeof unknown, "Graphics error (%d)", errorcode);
    return unknown;
}

void closegraph() {
    if (!graph.open) return;
    HostCloseScreen();
    graph.open = false;
    screen.width = screen.height = 0;
    screen.drawCount++;
    UpdateClip();
}

// ---- Screen metrics --------------------------------------------------------

int getmaxx() { return screen.width - 1; }
int getmaxy() { return screen.height - 1; }
int getmaxcolor() { return graph.maxColor; }

// ---- Viewport ----------------------------------------------------------------

void setviewport(int left, int top, int right, int bottom, int clip) {
    if (!graph.open) {
        graph.result = grNoInitGraph;
        return;
    }
    if (left < 0 || top < 0 || right >= screen.width || bottom >= screen.height || left > right ||
        top > bottom) {
        graph.result = grError;  // the viewport stays as it was
        return;
    }
    graph.vpLeft = left;
    graph.vpTop = top;
    graph.vpRight = right;
    graph.vpBottom = bottom;
    graph.vpClip = clip ? 1 : 0;
    graph.cpX = graph.cpY = 0;
    UpdateClip();
}

void getviewsettings(ViewPortType* viewport) {
    if (!viewport) return;
    *viewport = {graph.vpLeft, graph.vpTop, graph.vpRight, graph.vpBottom, graph.vpClip};
}

void cleardevice() {
    if (!graph.open) return;
    std::memset(screen.pixels, 0, size_t(screen.width) * screen.height);
    graph.cpX = graph.cpY = 0;
    screen.drawCount++;
}

void clearviewport() {
    if (!graph.open) return;
    for (int y = graph.vpTop; y <= graph.vpBottom; y++)
        std::memset(&screen.pixels[y * screen.width + graph.vpLeft], 0, graph.vpRight - graph.vpLeft + 1);
    graph.cpX = graph.cpY = 0;
    screen.drawCount++;
}

// ---- Colours and fill styles ---------------------------------------------------

// A colour number beyond the mode's colours is masked to them (colour 17
// draws as 1 in the 16-colour modes), so nothing can store an impossible
// colour number in the screen.
void setcolor(int color) { graph.color = color & graph.maxColor; }
int getcolor() { return graph.color; }

// Fill patterns, a byte per row, most significant bit leftmost.
static const uint8_t fillPatterns[12][8] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // EMPTY_FILL
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  // SOLID_FILL
    {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00},  // LINE_FILL
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // LTSLASH_FILL
    {0xE0, 0xC1, 0x83, 0x07, 0x0E, 0x1C, 0x38, 0x70},  // SLASH_FILL
    {0xF0, 0x78, 0x3C, 0x1E, 0x0F, 0x87, 0xC3, 0xE1},  // BKSLASH_FILL
    {0xA5, 0xD2, 0x69, 0xB4, 0x5A, 0x2D, 0x96, 0x4B},  // LTBKSLASH_FILL
    {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88},  // HATCH_FILL
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // XHATCH_FILL
    {0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33},  // INTERLEAVE_FILL
    {0x80, 0x00, 0x08, 0x00, 0x80, 0x00, 0x08, 0x00},  // WIDE_DOT_FILL
    {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00},  // CLOSE_DOT_FILL
};

// A style outside 0..11 is refused (graphresult reports it) and the fill
// keeps its previous style and colour.
void setfillstyle(int pattern, int color) {
    if (pattern < EMPTY_FILL || pattern > CLOSE_DOT_FILL) {
        graph.result = grError;
        return;
    }
    graph.fillStyle = pattern;
    graph.fillColor = color & graph.maxColor;
}

// ---- Spans and lines -------------------------------------------------------------

// Pixels x0..x1 of a row from a pattern of eight, the pixel of column x in
// lane x & 7 of word; stores of eight from any column take the word turned
// by the column's place, and the first and last may overlap the middle ones.
static void FillRow(uint8_t* row, long long x0, long long x1, uint64_t word) {
    if (x1 - x0 < 7) {
        for (long long x = x0; x <= x1; x++) row[x] = uint8_t(word >> (8 * (x & 7)));
        return;
    }
    const auto eightAt = [&](long long x) {
        const uint64_t turned = std::rotr(word, int(8 * (x & 7)));
        std::memcpy(row + x, &turned, 8);
    };
    eightAt(x0);
    long long x = (x0 + 8) & ~7ll;
    const uint64_t four[4] = {word, word, word, word};  // two 16-byte stores a step
    for (; x + 31 <= x1; x += 32) std::memcpy(row + x, four, 32);
    for (; x + 7 <= x1; x += 8) std::memcpy(row + x, &word, 8);
    if (x <= x1) eightAt(x1 - 7);
}

void GraphSpan(long long x0, long long x1, long long y, int color) {
    if (y < graph.clipY0 || y > graph.clipY1) return;
    if (x0 > x1) std::swap(x0, x1);
    x0 = std::max<long long>(x0, graph.clipX0);
    x1 = std::min<long long>(x1, graph.clipX1);
    if (x0 > x1) return;
    FillRow(&screen.pixels[y * screen.width], x0, x1, 0x0101010101010101ull * uint8_t(color));
}

// One row of the current fill pattern from x0 to x1 (absolute, clipped). The
// pattern is aligned to the screen, and rows are a multiple of 8 pixels
// long, so column x of any row shows bit x & 7 of the pattern's row.
static void PatternSpan(long long x0, long long x1, long long y) {
    if (y < graph.clipY0 || y > graph.clipY1) return;
    x0 = std::max<long long>(x0, graph.clipX0);
    x1 = std::min<long long>(x1, graph.clipX1);
    if (x0 > x1) return;
    const uint8_t bits = fillPatterns[graph.fillStyle][y & 7];
    FillRow(&screen.pixels[y * screen.width], x0, x1, GraphSpread(bits) * uint64_t(graph.fillColor));
}

// Rows and columns are spans and strides; every other line is walked by
// GraphWalkLine.
void GraphLineAbs(long long x1, long long y1, long long x2, long long y2, int color) {
    if (y1 == y2) return GraphSpan(x1, x2, y1, color);
    if (x1 == x2) {
        if (x1 < graph.clipX0 || x1 > graph.clipX1) return;
        const long long top = std::max(std::min(y1, y2), (long long)graph.clipY0);
        const long long bottom = std::min(std::max(y1, y2), (long long)graph.clipY1);
        if (top > bottom) return;
        const long long stride = screen.width;
        uint8_t* p = &screen.pixels[top * stride + x1];
        for (long long y = top; y <= bottom; y++, p += stride) *p = uint8_t(color);
        return;
    }
    GraphWalkLine(x1, y1, x2, y2, graph.clipX0, graph.clipY0, graph.clipX1, graph.clipY1,
                  [color](long long x, long long y) { GraphPlot(x, y, color); });
}

// ---- Pixels, lines and the current position ------------------------------------

static long long AbsX(int x) { return (long long)x + graph.vpLeft; }
static long long AbsY(int y) { return (long long)y + graph.vpTop; }

unsigned getpixel(int x, int y) {
    const long long ax = AbsX(x), ay = AbsY(y);
    if (ax < graph.clipX0 || ax > graph.clipX1 || ay < graph.clipY0 || ay > graph.clipY1) return 0;
    return screen.pixels[ay * screen.width + ax];
}

void putpixel(int x, int y, int color) {
    GraphPlot(AbsX(x), AbsY(y), color & graph.maxColor);
    screen.drawCount++;
}

void moveto(int x, int y) {
    graph.cpX = x;
    graph.cpY = y;
}

static int Saturate(long long v) {
    return int(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

void moverel(int dx, int dy) {
    graph.cpX = Saturate((long long)graph.cpX + dx);
    graph.cpY = Saturate((long long)graph.cpY + dy);
}

int getx() { return graph.cpX; }
int gety() { return graph.cpY; }

void line(int x1, int y1, int x2, int y2) {
    GraphLineAbs(AbsX(x1), AbsY(y1), AbsX(x2), AbsY(y2), graph.color);
    screen.drawCount++;
}

void lineto(int x, int y) {
    line(graph.cpX, graph.cpY, x, y);
    graph.cpX = x;
    graph.cpY = y;
}

void rectangle(int left, int top, int right, int bottom) {
    line(left, top, right, top);
    line(right, top, right, bottom);
    line(right, bottom, left, bottom);
    line(left, bottom, left, top);
}

// ---- Filled polygons ---------------------------------------------------------------

// Four corners in order around an axis-aligned rectangle (either winding).
static bool IsRectangle(const int* p) {
    const bool a = p[0] == p[2] && p[3] == p[5] && p[4] == p[6] && p[7] == p[1];
    const bool b = p[1] == p[3] && p[2] == p[4] && p[5] == p[7] && p[6] == p[0];
    return a || b;
}

static void FillRectangle(const int* p) {
    const long long x0 = AbsX(std::min(p[0], p[4])), x1 = AbsX(std::max(p[0], p[4]));
    const long long y0 = AbsY(std::min(p[1], p[5])), y1 = AbsY(std::max(p[1], p[5]));
    const long long top = std::max<long long>(y0 + 1, graph.clipY0);
    const long long bottom = std::min<long long>(y1 - 1, graph.clipY1);
    // The inside, clipped once: each row is the pattern's word for its row.
    const long long left = std::max<long long>(x0 + 1, graph.clipX0);
    const long long right = std::min<long long>(x1 - 1, graph.clipX1);
    if (left <= right && top <= bottom) {
        uint64_t words[8];
        for (int r = 0; r < 8; r++)
            words[r] = GraphSpread(fillPatterns[graph.fillStyle][r]) * uint64_t(graph.fillColor);
        uint8_t* row = &screen.pixels[top * screen.width];
        for (long long y = top; y <= bottom; y++, row += screen.width) FillRow(row, left, right, words[y & 7]);
    }
    GraphSpan(x0, x1, y0, graph.color);
    GraphSpan(x0, x1, y1, graph.color);
    GraphLineAbs(x0, y0, x0, y1, graph.color);
    GraphLineAbs(x1, y0, x1, y1, graph.color);
}

// Scanline fill by the even-odd rule: each row through pixel centres
// crosses the edges (an edge counts from its upper end, not its lower), and
// the pixels between pairs of crossings are filled. The outline drawn
// afterwards covers the boundary pixels.
static void FillGeneral(int n, const int* p) {
    static std::vector<long long> cross;
    long long ymin = AbsY(p[1]), ymax = ymin;
    for (int i = 1; i < n; i++) {
        ymin = std::min(ymin, AbsY(p[2 * i + 1]));
        ymax = std::max(ymax, AbsY(p[2 * i + 1]));
    }
    ymin = std::max<long long>(ymin, graph.clipY0);
    ymax = std::min<long long>(ymax, graph.clipY1);
    for (long long y = ymin; y <= ymax; y++) {
        cross.clear();
        for (int i = 0; i < n; i++) {
            const int j = (i + 1) % n;
            const long long xa = AbsX(p[2 * i]), ya = AbsY(p[2 * i + 1]);
            const long long xb = AbsX(p[2 * j]), yb = AbsY(p[2 * j + 1]);
            if (ya == yb) continue;
            if (y < std::min(ya, yb) || y >= std::max(ya, yb)) continue;
            // x at row y, rounded to the nearest pixel.
            const __int128 num = __int128(2) * (y - ya) * (xb - xa) + (yb - ya);
            const __int128 den = __int128(2) * (yb - ya);
            __int128 q = num / den;
            if ((num % den != 0) && ((num < 0) != (den < 0))) q--;  // floor
            cross.push_back((long long)q + xa);
        }
        std::sort(cross.begin(), cross.end());
        for (size_t k = 0; k + 1 < cross.size(); k += 2) PatternSpan(cross[k], cross[k + 1], y);
    }
}

void fillpoly(int numpoints, const int* polypoints) {
    if (!graph.open || !polypoints || numpoints < 1) return;
    screen.drawCount++;
    const int* p = polypoints;
    int n = numpoints;
    // A closing point equal to the first one adds nothing to the shape.
    if (n > 1 && p[0] == p[2 * n - 2] && p[1] == p[2 * n - 1]) n--;
    if (n == 4 && IsRectangle(p)) return FillRectangle(p);
    if (n >= 3) FillGeneral(n, p);
    if (n == 1) return GraphPlot(AbsX(p[0]), AbsY(p[1]), graph.color);
    for (int i = 0; i < n; i++) {
        const int j = (i + 1) % n;
        if (n == 2 && i == 1) break;
        GraphLineAbs(AbsX(p[2 * i]), AbsY(p[2 * i + 1]), AbsX(p[2 * j]), AbsY(p[2 * j + 1]), graph.color);
    }
}
