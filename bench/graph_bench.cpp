// Hot paths of the graphics library on the 640x480 16-colour screen: a whole
// desktop-like picture (hundreds of 5-point fillpoly boxes and lines, 49
// icons put by XOR, 49 labels), and the single operations the kit leans on.
#include <benchmark/benchmark.h>

#include <vector>

#include "graphics/graph.h"
#include "dos/screen.h"

namespace {

// Each benchmark calls this first, so any one can run alone under a filter; the static flag keeps
// initgraph to one call per process. Later benchmarks draw over what earlier ones left.
void Start() {
    static bool started = false;
    if (started) return;
    int driver = VGA, mode = VGAHI;
    initgraph(&driver, &mode, "");
    started = true;
}

// w and h are distances to the far corner, not pixel counts: Box(0, 0, 639, 479) spans the whole
// 640x480 screen. The fifth point repeats the first to close the outline. The colour and fill
// style stay set afterwards.
void Box(int x, int y, int w, int h, int border, int style, int fill) {
    setcolor(border);
    setfillstyle(style, fill);
    const int p[] = {x, y, x + w, y, x + w, y + h, x, y + h, x, y};
    fillpoly(5, p);
}

// Each lineto continues from the current position, so the order matters: white goes up the left
// edge, along the top and back one pixel further in; black starts where white ended and treats the
// bottom and right edges likewise.
void Bevel(int x, int y, int w, int h, int colour) {
    Box(x, y, w, h, colour, INTERLEAVE_FILL, colour);
    moveto(x, y + h - 1);
    setcolor(15);
    lineto(x, y);
    lineto(x + w - 1, y);
    lineto(x + w - 2, y + 1);
    lineto(x + 1, y + 1);
    lineto(x + 1, y + h - 1);
    setcolor(0);
    lineto(x + w - 1, y + h - 1);
    lineto(x + w - 1, y + 1);
    lineto(x + w, y);
    lineto(x + w, y + h);
    lineto(x, y + h);
}

// The layout is the one putimage reads: two 16-bit words with width and height less one (26 for
// 27), then for each row four planes of 4 bytes, as 27 pixels need 4 bytes. Offset 12 is the row's
// fourth plane; 0x81 sets x = 0 and x = 7.
std::vector<uint8_t> Icon() {
    std::vector<uint8_t> img(4 + 27 * 16, 0);
    img[0] = img[2] = 26;
    for (int y = 1; y < 26; y++) img[4 + y * 16 + 12] = 0x81;  // plane 0: two columns
    return img;
}

// Frame, boxes, desk, menu bar, status boxes, drive bar and 49 icons with
// their labels: the shape of the desktop picture, about 330 fillpolys.
void DrawDesktopLike(const std::vector<uint8_t>& icon) {
    Box(7, 0, 639, 479, 4, INTERLEAVE_FILL, 4);
    for (int i = 0; i < 4; i++) Bevel(i % 2 ? 615 : 0, i < 2 ? 0 : 455, 24, 24, 1);
    Bevel(25, 0, 589, 6, 1);
    Bevel(0, 25, 6, 429, 1);
    Bevel(633, 25, 6, 429, 1);
    Bevel(25, 473, 589, 6, 1);
    for (int i = 0; i < 8; i++) Bevel(7 + 18 * (i % 3), 7, 17, 17, 1);
    Box(7, 25, 607, 429, 4, INTERLEAVE_FILL, 4);
    Bevel(43, 7, 553, 17, 1);
    Box(45, 9, 549, 13, 1, SOLID_FILL, 1);
    settextstyle(SMALL_FONT, HORIZ_DIR, 4);
    setcolor(9);
    outtextxy(50, 9, "C:\\SOME\\DIRECTORY");
    for (int i = 0; i < 5; i++) {
        Bevel(25 + 42 * i, 25, 41, 13, 1);
        Box(27 + 42 * i, 27, 37, 9, 1, SOLID_FILL, 1);
        setcolor(9);
        moveto(29 + 42 * i, 26);
        outtext(" FILE ");
    }
    for (int i = 0; i < 3; i++) {
        Bevel(25 + 196 * i, 455, 195, 17, 1);
        Box(27 + 196 * i, 457, 191, 13, 1, SOLID_FILL, 1);
    }
    for (int i = 0; i < 8; i++) {
        Bevel(248 + 40 * i, 25, 39, 15, 9);
        Box(250 + 40 * i, 27, 35, 11, 9, SOLID_FILL, 9);
    }
    Bevel(615, 43, 17, 393, 1);
    Box(617, 45, 13, 13, 9, INTERLEAVE_FILL, 9);
    for (int r = 0; r < 7; r++)
        for (int c = 0; c < 7; c++) {
            const int x = 29 + 82 * c, y = 54 + 58 * r;
            Bevel(x, y, 30, 30, 9);
            Box(x + 2, y + 2, 26, 26, 9, SOLID_FILL, 9);
            // The solid box just drawn resets these pixels to 9, so XOR gives the same picture on
            // each pass (9 ^ 1 = 8) instead of toggling it.
            putimage(x + 2, y + 2, icon.data(), XOR_PUT);
            Box(x - 17, y + 32, 65, 10, 0, SOLID_FILL, 0);
            setcolor(15);
            outtextxy(x - 15, y + 32, "COMMAND.COM");
        }
}

void BM_DesktopPicture(benchmark::State& state) {
    Start();
    const auto icon = Icon();
    for (auto _ : state) {
        DrawDesktopLike(icon);
        benchmark::DoNotOptimize(screen.pixels[0]);
    }
}
BENCHMARK(BM_DesktopPicture)->Unit(benchmark::kMicrosecond);

void BM_PutPixelGetPixel(benchmark::State& state) {
    Start();
    int i = 0;
    for (auto _ : state) {
        // The step of 7 shares no factor with the 307,200 pixels, so that many passes touch each
        // pixel once: i = 637 is (637, 0), the next, 644, is (4, 1).
        const int x = i % 640, y = (i / 640) % 480;
        putpixel(x, y, int(getpixel(x, y) ^ 15));
        i += 7;
    }
}
BENCHMARK(BM_PutPixelGetPixel);

// InvertBox of an icon button: two library calls per pixel.
void BM_XorInvertBox31(benchmark::State& state) {
    Start();
    // Both loop ends are inclusive: 31 x 31 = 961 pixels, the area of the first icon button in
    // DrawDesktopLike.
    for (auto _ : state)
        for (int y = 54; y <= 84; y++)
            for (int x = 29; x <= 59; x++) putpixel(x, y, int(getpixel(x, y) ^ 15));
}
BENCHMARK(BM_XorInvertBox31)->Unit(benchmark::kMicrosecond);

void BM_FullScreenPatternFill(benchmark::State& state) {
    Start();
    for (auto _ : state) Box(0, 0, 639, 479, 1, INTERLEAVE_FILL, 4);
}
BENCHMARK(BM_FullScreenPatternFill)->Unit(benchmark::kMicrosecond);

void BM_OutTextXY40(benchmark::State& state) {
    Start();
    settextstyle(SMALL_FONT, HORIZ_DIR, 4);
    setcolor(15);
    for (auto _ : state) outtextxy(10, 200, "THE QUICK BROWN FOX: C:\\DOS\\COMMAND.COM 1");
}
BENCHMARK(BM_OutTextXY40)->Unit(benchmark::kMicrosecond);

void BM_GetPutImage221x143(benchmark::State& state) {
    Start();
    std::vector<uint8_t> buf(imagesize(170, 18, 390, 160));
    // Putting the same pixels back leaves the screen unchanged, so each pass does equal work.
    for (auto _ : state) {
        getimage(170, 18, 390, 160, buf.data());
        putimage(170, 18, buf.data(), COPY_PUT);
    }
}
BENCHMARK(BM_GetPutImage221x143)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
