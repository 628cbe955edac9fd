// Pixel probes of the kit's primitives drawn in-process on the screen of the
// graphics library: boxes, bevels, corner pieces, the XOR highlight and the
// window frame.
#include <gtest/gtest.h>

#include <vector>

#include "kit/kit.h"
#include "platform/graph.h"

namespace {

// Light 15, dark 8 (not 0, so dark edges show on a cleared screen), panels
// in colour 1 with the interleaving pattern.
class KitDraw : public ::testing::Test {
protected:
    void SetUp() override {
        StartGraphics();
        putpixel(0, 0, 5);
        if (getpixel(0, 0) != 5) GTEST_SKIP() << "the graphics library draws nothing yet";
        kit->foregroundColor = 15;
        kit->backgroundColor = 8;
        kit->deskPattern = INTERLEAVE_FILL;
        kit->deskColor = 1;
        kit->blotColor = 4;
        kit->iconColor = 9;
        ResetViewport();
        cleardevice();
    }
    static std::vector<unsigned> Screen() {
        std::vector<unsigned> pixels;
        for (int y = 0; y <= getmaxy(); ++y)
            for (int x = 0; x <= getmaxx(); ++x) pixels.push_back(getpixel(x, y));
        return pixels;
    }
    static int Painted() {
        int n = 0;
        for (unsigned p : Screen()) n += p != 0;
        return n;
    }
};

struct Segment { int x0, y0, x1, y1; unsigned colour; };  // inclusive, axis-aligned

void ExpectSegments(const std::vector<Segment>& segments) {
    for (const Segment& s : segments)
        for (int y = s.y0; y <= s.y1; ++y)
            for (int x = s.x0; x <= s.x1; ++x)
                EXPECT_EQ(getpixel(x, y), s.colour) << "at (" << x << ", " << y << ")";
}

TEST_F(KitDraw, FillBoxCoversWidthPlusOneByHeightPlusOnePixels) {
    FillBox(10, 10, 0, 0, 5, SOLID_FILL, 5);
    EXPECT_EQ(Painted(), 1);
    EXPECT_EQ(getpixel(10, 10), 5u);
    cleardevice();
    FillBox(10, 10, 30, 30, 5, SOLID_FILL, 5);
    EXPECT_EQ(Painted(), 31 * 31);
    ExpectSegments({{10, 10, 40, 40, 5}});
}

TEST_F(KitDraw, InvertBoxXorsWithMaxColorAndTwiceRestores) {
    CornerTopLeft(100, 100, 1);
    FillBox(110, 110, 3, 3, 9, SOLID_FILL, 9);
    const std::vector<unsigned> before = Screen();
    InvertBox(100, 100, 30, 30);
    EXPECT_EQ(getpixel(111, 111), 6u);  // 9 xor 15
    EXPECT_EQ(getpixel(130, 130), 15u);  // 0 xor 15: the last column and row
    EXPECT_EQ(getpixel(131, 131), 0u);
    InvertBox(100, 100, 30, 30);
    EXPECT_EQ(Screen(), before);
}

TEST_F(KitDraw, BevelPanelHasTwoPixelLightAndDarkEdges) {
    BevelPanel(7, 7, 17, 17, 1);
    ExpectSegments({
        {7, 7, 7, 23, 15}, {7, 7, 23, 7, 15},     // outer light
        {8, 8, 8, 22, 15}, {8, 8, 22, 8, 15},     // inner light
        {24, 7, 24, 24, 8}, {7, 24, 24, 24, 8},   // outer dark
        {23, 8, 23, 23, 8}, {8, 23, 23, 23, 8},   // inner dark, one pixel in
    });
    EXPECT_EQ(getx(), 7);  // the menu bar carries on from (x, y + h)
    EXPECT_EQ(gety(), 24);
}

TEST_F(KitDraw, BottomCornersAreTheTopOnesTurnedHalfRound) {
    // Anchors whose x sums are 1 mod 4 and y sums even, so the screen-aligned
    // fill pattern turns into itself as well.
    struct Pair { int topX, topY, bottomX, bottomY; void (*top)(int16_t, int16_t, int16_t);
                  void (*bottom)(int16_t, int16_t, int16_t); int dx; };
    const Pair pairs[] = {
        {100, 100, 201, 300, CornerTopLeft, CornerBottomRight, +1},  // pixel (top + a, ...)
        {400, 100, 301, 300, CornerTopRight, CornerBottomLeft, -1},  // pixel (top - a, ...)
    };
    auto exchanged = [](unsigned c) { return c == 15 ? 8u : c == 8 ? 15u : c; };
    for (int pattern : {SOLID_FILL, INTERLEAVE_FILL}) {
        kit->deskPattern = int16_t(pattern);
        cleardevice();
        for (const Pair& p : pairs) {
            p.top(int16_t(p.topX), int16_t(p.topY), 1);
            p.bottom(int16_t(p.bottomX), int16_t(p.bottomY), 1);
        }
        for (const Pair& p : pairs)
            for (int a = 0; a <= 24; ++a)
                for (int b = 0; b <= 24; ++b)
                    EXPECT_EQ(getpixel(p.bottomX - p.dx * a, p.bottomY - b),
                              exchanged(getpixel(p.topX + p.dx * a, p.topY + b)))
                        << "pattern " << pattern << " anchor " << p.topX << " a " << a << " b " << b;
    }
}

TEST_F(KitDraw, WindowFrameEndsInTheDarkEdgeOfTheLastColumnAndRow) {
    DrawWindowFrame(0, 0, int16_t(getmaxx()), int16_t(getmaxy()));
    const int right = getmaxx(), bottom = getmaxy();
    // The corner pieces' tips take the colour of the stroke drawn last there:
    // the bottom-right corner's light strokes end on (right, bottom - 24) and
    // (right - 24, bottom), the top-left corner's dark ones on (24, 0) and (0, 24).
    ExpectSegments({{right, 25, right, bottom - 25, 8}, {right, bottom - 23, right, bottom, 8},
                    {0, bottom, right - 25, bottom, 8}, {right - 23, bottom, right, bottom, 8}});
    ExpectSegments({{right, bottom - 24, right, bottom - 24, 15}, {right - 24, bottom, right - 24, bottom, 15}});
    ExpectSegments({{0, 0, 23, 0, 15}, {0, 0, 0, 23, 15}});  // the top-left corner's light edge
    ExpectSegments({{24, 0, 24, 0, 8}, {0, 24, 0, 24, 8}});
}

}  // namespace
