// The graphics library, driven in-process over the screen buffer: modes and
// adapters, error texts, fill patterns and rectangle coverage, viewports,
// lines, images and their formats, both fonts, and out-of-range arguments.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/font.h"
#include "graphics/graph.h"
#include "graphics/graph_internal.h"
#include "dos/screen.h"
#include "tests/harness.h"

namespace {

// The adapter override stays in force after the return, so a caller outside the fixture has to
// lift it with GraphOverrideAdapter(nullptr). The driver and mode are local copies, so what
// initgraph writes back is lost here; tests that check those values call initgraph themselves.
// Reading graphresult also resets it.
bool StartOn(Adapter a, int driver = DETECT, int mode = 0) {
    GraphOverrideAdapter(&a);
    initgraph(&driver, &mode, "");
    return graphresult() == grOk;
}

// Gives each TEST_F a started 640x480 screen with 16 colours and undoes both the mode and the
// override afterwards. Plain TESTs that start graphics in-process choose their own adapters and
// repeat this clean-up by hand.
class Graph : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no test draws on a screen that
    // failed to start. TearDown still runs in that case.
    void SetUp() override { ASSERT_TRUE(StartOn(Adapter::vga)); }
    void TearDown() override {
        closegraph();
        GraphOverrideAdapter(nullptr);
    }
};

// Takes absolute screen coordinates, whatever the viewport, and gives the colour index stored in a
// row-major array of one byte per pixel. There is no range check, so x and y must lie on the
// current screen.
uint8_t At(int x, int y) { return screen.pixels[y * screen.width + x]; }

// Pixels of the screen that differ from colour 0, with their bounding box.
struct Ink {
    // The starting box is inside out, so the first inked pixel sets all four edges. On a blank
    // screen count stays 0 and the box keeps x0 greater than x1.
    int count = 0, x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
};
// Scans the full screen and not the current viewport, so a pixel that escapes clipping widens the
// box. Anything drawn in colour 0 is not counted.
Ink InkOnScreen() {
    Ink ink;
    for (int y = 0; y < screen.height; y++)
        for (int x = 0; x < screen.width; x++)
            if (At(x, y)) {
                ink.count++;
                ink.x0 = std::min(ink.x0, x), ink.y0 = std::min(ink.y0, y);
                ink.x1 = std::max(ink.x1, x), ink.y1 = std::max(ink.y1, y);
            }
    return ink;
}

// w and h are distances between opposite corners, not pixel counts: w = 30 covers 31 columns. The
// position is relative to the viewport. The colour and fill style stay changed after the call,
// which matters to a test that draws again without setting them.
void FillBox(int x, int y, int w, int h, int border, int style, int fill) {
    setcolor(border);
    setfillstyle(style, fill);
    const int p[] = {x, y, x + w, y, x + w, y + h, x, y + h, x, y};
    fillpoly(5, p);
}

// Copies the part of the pixel store that the current mode uses. Two snapshots can only be equal
// if the modes they were taken in have the same number of pixels.
std::vector<uint8_t> Snapshot() {
    return std::vector<uint8_t>(screen.pixels, screen.pixels + screen.width * screen.height);
}

// Paints every byte of the pixel store beyond the mode's screen, so a write
// outside the screen shows.
void PoisonBeyondScreen() {
    // The pixel store has a fixed size, and a 640x480 mode uses its first 307200 bytes. The fill
    // value 0xA5 is 165, which is not a 16-colour index, so a stray pixel written in such a mode
    // cannot look like the fill.
    const size_t used = size_t(screen.width) * screen.height;
    std::memset(screen.pixels + used, 0xA5, sizeof screen.pixels - used);
}
// Works out the used part from the current mode again, so it must run in a mode of the same size
// as the one PoisonBeyondScreen ran in.
bool PoisonIntact() {
    const size_t used = size_t(screen.width) * screen.height;
    for (size_t i = used; i < sizeof screen.pixels; i++)
        if (screen.pixels[i] != 0xA5) return false;
    return true;
}

// A 16-colour image of the kit's kind: 4-byte header, plane rows, no trailer.
std::vector<uint8_t> PlanarImage(int w, int h, int (*color)(int x, int y)) {
    // Bytes in one row of one plane, rounded up to a whole byte: w = 27 gives 34 / 8 = 4. Four
    // planes of 27 rows then take 432 bytes, and the header makes it 436.
    const int bpr = (w + 7) / 8;
    std::vector<uint8_t> img(4 + 4 * bpr * h, 0);
    // The header holds width - 1 and height - 1 as 16-bit values, low byte first, so a 27x27 image
    // begins 26, 0, 26, 0.
    img[0] = uint8_t(w - 1), img[1] = uint8_t((w - 1) >> 8);
    img[2] = uint8_t(h - 1), img[3] = uint8_t((h - 1) >> 8);
    // Each image row holds its four planes one after another, the plane for colour bit 3 first,
    // and the leftmost pixel is the top bit of its byte. With w = 27, colour 1 at x = 9, y = 0 has
    // k = 0 and lands in byte 4 + 3 * 4 + 1 = 17 as bit 0x40.
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int k = 0; k < 4; k++)
                if (color(x, y) & (1 << k)) img[4 + y * 4 * bpr + (3 - k) * bpr + x / 8] |= 0x80 >> (x % 8);
    return img;
}

}  // namespace

// ---- Adapters, modes and start-up -------------------------------------------

TEST(GraphStartUp, EveryAdapterDetectsItsDriverModeSizeAndColours) {
    struct Case {
        Adapter adapter;
        int driver, mode, width, height, colors;
    } cases[] = {
        {Adapter::vga, VGA, VGAHI, 640, 480, 16},
        {Adapter::ega, EGA, EGAHI, 640, 350, 16},
        {Adapter::ega64, EGA64, EGA64HI, 640, 350, 16},
        {Adapter::ibm8514, IBM8514, IBM8514HI, 1024, 768, 256},
        {Adapter::cga, CGA, CGAHI, 640, 200, 2},
        {Adapter::herc, HERCMONO, HERCMONOHI, 720, 348, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver);
        GraphOverrideAdapter(&c.adapter);
        // Mode starts at -1 so that a detectgraph that leaves it unwritten fails the comparison
        // below.
        int driver = DETECT, mode = -1;
        detectgraph(&driver, &mode);
        EXPECT_EQ(driver, c.driver);
        EXPECT_EQ(mode, c.mode);
        // The driver goes back to DETECT so that initgraph has to detect for itself and not reuse
        // the number detectgraph just returned.
        driver = DETECT;
        initgraph(&driver, &mode, "");
        EXPECT_EQ(graphresult(), grOk);
        EXPECT_EQ(driver, c.driver);
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(getmaxx(), c.width - 1);
        EXPECT_EQ(getmaxy(), c.height - 1);
        EXPECT_EQ(getmaxcolor(), c.colors - 1);
        EXPECT_EQ(screen.width, c.width);
        EXPECT_EQ(screen.height, c.height);
        EXPECT_EQ(screen.colors, c.colors);
        closegraph();
        // A width of 0 is how the screen shows that no graphics mode is set; the tests of refused
        // starts rely on the same sign.
        EXPECT_EQ(screen.width, 0);
    }
    GraphOverrideAdapter(nullptr);
}

TEST(GraphStartUp, NoAdapterLeavesNotDetectedInTheDriver) {
    const Adapter none = Adapter::none;
    GraphOverrideAdapter(&none);
    int driver = DETECT, mode = 0;
    detectgraph(&driver, &mode);
    // The error code is stored in the driver variable as well as in graphresult, so a program that
    // checks only the driver still sees the failure.
    EXPECT_EQ(driver, grNotDetected);
    EXPECT_EQ(graphresult(), grNotDetected);
    // Detection has overwritten the driver with an error code, so it needs resetting to ask for
    // detection again. The result was read just above and is clear, so the error checked below
    // must come from initgraph.
    driver = DETECT;
    initgraph(&driver, &mode, "");
    EXPECT_EQ(driver, grNotDetected);
    EXPECT_EQ(graphresult(), grNotDetected);
    EXPECT_EQ(graphresult(), grOk);  // reading the result resets it
    EXPECT_EQ(screen.width, 0);
    GraphOverrideAdapter(nullptr);
}

TEST(GraphStartUp, AGivenDriverAndModeIsSetOrRefused) {
    // An adapter also accepts drivers of lesser ones: the VGA runs the EGA driver and the 8514
    // runs the VGA driver, but an EGA refuses the VGA driver. A mode outside the driver's range is
    // a separate error from a driver the adapter cannot run. The negative drivers -2 and -5 count
    // as a failed detection, while 99 is an invalid driver.
    struct Case {
        Adapter adapter;
        int driver, mode, result, width, height;
    } cases[] = {
        {Adapter::vga, VGA, VGAMED, grOk, 640, 350},
        {Adapter::vga, VGA, VGALO, grOk, 640, 200},
        {Adapter::vga, EGA, EGAHI, grOk, 640, 350},
        {Adapter::ibm8514, IBM8514, IBM8514LO, grOk, 640, 480},
        {Adapter::ibm8514, VGA, VGAHI, grOk, 640, 480},
        {Adapter::vga, VGA, 7, grInvalidMode, 0, 0},
        {Adapter::vga, VGA, -1, grInvalidMode, 0, 0},
        {Adapter::herc, HERCMONO, 1, grInvalidMode, 0, 0},
        {Adapter::ega, VGA, VGAHI, grNotDetected, 0, 0},
        {Adapter::herc, VGA, VGAHI, grNotDetected, 0, 0},
        {Adapter::vga, IBM8514, IBM8514HI, grNotDetected, 0, 0},
        {Adapter::vga, MCGA, 0, grFileNotFound, 0, 0},
        {Adapter::vga, 99, 0, grInvalidDriver, 0, 0},
        {Adapter::vga, grNotDetected, 0, grNotDetected, 0, 0},  // a failed detection passed on
        {Adapter::vga, -5, 0, grNotDetected, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.driver << "/" << c.mode);
        GraphOverrideAdapter(&c.adapter);
        int driver = c.driver, mode = c.mode;
        initgraph(&driver, &mode, "");
        EXPECT_EQ(graphresult(), c.result);
        // A successful start leaves the caller's driver number as it was; a refused one replaces
        // it with the same code that graphresult gave.
        EXPECT_EQ(driver, c.result == grOk ? c.driver : c.result);
        EXPECT_EQ(screen.width, c.width);
        EXPECT_EQ(screen.height, c.height);
        // Runs after refused starts too, so closing must be harmless when no mode was set.
        closegraph();
    }
    GraphOverrideAdapter(nullptr);
}

// The shell started on each adapter draws its desktop on a screen of the
// mode's size: the frame's light corner at the top left, its dark edge on
// the last column and row. With no adapter it says so and ends with 1.
TEST(GraphStartUp, TheShellStartsOnEveryAdapter) {
    struct Case {
        const char* adapter;
        int width, height;
    } cases[] = {{"vga", 640, 480}, {"ega", 640, 350}, {"ega64", 640, 350},
                 {"8514", 1024, 768}, {"cga", 640, 200}, {"herc", 720, 348}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.adapter);
        ProgramRun run;
        run.options = {"--headless", "--adapter", c.adapter};
        run.script = "screenshot s.png\n";
        const RunResult r = RunProgram(run);
        EXPECT_EQ(r.exitCode, 3) << r.err;  // still waiting when the script ends
        Image shot;
        // Reading the picture is a fatal check because the lines after it look at the picture's
        // size and pixels. The exit code above is not fatal, so a wrong code still lets the
        // picture be examined.
        ASSERT_TRUE(ReadPng(r.dir + "/s.png", shot));
        EXPECT_EQ(shot.width, c.width);
        EXPECT_EQ(shot.height, c.height);
        EXPECT_EQ(shot.At(0, 0), 0xFFFFFFu);
        EXPECT_EQ(shot.At(c.width - 1, c.height - 1), 0x000000u);
    }
    ProgramRun run;
    run.options = {"--headless", "--adapter", "none"};
    // No script is given here because the program must stop before it waits for input. The message
    // it prints ends with the text for code -2 in the table of error texts.
    const RunResult r = RunProgram(run);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("Graphic init error: Graphics hardware not detected\n"), std::string::npos) << r.out;
}

TEST(GraphStartUp, RegistrationTakesOurBlocksAndRefusesOthers) {
    EXPECT_GE(registerbgidriver(EGAVGA_driver), 0);
    EXPECT_GE(registerbgidriver(IBM8514_driver), 0);
    EXPECT_GE(registerbgifont(small_font), 0);
    EXPECT_EQ(graphresult(), grOk);
    static const unsigned char foreign[64] = {'p', 'k'};
    // Each kind of registration is also offered a genuine block of the other kind: the font goes
    // to the driver call, and below the driver goes to the font call. A check that only asked
    // whether a block is one of ours would let these through.
    const void* bad[] = {nullptr, foreign, small_font};
    for (const void* b : bad) {
        EXPECT_EQ(registerbgidriver(b), grInvalidDriver);
        // Reading the result in each pass also resets it, so an error left by one bad block cannot
        // satisfy the check for the next.
        EXPECT_EQ(graphresult(), grInvalidDriver);
    }
    const void* badFonts[] = {nullptr, foreign, EGAVGA_driver};
    for (const void* b : badFonts) {
        EXPECT_EQ(registerbgifont(b), grInvalidFont);
        EXPECT_EQ(graphresult(), grInvalidFont);
    }
}

TEST(GraphStartUp, ErrorTextsByCode) {
    // Codes without a text of their own get a general message with the number in it. -16 falls in
    // the gap between -15 and -18, and 7 is positive, so both take that path.
    struct Case {
        int code;
        const char* text;
    } cases[] = {
        {0, "No error"},
        {-1, "(BGI) graphics not installed (use initgraph)"},
        {-2, "Graphics hardware not detected"},
        {-3, "Device driver file not found"},
        {-4, "Invalid device driver file"},
        {-5, "Not enough memory to load driver"},
        {-6, "Out of memory in scan fill"},
        {-7, "Out of memory in flood fill"},
        {-8, "Font file not found"},
        {-9, "Not enough memory to load font"},
        {-10, "Invalid graphics mode for selected driver"},
        {-11, "Graphics error"},
        {-12, "Graphics I/O error"},
        {-13, "Invalid font file"},
        {-14, "Invalid font number"},
        {-15, "Invalid device number"},
        {-18, "Invalid version number"},
        {-16, "Graphics error (-16)"},
        {7, "Graphics error (7)"},
    };
    for (const Case& c : cases) EXPECT_STREQ(grapherrormsg(c.code), c.text) << c.code;
}

TEST(GraphStartUp, PalettesOfTheModes) {
    // Entries are 0xRRGGBB. Index 6 breaks the regular pattern: it is brown, 0xAA5500, with half
    // the green that the other dark colours use.
    static const uint32_t ega[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                     0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF,
                                     0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    ASSERT_TRUE(StartOn(Adapter::vga));
    for (int i = 0; i < 16; i++) EXPECT_EQ(screen.palette[i], ega[i]) << i;
    // Starts the next mode while the VGA one is still open, so initgraph has to replace the screen
    // and its palette without a closegraph in between. The first 16 of the 256 colours must match
    // the 16-colour modes.
    ASSERT_TRUE(StartOn(Adapter::ibm8514));
    for (int i = 0; i < 16; i++) EXPECT_EQ(screen.palette[i], ega[i]) << i;
    // Landmarks of the VGA default palette: greys, the first hue ring, black.
    struct Entry {
        int index;
        uint32_t rgb;
    } entries[] = {{16, 0x000000}, {31, 0xFFFFFF}, {32, 0x0000FF}, {36, 0xFF00FF}, {40, 0xFF0000},
                   {44, 0xFFFF00}, {48, 0x00FF00}, {52, 0x00FFFF}, {55, 0x0041FF}, {248, 0}, {255, 0}};
    for (const Entry& e : entries) EXPECT_EQ(screen.palette[e.index], e.rgb) << e.index;
    ASSERT_TRUE(StartOn(Adapter::cga));
    EXPECT_EQ(screen.palette[0], 0x000000u);
    EXPECT_EQ(screen.palette[1], 0xFFFFFFu);
    closegraph();
    GraphOverrideAdapter(nullptr);
}

TEST(GraphStartUp, GraphicsStartAgainAfterClosing) {
    ASSERT_TRUE(StartOn(Adapter::vga));
    // Leaves a small viewport, a changed colour and a pixel behind, so that the second start has
    // something to reset.
    setviewport(10, 10, 20, 20, 1);
    setcolor(3);
    putpixel(0, 0, 5);
    closegraph();
    putpixel(0, 0, 5);  // graphics closed: nothing is drawn, nothing breaks
    line(0, 0, 100, 100);
    outtextxy(0, 0, "closed");
    ASSERT_TRUE(StartOn(Adapter::ega));
    ViewPortType vp;
    getviewsettings(&vp);
    // The viewport has to cover the new mode's whole screen, which on the EGA ends at row 349, and
    // the drawing colour is back at 15 in place of the 3 set before closing.
    EXPECT_EQ(vp.left, 0);
    EXPECT_EQ(vp.right, 639);
    EXPECT_EQ(vp.bottom, 349);
    EXPECT_EQ(getcolor(), 15);
    EXPECT_EQ(InkOnScreen().count, 0);  // a new mode starts cleared
    closegraph();
    GraphOverrideAdapter(nullptr);
}

// ---- Fills and rectangles ------------------------------------------------------

TEST_F(Graph, FillPatternsAreAlignedToTheScreen) {
    // Boxes at odd places and inside a viewport: the pattern still follows
    // absolute screen coordinates.
    struct Box {
        // The first pair is the viewport's corner and x, y count from it. The last box therefore
        // starts at screen position 101 + 3 = 104, 37 + 5 = 42, where a pattern counted from the
        // viewport or from the box would be out of step.
        int vx, vy, x, y, w, h;
    } boxes[] = {{0, 0, 13, 21, 47, 29}, {0, 0, 0, 0, 639, 479}, {101, 37, 3, 5, 30, 30}};
    for (int style = 0; style < 12; style++)
        for (const Box& b : boxes) {
            SCOPED_TRACE(testing::Message() << "style " << style << " box at " << b.x);
            cleardevice();
            setviewport(b.vx, b.vy, 639, 479, 1);
            // 23 and 17 share no factor, so the first 391 steps reach every pixel of a 23x17 block
            // just inside the border. Without this old content, a fill that skipped the clear bits
            // of its pattern would pass, since the screen would be 0 there already.
            for (int i = 0; i < 600; i++) putpixel(b.x + 1 + i % 23, b.y + 1 + i % 17, 14);  // old content
            FillBox(b.x, b.y, b.w, b.h, 12, style, 5);
            setviewport(0, 0, 639, 479, 1);
            // Wrong pixels are counted and checked once per box, because the largest box has
            // 307200 of them and a message for each would bury the report.
            int bad = 0;
            for (int y = b.vy + b.y; y <= b.vy + b.y + b.h; y++)
                for (int x = b.vx + b.x; x <= b.vx + b.x + b.w; x++) {
                    const bool edge = x == b.vx + b.x || x == b.vx + b.x + b.w || y == b.vy + b.y ||
                                      y == b.vy + b.y + b.h;
                    // PatternBit is given absolute screen coordinates, and a clear bit must come
                    // out as colour 0, not as what was there before.
                    const int want = edge ? 12 : (PatternBit(style, x, y) ? 5 : 0);
                    bad += At(x, y) != want;
                }
            EXPECT_EQ(bad, 0);
        }
}

TEST_F(Graph, RectanglesCoverBothCornersInclusive) {
    struct Case {
        // The extents can be 0: {10, 10, 0, 0} is a single pixel, {5, 7, 1, 0} is two pixels side
        // by side and {200, 100, 0, 44} is a column of 45.
        int x, y, w, h;
    } cases[] = {{10, 10, 0, 0}, {10, 10, 30, 30}, {0, 0, 639, 479}, {5, 7, 1, 0}, {200, 100, 0, 44}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h);
        cleardevice();
        // Border and inside share colour 9, so the pixel count comes out short if there is a gap
        // between outline and fill, even for boxes too thin to have an inside.
        FillBox(c.x, c.y, c.w, c.h, 9, SOLID_FILL, 9);
        const Ink ink = InkOnScreen();
        EXPECT_EQ(ink.count, (c.w + 1) * (c.h + 1));
        EXPECT_EQ(ink.x0, c.x);
        EXPECT_EQ(ink.y0, c.y);
        EXPECT_EQ(ink.x1, c.x + c.w);
        EXPECT_EQ(ink.y1, c.y + c.h);
    }
}

TEST_F(Graph, RectanglesInAnyOrderAndGeneralPolygonsAgree) {
    // The same box as 5 closed points, 4 open points in the other winding,
    // and 6 points with one on an edge (which takes the general scanline fill).
    const std::vector<std::vector<int>> shapes = {
        {40, 30, 140, 30, 140, 90, 40, 90, 40, 30},
        {40, 30, 40, 90, 140, 90, 140, 30},
        {40, 30, 90, 30, 140, 30, 140, 90, 40, 90, 40, 30},
    };
    std::vector<uint8_t> first;
    for (const auto& s : shapes) {
        cleardevice();
        setcolor(14);
        setfillstyle(HATCH_FILL, 3);
        // The lists hold x, y pairs, so the point count is half their length. The four-point shape
        // does not repeat its first point, which leaves the closing edge to fillpoly.
        fillpoly(int(s.size() / 2), s.data());
        // The first shape becomes the reference and the later ones are compared with it over the
        // whole screen, so a stray pixel far from the box also counts as a difference.
        if (first.empty()) first = Snapshot();
        else EXPECT_EQ(Snapshot(), first) << "shape of " << s.size() / 2 << " points";
    }
}

TEST_F(Graph, GeneralPolygonsFillTheirInsideOnly) {
    // A "U": the notch between its arms stays empty.
    const int u[] = {10, 10, 30, 10, 30, 40, 50, 40, 50, 10, 70, 10, 70, 60, 10, 60, 10, 10};
    setcolor(15);
    setfillstyle(SOLID_FILL, 2);
    // An inside row such as 20 crosses the outline at x = 10, 30, 50 and 70, so the fill has to
    // pair the crossings and leave 30 to 50 empty. A fill from the leftmost to the rightmost
    // crossing would close the notch.
    fillpoly(9, u);
    EXPECT_EQ(At(20, 30), 2);  // left arm
    EXPECT_EQ(At(60, 30), 2);  // right arm
    EXPECT_EQ(At(40, 50), 2);  // base
    EXPECT_EQ(At(40, 20), 0);  // notch
    EXPECT_EQ(At(40, 40), 15);  // outline across the notch's bottom
    EXPECT_EQ(At(10, 35), 15);
    // A triangle: outline through its corners, inside filled.
    cleardevice();
    // Three open points, with the colour and fill style kept from the first shape, because
    // cleardevice does not reset them. The long side is where x + y = 260: 130,130 lies on it,
    // 110,110 is inside with a sum of 220, and 150,150 is outside with 300.
    const int t[] = {100, 100, 160, 100, 100, 160};
    fillpoly(3, t);
    EXPECT_EQ(At(100, 100), 15);
    EXPECT_EQ(At(130, 130), 15);  // on the hypotenuse
    EXPECT_EQ(At(110, 110), 2);
    EXPECT_EQ(At(150, 150), 0);
}

// ---- Viewports and lines ---------------------------------------------------------

TEST_F(Graph, ViewportShiftsAndClipsEverything) {
    // Both corners belong to the viewport, so it is 101 columns by 71 rows and its last local
    // position is 100, 70.
    setviewport(100, 50, 200, 120, 1);
    EXPECT_EQ(getx(), 0);
    EXPECT_EQ(gety(), 0);
    putpixel(0, 0, 7);
    EXPECT_EQ(At(100, 50), 7);
    EXPECT_EQ(getpixel(0, 0), 7u);
    // -1 and 101 are the first columns outside on either side, next to the edges where an
    // off-by-one in the clipping would show.
    putpixel(-1, 0, 7);
    putpixel(101, 0, 7);
    EXPECT_EQ(At(99, 50), 0);
    EXPECT_EQ(At(201, 50), 0);
    setcolor(4);
    line(-50, 35, 500, 35);      // across the viewport
    line(50, -1000, 50, 1000);
    setfillstyle(SOLID_FILL, 4);
    const int box[] = {80, 60, 300, 60, 300, 300, 80, 300, 80, 60};
    fillpoly(5, box);
    // All four sides of this rectangle lie outside the viewport, so it must draw nothing. Clamping
    // its corners to the viewport in place of clipping its lines would draw a frame along the
    // edges.
    rectangle(-10, -10, 110, 80);
    outtextxy(90, 65, "clipped text");
    setviewport(0, 0, 639, 479, 1);
    const Ink ink = InkOnScreen();
    // The box must equal the viewport exactly. A smaller one means a line was cut too early and a
    // larger one means something leaked out. The two long lines alone already reach all four
    // sides.
    EXPECT_EQ(ink.x0, 100);
    EXPECT_EQ(ink.y0, 50);
    EXPECT_EQ(ink.x1, 200);
    EXPECT_EQ(ink.y1, 120);
    EXPECT_EQ(At(100, 85), 4);  // the line at viewport row 35
    EXPECT_EQ(At(200, 85), 4);
    EXPECT_EQ(At(180, 110), 4);  // inside the clipped box
    // getpixel reads 0 outside the viewport.
    setviewport(100, 50, 200, 120, 1);
    EXPECT_EQ(getpixel(-100, -50), 0u);
    EXPECT_EQ(getpixel(101, 0), 0u);
}

TEST_F(Graph, ABadViewportIsRefusedAndTheOldOneStays) {
    setviewport(10, 20, 30, 40, 1);
    // One fault in each row: a left edge below 0, a right edge of 640 and a bottom edge of 480,
    // each one past the last position, then left beyond right and top beyond bottom.
    const int bad[][4] = {{-1, 0, 10, 10}, {0, 0, 640, 10}, {0, 0, 10, 480}, {20, 0, 10, 10}, {0, 20, 10, 10}};
    for (const auto& b : bad) {
        setviewport(b[0], b[1], b[2], b[3], 1);
        EXPECT_EQ(graphresult(), grError);
        ViewPortType vp;
        getviewsettings(&vp);
        EXPECT_EQ(vp.left, 10);
        EXPECT_EQ(vp.top, 20);
        EXPECT_EQ(vp.right, 30);
        EXPECT_EQ(vp.bottom, 40);
        EXPECT_EQ(vp.clip, 1);
    }
    // A null pointer is a permitted argument and must simply return.
    getviewsettings(nullptr);
}

TEST_F(Graph, ClearingTheViewportClearsOnlyIt) {
    FillBox(0, 0, 639, 479, 6, SOLID_FILL, 6);
    setviewport(10, 20, 30, 40, 1);
    // Moves the current position off the origin so that the check below can tell that
    // clearviewport brings it back.
    moveto(5, 5);
    clearviewport();
    EXPECT_EQ(getx(), 0);
    setviewport(0, 0, 639, 479, 1);
    EXPECT_EQ(At(10, 20), 0);
    EXPECT_EQ(At(30, 40), 0);
    EXPECT_EQ(At(9, 20), 6);
    EXPECT_EQ(At(31, 40), 6);
    // The viewport spans columns 10 to 30 and rows 20 to 40, 21 each way, so 441 pixels are
    // cleared and the other 306759 keep colour 6.
    EXPECT_EQ(InkOnScreen().count, 640 * 480 - 21 * 21);
    cleardevice();
    EXPECT_EQ(InkOnScreen().count, 0);
}

TEST_F(Graph, LinesIncludeTheirEndPointsAndOnlyLinetoMoves) {
    setcolor(2);
    moveto(10, 10);
    // The line starts elsewhere on purpose: if line moved the current position, the lineto below
    // would begin at 120, 100 and miss column 10.
    line(100, 100, 120, 100);
    EXPECT_EQ(getx(), 10);
    EXPECT_EQ(gety(), 10);
    EXPECT_EQ(At(100, 100), 2);
    EXPECT_EQ(At(120, 100), 2);
    EXPECT_EQ(At(121, 100), 0);
    lineto(10, 50);
    EXPECT_EQ(getx(), 10);
    EXPECT_EQ(gety(), 50);
    for (int y = 10; y <= 50; y++) EXPECT_EQ(At(10, y), 2) << y;
    moverel(5, -3);
    EXPECT_EQ(getx(), 15);
    EXPECT_EQ(gety(), 47);
    rectangle(200, 200, 210, 205);
    EXPECT_EQ(getx(), 15);
    cleardevice();
    EXPECT_EQ(getx(), 0);
    rectangle(200, 200, 210, 205);
    // Two rows of 11 pixels plus two sides of the 4 rows between them make 30, with each corner
    // counted once.
    EXPECT_EQ(InkOnScreen().count, 2 * 11 + 2 * 4);
}

TEST_F(Graph, ALineAndItsReverseCoverTheSamePixels) {
    // The set has 45-degree, shallow and steep lines, and one that runs right to left. Shallow and
    // steep ones matter most, since a half step rounded along the drawing direction would give
    // different pixels on the way back.
    const int lines[][4] = {{0, 0, 13, 13}, {599, 9, 612, 22}, {10, 10, 50, 23}, {10, 10, 23, 50},
                            {50, 10, 10, 23}, {3, 40, 90, 41}, {7, 7, 8, 100}};
    for (const auto& l : lines) {
        cleardevice();
        line(l[0], l[1], l[2], l[3]);
        const auto forward = Snapshot();
        const Ink ink = InkOnScreen();
        const int adx = std::abs(l[2] - l[0]), ady = std::abs(l[3] - l[1]);
        // From 10,10 to 50,23 the long axis has 40 steps, which makes 41 pixels. Fewer means a gap
        // and more means a doubled step.
        EXPECT_EQ(ink.count, std::max(adx, ady) + 1);  // one pixel per step of the long axis
        cleardevice();
        line(l[2], l[3], l[0], l[1]);
        EXPECT_EQ(Snapshot(), forward) << l[0] << "," << l[1] << " " << l[2] << "," << l[3];
    }
    // A 45-degree line takes exactly the diagonal.
    cleardevice();
    line(599, 9, 612, 22);
    for (int i = 0; i <= 13; i++) EXPECT_EQ(At(599 + i, 9 + i), 15) << i;
}

// ---- Images ------------------------------------------------------------------------

TEST(GraphImages, ImageSizeInEveryFormat) {
    // Each size is 6 bytes plus the rows, with every plane row rounded up to whole bytes. Columns
    // 170 to 390 are 221 pixels, 28 bytes; four planes over 143 rows give 16016, plus 6 is 16022.
    // Two-colour modes store one plane and the 256-colour mode one byte per pixel. A size that
    // cannot be represented comes back as 0.
    struct Case {
        Adapter adapter;
        int l, t, r, b;
        unsigned size;
    } cases[] = {
        {Adapter::vga, 170, 18, 390, 160, 16022},
        {Adapter::vga, 170, 40, 390, 90, 5718},
        {Adapter::vga, 0, 0, 0, 0, 10},
        {Adapter::vga, 390, 160, 170, 18, 16022},  // corners in either order
        {Adapter::ega, 0, 0, 26, 26, 6 + 4 * 4 * 27},
        {Adapter::cga, 170, 18, 390, 160, 6 + 28 * 143},
        {Adapter::herc, 0, 0, 7, 0, 7},
        {Adapter::ibm8514, 170, 18, 390, 160, 6 + 221 * 143},
        {Adapter::ibm8514, 0, 0, 1023, 767, 6 + 1024 * 768},
        {Adapter::vga, 0, 0, INT_MAX, 10, 0},  // too large for any image
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(StartOn(c.adapter));
        EXPECT_EQ(imagesize(c.l, c.t, c.r, c.b), c.size) << c.l << "," << c.t << " " << c.r << "," << c.b;
        closegraph();
    }
    GraphOverrideAdapter(nullptr);
}

// In every mode: an image round-trips through a viewport, XOR twice is the
// identity, and getimage writes exactly imagesize bytes.
TEST(GraphImages, RoundTripXorAndBufferGuardInEveryMode) {
    const Adapter adapters[] = {Adapter::vga, Adapter::ega, Adapter::cga, Adapter::herc, Adapter::ibm8514};
    for (Adapter a : adapters) {
        ASSERT_TRUE(StartOn(a));
        SCOPED_TRACE(getmaxcolor());
        // The values go up to 255 and rely on putpixel masking them to the mode's colours, so one
        // formula gives a varied picture in two, 16 and 256 colours.
        for (int y = 0; y <= getmaxy(); y++)
            for (int x = 0; x <= getmaxx(); x++) putpixel(x, y, (x * 7 + y * 13 + x * y) % 256);
        const auto before = Snapshot();
        setviewport(101, 33, 400, 190, 1);
        const unsigned size = imagesize(3, 5, 223, 147);
        // The 64 extra bytes are a guard behind the image. The second buffer below starts with a
        // different fill, so a byte or padding bit that getimage leaves unwritten differs between
        // the two copies.
        std::vector<uint8_t> buf(size + 64, 0xEE);
        getimage(3, 5, 223, 147, buf.data());
        for (unsigned i = size; i < buf.size(); i++) ASSERT_EQ(buf[i], 0xEE) << "byte " << i;
        std::vector<uint8_t> again(size + 64, 0x11);
        getimage(3, 5, 223, 147, again.data());
        EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + size, again.begin()));  // nothing left unset
        // Wipes the source area first; otherwise a putimage that drew nothing would appear to
        // restore it.
        clearviewport();
        putimage(3, 5, buf.data(), COPY_PUT);
        setviewport(0, 0, getmaxx(), getmaxy(), 1);
        // The rectangle is back; the rest of the viewport stays cleared.
        for (int y = 33; y <= 190; y++)
            for (int x = 101; x <= 400; x++) {
                // The image's local corners 3,5 and 223,147 are shifted by the viewport's 101,33,
                // which gives columns 104 to 324 and rows 38 to 180.
                const bool inImage = x >= 104 && x <= 324 && y >= 38 && y <= 180;
                ASSERT_EQ(At(x, y), inImage ? before[y * screen.width + x] : 0) << x << "," << y;
            }
        const auto restored = Snapshot();
        // The image is 143 rows high, so from row 100 it reaches row 242 and runs off the CGA's
        // 200-row screen. Undoing it with a second XOR therefore also tests a clipped image. The
        // check for a change in between rules out a putimage that does nothing.
        putimage(250, 100, buf.data(), XOR_PUT);
        EXPECT_NE(Snapshot(), restored);
        putimage(250, 100, buf.data(), XOR_PUT);
        EXPECT_EQ(Snapshot(), restored);
        closegraph();
    }
    GraphOverrideAdapter(nullptr);
}

TEST_F(Graph, IconImagesDrawInEveryMode) {
    // A 27x27 icon of colour 1 on 0 (a frame and a diagonal), and a 31x31
    // image of colour 15 in every pixel.
    const auto icon = PlanarImage(27, 27, [](int x, int y) { return (x == 0 || y == 26 || x == y) ? 1 : 0; });
    const auto white = PlanarImage(31, 31, [](int, int) { return 15; });
    // imagesize asks for 438 bytes for this area in a 16-colour mode, two more than the icon has,
    // so drawing must not depend on anything after the last plane row.
    ASSERT_EQ(icon.size(), 436u);
    const Adapter adapters[] = {Adapter::vga, Adapter::ega, Adapter::cga, Adapter::herc, Adapter::ibm8514};
    for (Adapter a : adapters) {
        ASSERT_TRUE(StartOn(a));
        const int mc = getmaxcolor();
        SCOPED_TRACE(mc);
        // In two-colour modes 9 & 1 leaves 1, and with 16 or 256 colours it stays 9. The expected
        // values below are built from this, so one set of checks serves all the modes.
        const int button = 9 & mc;
        FillBox(29, 54, 30, 30, button, SOLID_FILL, button);
        // The icon's corner is at 31,56, so screen pixel 40,65 is icon pixel 9,9 on the diagonal,
        // and 41,65 is icon pixel 10,9, which is 0. XOR with 0 must leave the button colour
        // showing.
        putimage(31, 56, icon.data(), XOR_PUT);
        EXPECT_EQ(At(31, 56), button ^ 1);   // on the frame
        EXPECT_EQ(At(40, 65), button ^ 1);   // on the diagonal
        EXPECT_EQ(At(41, 65), button);       // beside it
        EXPECT_EQ(At(30, 56), button);       // left of the image
        // The white image covers the whole button and inverts its colour bits: 9 ^ 15 = 6 with 16
        // or more colours, 1 ^ 1 = 0 with two. Column 29 lies left of the icon, so only this image
        // touches it.
        putimage(29, 54, white.data(), XOR_PUT);
        EXPECT_EQ(At(29, 54), button ^ (15 & mc));
        EXPECT_EQ(At(41, 65), button ^ (15 & mc));
        // A second XOR takes the white image off again. The icon is then copied, and its 0 pixels
        // must replace the button colour, where XOR left it alone.
        putimage(29, 54, white.data(), XOR_PUT);
        putimage(31, 56, icon.data(), COPY_PUT);
        EXPECT_EQ(At(31, 56), 1);
        EXPECT_EQ(At(41, 65), 0);
        closegraph();
    }
}

TEST_F(Graph, PutImageOperationsAndClipping) {
    const auto img = PlanarImage(16, 4, [](int x, int) { return x; });  // colours 0..15 across
    struct Case {
        // Worked on screen colour 6 (0110) and image colour 5 (0101): XOR gives 3, OR gives 7, AND
        // gives 4. NOT gives 10, the image's bits inverted within four bits, with the screen
        // colour playing no part.
        int op, screenColor, x;  // pixel of the image's column x
        int want;
    } cases[] = {
        {COPY_PUT, 6, 5, 5}, {XOR_PUT, 6, 5, 3}, {OR_PUT, 6, 5, 7},
        {AND_PUT, 6, 5, 4},  {NOT_PUT, 6, 5, 10}, {XOR_PUT, 6, 0, 6},
    };
    for (const Case& c : cases) {
        FillBox(0, 0, 40, 10, c.screenColor, SOLID_FILL, c.screenColor);
        putimage(2, 3, img.data(), c.op);
        EXPECT_EQ(At(2 + c.x, 3), c.want) << "op " << c.op;
    }
    // Clipped at the viewport and the screen's edge; no other pixel changes.
    cleardevice();
    PoisonBeyondScreen();
    setviewport(600, 470, 639, 479, 1);
    putimage(30, 8, img.data(), COPY_PUT);   // runs off the right and bottom
    putimage(-10, -3, img.data(), COPY_PUT); // starts above and left of the viewport
    // Adding the viewport's corner 600 to this x goes beyond the int range. A sum that wrapped
    // round could land back on the screen and change pixels or the poisoned area.
    putimage(INT_MAX - 5, INT_MIN + 5, img.data(), COPY_PUT);
    setviewport(0, 0, 639, 479, 1);
    const Ink ink = InkOnScreen();
    EXPECT_GE(ink.x0, 600);
    EXPECT_GE(ink.y0, 470);
    // The first image starts at screen column 630 and row 478, which puts its column 9 on the last
    // screen column. The second starts at 590,467, so its column 15 falls on 605 and its row 3 on
    // 470.
    EXPECT_EQ(At(639, 478), 9);  // image column 9, row 0
    EXPECT_EQ(At(605, 470), 15);  // image column 15, row 3
    EXPECT_TRUE(PoisonIntact());
}

// Every operation on images of every width from 1 to 20 columns, at every
// column of an 8-pixel group, clipped by the viewport or the screen's edge
// or not at all, against the operation worked pixel by pixel.
TEST_F(Graph, PutImageMatchesItsOperationPixelByPixel) {
    // The expected values come from this function and the image from the same formula written out
    // again below, so the two must be changed together.
    const auto colorAt = [](int x, int y) { return (x * 7 + y * 3 + x * y) & 15; };
    const auto background = [](int x, int y) { return (x * 5 + y * 11) & 15; };
    for (int w = 1; w <= 20; w++) {
        const auto img = PlanarImage(w, 3, [](int x, int y) { return (x * 7 + y * 3 + x * y) & 15; });
        // Steps through the operations by number, which needs COPY_PUT to NOT_PUT to be
        // consecutive. The last branch of the expected value stands for NOT_PUT.
        for (int op = COPY_PUT; op <= NOT_PUT; op++)
            for (int left : {0, 1, 5, 7, 8, 13, 619, 625, 631, 635, 638, 639})
                for (int clipRight : {639, left + 2, left + w / 2}) {
                    // The previous pass left a narrow viewport, which would cut the background
                    // painted next.
                    setviewport(0, 0, 639, 479, 1);
                    // The checked band runs from 8 columns before the image to at least 8 beyond
                    // the widest one, cut to the screen. Changes to neighbouring pixels that share
                    // a byte with the image's ends fall inside it.
                    const int from = std::max(0, left - 8), to = std::min(639, left + 28);
                    for (int y = 0; y < 5; y++)
                        for (int x = from; x <= to; x++) putpixel(x, y, background(x, y));
                    // The right limits are none, the image's third column and about its middle.
                    // Near the screen's edge they can pass 639, as 638 + 2 does, and setviewport
                    // would refuse that and leave the full viewport, so the value is capped.
                    setviewport(0, 0, std::min(clipRight, 639), 479, 1);
                    // The three image rows are drawn on rows 1 to 3, which leaves rows 0 and 4 to
                    // show a write above or below.
                    putimage(left, 1, img.data(), op);
                    for (int y = 0; y < 5; y++)
                        for (int x = from; x <= to; x++) {
                            const int bg = background(x, y), c = x - left, r = y - 1;
                            // The background is expected unless the pixel is in the image and not
                            // past the clip edge. The inverted case is masked with 15 because ~v
                            // sets all the higher bits of the int too.
                            int want = bg;
                            if (c >= 0 && c < w && r >= 0 && r < 3 && x <= clipRight) {
                                const int v = colorAt(c, r);
                                want = op == COPY_PUT  ? v
                                       : op == XOR_PUT ? bg ^ v
                                       : op == OR_PUT  ? bg | v
                                       : op == AND_PUT ? bg & v
                                                       : ~v & 15;
                            }
                            ASSERT_EQ(At(x, y), want) << "width " << w << " op " << op << " left " << left
                                                       << " clip " << clipRight << " at " << x << "," << y;
                        }
                }
    }
}

// ---- Text ---------------------------------------------------------------------------

TEST_F(Graph, TextWidthsAndHeights) {
    struct Case {
        // Widths are rounded for each character and then added. At size 1 a 6-pixel advance
        // becomes 6 * 3 / 5 = 3.6, rounded to 4, so "AB" is 8 wide; scaling the whole 12 pixels
        // would give 7. Halves round up, as the height 22.5 at size 8 becomes 23. An empty text
        // still has the font's height.
        int font, size;
        const char* text;
        int width, height;
    } cases[] = {
        {SMALL_FONT, 4, "A", 6, 9},
        {SMALL_FONT, 4, "i", 5, 9},
        {SMALL_FONT, 4, " QEB ", 30, 9},
        {SMALL_FONT, 4, " DRAWERS ", 54, 9},
        {SMALL_FONT, 4, "COMMAND.COM", 65, 9},
        {SMALL_FONT, 4, "C:\\DOS", 35, 9},
        {SMALL_FONT, 0, "ABC", 18, 9},   // size 0: the font's own size
        {SMALL_FONT, 1, "AB", 8, 5},     // 3/5
        {SMALL_FONT, 2, "AB", 8, 6},     // 2/3
        {SMALL_FONT, 3, "AB", 10, 7},    // 3/4
        {SMALL_FONT, 5, "AB", 16, 12},   // 4/3
        {SMALL_FONT, 6, "AB", 20, 15},   // 5/3
        {SMALL_FONT, 7, "AB", 24, 18},   // 2
        {SMALL_FONT, 8, "AB", 30, 23},   // 5/2
        {SMALL_FONT, 9, "AB", 36, 27},   // 3
        {SMALL_FONT, 10, "AB", 48, 36},  // 4
        {DEFAULT_FONT, 0, "\x1d\x1e\x1f", 24, 8},
        {DEFAULT_FONT, 1, "abc", 24, 8},
        {DEFAULT_FONT, 2, "abc", 48, 16},
        {SMALL_FONT, 4, "", 0, 9},
    };
    for (const Case& c : cases) {
        settextstyle(c.font, HORIZ_DIR, c.size);
        EXPECT_EQ(textwidth(c.text), c.width) << c.font << "/" << c.size << " " << c.text;
        EXPECT_EQ(textheight(c.text), c.height) << c.font << "/" << c.size << " " << c.text;
    }
}

TEST_F(Graph, OuttextMovesByTheDrawnWidth) {
    settextstyle(SMALL_FONT, HORIZ_DIR, 4);
    setcolor(14);
    moveto(50, 20);
    outtext("SIZE: ");
    EXPECT_EQ(getx(), 50 + textwidth("SIZE: "));
    EXPECT_EQ(gety(), 20);
    outtext("1423k");
    // The position after two calls must equal the width of the joined text, so advances simply add
    // up and a text may be drawn in pieces.
    EXPECT_EQ(getx(), 50 + textwidth("SIZE: 1423k"));
    const Ink ink = InkOnScreen();
    EXPECT_GE(ink.x0, 50);
    // The last drawn column stays left of the new position, so the next text cannot touch this
    // one.
    EXPECT_LT(ink.x1, getx());
    outtextxy(300, 300, "no move");
    EXPECT_EQ(getx(), 50 + textwidth("SIZE: 1423k"));
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 0);
    moveto(0, 100);
    outtext("\x1e");
    EXPECT_EQ(getx(), 8);
}

// Capitals of the small font stand 7 pixels tall, two rows below the text's
// top; lower case and punctuation stay inside the 11-row cell and their
// advance.
TEST_F(Graph, SmallFontGlyphsAtSizeFour) {
    settextstyle(SMALL_FONT, HORIZ_DIR, 4);
    setcolor(15);
    // Starts at 33 because the space has no pixels and would fail the check for ink.
    for (int c = 33; c <= 126; c++) {
        SCOPED_TRACE(std::string(1, char(c)));
        cleardevice();
        const std::string s(1, char(c));
        outtextxy(100, 200, s);
        const Ink ink = InkOnScreen();
        ASSERT_GT(ink.count, 0);
        EXPECT_GE(ink.x0, 100);
        // For an advance of 6 the ink must end by column 104, which leaves 105 blank before the
        // next character starts at 106.
        EXPECT_LT(ink.x1, 100 + textwidth(s) - 1);  // a clear column before the next one
        EXPECT_GE(ink.y0, 200);
        EXPECT_LE(ink.y1, 210);
        if (c >= 'A' && c <= 'Z') {
            EXPECT_EQ(ink.y0, 202);
            EXPECT_EQ(ink.y1, 208);
        }
        if (c >= '0' && c <= '9') {
            EXPECT_EQ(ink.y1 - ink.y0 + 1, 7);
        }
        // Descenders reach the last row of the cell, 210, although textheight gives 9 at this
        // size. Lines of text spaced by textheight alone can therefore touch.
        if (std::string("gjpqy").find(char(c)) != std::string::npos) {
            EXPECT_EQ(ink.y1, 210);
        }
    }
    // Most characters advance 6 pixels, a few narrow ones 5.
    int narrow = 0;
    for (int c = 32; c <= 126; c++) {
        const int w = textwidth(std::string(1, char(c)));
        EXPECT_TRUE(w == 5 || w == 6) << char(c);
        narrow += w == 5;
    }
    EXPECT_LE(narrow, 12);
    cleardevice();
    outtextxy(10, 10, std::string("\x01\x7f\xff\x80", 4));  // no glyphs: nothing drawn
    EXPECT_EQ(InkOnScreen().count, 0);
}

TEST_F(Graph, BitmapFontDrawsThePcCharacterSet) {
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 0);
    setcolor(9);
    outtextxy(20, 30, "\x1d\x1e\x1f\xff");
    for (int i = 0; i < 3; i++)
        for (int row = 0; row < 8; row++)
            for (int col = 0; col < 8; col++) {
                // Each glyph row is one byte with its leftmost pixel in the top bit. Clear bits
                // are checked as well as set ones, so a character shifted or mirrored by the
                // drawing code fails.
                const bool on = font8x8[29 + i][row] & (0x80 >> col);
                ASSERT_EQ(At(20 + 8 * i + col, 30 + row), on ? 9 : 0) << 29 + i << " " << row << "," << col;
            }
    // Character 30 is the up triangle: one pixel wide at its top, full below.
    EXPECT_EQ(font8x8[30][1], 0x18);
    EXPECT_EQ(font8x8[30][4], 0xFF);
    EXPECT_EQ(font8x8[31][1], 0xFF);
    EXPECT_EQ(font8x8[31][5], 0x18);
    // Code 255 draws nothing.
    for (int row = 0; row < 8; row++)
        for (int col = 0; col < 8; col++) EXPECT_EQ(At(44 + col, 30 + row), 0);
    // Size 2 doubles every pixel.
    cleardevice();
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 2);
    outtextxy(0, 0, "\x1e");
    // The triangle's rows have 2, 4, 6, 8 and 8 pixels, 28 in all, and each becomes a 2x2 block,
    // which makes 112.
    EXPECT_EQ(InkOnScreen().count, 4 * (2 + 4 + 6 + 8 + 8));
}

// Both fonts as a person sees them: every printable character of the small
// font at size 4 and at a larger size, words in the shell's boxes, and the
// 8x8 character set, compared with a golden frame.
TEST_F(Graph, TextSampleMatchesItsGoldenFrame) {
    setcolor(15);
    settextstyle(SMALL_FONT, HORIZ_DIR, 4);
    const char* lines[] = {" !\"#$%&'()*+,-./0123456789:;<=>?@", "ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`",
                           "abcdefghijklmnopqrstuvwxyz{|}~", "C:\\DOS\\COMMAND.COM  README.TXT  #1  > SIZE: 1423k",
                           "The quick brown fox jumps over the lazy dog!"};
    int y = 4;
    for (const char* l : lines) {
        outtextxy(4, y, l);
        // Twelve rows per line keep the 11-row cells of the small font apart, so descenders do not
        // run into the next line.
        y += 12;
    }
    settextstyle(SMALL_FONT, HORIZ_DIR, 7);
    outtextxy(4, y, "Ag:\\.#>-_()!1 Wq");
    y += textheight("A") + 4;
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 0);
    for (int r = 0; r < 8; r++, y += 10) {
        std::string row;
        // The codes are appended one at a time because the first row contains code 0, which would
        // end a C string at once. outtextxy has to go by the string's length here.
        for (int i = 0; i < 32; i++) row += char(r * 32 + i);
        outtextxy(4, y, row);
    }
    Image shot;
    // The height follows from the lines drawn: five lines end at y = 64, the larger text adds 18 +
    // 4 and the eight rows of ten add 80, which gives 166. Changing the text or its spacing
    // changes the frame's size as well as its pixels.
    shot.width = 300, shot.height = y;
    for (int py = 0; py < shot.height; py++)
        for (int px = 0; px < shot.width; px++) {
            // The frame stores palette colours as red, green and blue bytes, so a changed palette
            // shows here as well as a changed glyph.
            const uint32_t c = screen.palette[At(px, py)];
            shot.rgb.insert(shot.rgb.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
        }
    EXPECT_TRUE(MatchesGolden(shot, "graph_text_sample"));
}

TEST_F(Graph, VerticalTextReadsUpwards) {
    settextstyle(DEFAULT_FONT, VERT_DIR, 0);
    setcolor(3);
    moveto(100, 200);
    outtext("AB");
    EXPECT_EQ(getx(), 100);
    // Two 8-pixel characters move the position up by 16 while x stays put. Their ink occupies rows
    // 185 to 200, starting at the given position and going up, with the characters' height spread
    // over columns 100 to 107.
    EXPECT_EQ(gety(), 200 - 16);
    const Ink ink = InkOnScreen();
    EXPECT_GE(ink.x0, 100);
    EXPECT_LE(ink.x1, 107);
    EXPECT_GT(ink.y0, 200 - 16);
    EXPECT_LE(ink.y1, 200);
}

// A character drawn whole must be the same pixels as the same character cut
// by the viewport's edge, on the side the edge keeps, and nothing beyond it:
// every character of both fonts, at every size, reading across and upwards,
// over a background that the text must leave alone between its strokes.
TEST_F(Graph, TextDrawnWholeIsTextCutByTheViewport) {
    const int x = 301, y = 203;  // not on a multiple of 8
    // The tallest case is the small font at size 10, where the 11-row cell is enlarged four times
    // to 44 rows, well within 72 in either direction.
    const int left = x - 72, top = y - 72, right = x + 72, bottom = y + 72;  // holds any character
    // Repaints the background through the full viewport on each call, since the previous call left
    // a clipped one and old text. A negative c draws no character and gives the bare background.
    // The pixels are returned row by row, an order the comparison below depends on.
    const auto draw = [&](int font, int dir, int size, int c, int clipRight, int clipBottom) {
        setviewport(0, 0, getmaxx(), getmaxy(), 1);
        FillBox(left, top, right - left, bottom - top, 6, INTERLEAVE_FILL, 6);
        setviewport(0, 0, clipRight, clipBottom, 1);
        settextstyle(font, dir, size);
        setcolor(12);
        if (c >= 0) outtextxy(x, y, std::string(1, char(c)));
        std::vector<uint8_t> box;
        for (int py = top; py <= bottom; py++)
            for (int px = left; px <= right; px++) box.push_back(At(px, py));
        return box;
    };
    const std::vector<uint8_t> background = draw(DEFAULT_FONT, HORIZ_DIR, 1, -1, getmaxx(), getmaxy());
    for (int font : {DEFAULT_FONT, SMALL_FONT})
        for (int dir : {HORIZ_DIR, VERT_DIR})
            for (int size = 1; size <= (font == DEFAULT_FONT ? 3 : 10); size++)
                for (int c = font == DEFAULT_FONT ? 0 : 32; c <= (font == DEFAULT_FONT ? 255 : 126); c++) {
                    const std::vector<uint8_t> whole = draw(font, dir, size, c, getmaxx(), getmaxy());
                    // Cut through the middle of the character's cell, across and down.
                    const int h = textheight("A");
                    // Upward text turns the cell on its side: its height runs along x and its
                    // advance runs towards smaller y. So the two cuts swap roles, and the one
                    // along the advance is subtracted from y.
                    const int cutX = dir == HORIZ_DIR ? x + 3 * size : x + h / 2;
                    const int cutY = dir == HORIZ_DIR ? y + h / 2 : y - 3 * size;
                    // One edge is cut at a time while the other stays at the screen's limit, so a
                    // difference points to the edge that caused it.
                    for (auto [clipRight, clipBottom] : {std::pair{cutX, getmaxy()}, std::pair{getmaxx(), cutY}}) {
                        const std::vector<uint8_t> cut = draw(font, dir, size, c, clipRight, clipBottom);
                        size_t i = 0;
                        for (int py = top; py <= bottom; py++)
                            for (int px = left; px <= right; px++, i++) {
                                // Pixels on the clip edge itself belong to the kept side. Beyond
                                // it the background must be intact, not blank.
                                const bool kept = px <= clipRight && py <= clipBottom;
                                if (cut[i] != (kept ? whole[i] : background[i]))
                                    FAIL() << "font " << font << " dir " << dir << " size " << size << " char "
                                           << c << " at " << px << "," << py;
                            }
                    }
                }
}

TEST_F(Graph, UnknownFontsAndSizesAreHandled) {
    settextstyle(SMALL_FONT, HORIZ_DIR, 4);
    // A refused font leaves the previous font and size in use, unlike a size out of range, which
    // is adjusted and accepted. Font 11 is refused with a different error, since its number is
    // invalid.
    settextstyle(1, HORIZ_DIR, 4);  // a font we do not carry
    EXPECT_EQ(graphresult(), grFontNotFound);
    EXPECT_EQ(textwidth("A"), 6);  // the small font stays
    settextstyle(11, HORIZ_DIR, 4);
    EXPECT_EQ(graphresult(), grInvalidFontNum);
    settextstyle(SMALL_FONT, HORIZ_DIR, 99);  // sizes above 10 draw at 10
    // Size 10 enlarges the 9-pixel height four times, to 36. The negative size below ends up as
    // the 8x8 font's plain size.
    EXPECT_EQ(textheight("A"), 36);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, -3);
    EXPECT_EQ(textheight("A"), 8);
}

// ---- Out-of-range arguments ---------------------------------------------------------------

TEST_F(Graph, OutOfRangeArgumentsNeverCrashOrWriteOutsideTheScreen) {
    // Set before the first drawing call and checked after the last, so one check covers every call
    // in this test.
    PoisonBeyondScreen();
    // A rectangle far larger than the screen fills all of it in its pattern.
    const int huge[] = {INT_MIN, INT_MIN, INT_MAX, INT_MIN, INT_MAX, INT_MAX, INT_MIN, INT_MAX, INT_MIN, INT_MIN};
    setfillstyle(INTERLEAVE_FILL, 5);
    fillpoly(5, huge);
    EXPECT_EQ(At(321, 240), 5);  // 0xCC: second pixel of the row set
    EXPECT_EQ(At(322, 240), 0);
    EXPECT_EQ(At(0, 0), 5);  // its outline lies far off the screen
    // The mask for 16 colours is 15: 17 becomes 1, the 0x1F3 below becomes 3, and -1 with all its
    // bits set becomes 15.
    setcolor(17);  // colours are masked to the mode's colours
    EXPECT_EQ(getcolor(), 1);
    putpixel(5, 5, 0x1F3);
    EXPECT_EQ(At(5, 5), 3);
    setcolor(-1);
    EXPECT_EQ(getcolor(), 15);
    setfillstyle(SOLID_FILL, 2);
    setfillstyle(12, 4);  // refused: the fill stays solid colour 2
    EXPECT_EQ(graphresult(), grError);
    setfillstyle(-1, 4);
    const int p[] = {20, 20, 23, 20, 23, 23, 20, 23};
    fillpoly(4, p);
    EXPECT_EQ(At(21, 21), 2);
    // A count of zero, a negative count and a null point list must all return without reading any
    // points.
    fillpoly(0, p);
    fillpoly(-3, p);
    fillpoly(5, nullptr);
    putimage(0, 0, nullptr, COPY_PUT);
    getimage(0, 0, 10, 10, nullptr);
    // Sixteen bytes are enough for the smallest image, and they start as zero so that even a
    // header written by the refused getimage would show. The zero header then reads as a 1x1 image
    // for the call with an unknown operation.
    uint8_t small[16] = {};
    getimage(0, 0, INT_MAX, INT_MAX, small);  // too large: nothing written
    EXPECT_EQ(small[0], 0);
    putimage(0, 0, small, 99);
    setcolor(15);
    // The two diagonals span 4294967295 steps each way, so they need clipping by calculation in
    // more than 32 signed bits; walking them pixel by pixel would take far too long.
    line(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    line(INT_MAX, INT_MIN, INT_MIN, INT_MAX);
    line(-5, 3, INT_MAX, 3);
    rectangle(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    // The position sticks at the top of the int range when a move would pass it, rather than
    // wrapping to a negative value.
    moveto(INT_MAX, INT_MAX);
    moverel(INT_MAX, INT_MAX);
    EXPECT_EQ(getx(), INT_MAX);
    lineto(INT_MIN, 0);
    putpixel(INT_MAX, INT_MIN, 15);
    EXPECT_EQ(getpixel(INT_MIN, INT_MAX), 0u);
    const int wild[] = {INT_MIN, 0, INT_MAX, 100, 0, INT_MAX, 300, INT_MIN};
    fillpoly(4, wild);
    settextstyle(SMALL_FONT, HORIZ_DIR, 10);
    outtextxy(INT_MAX - 3, INT_MAX - 3, "overflow");
    outtextxy(INT_MIN, INT_MIN, "overflow");
    // Ten pixels remain before INT_MAX and twenty large characters need far more, so advancing the
    // position by the text's width has to stop at the limit in the same way as moverel.
    moveto(INT_MAX - 10, 0);
    outtext("WWWWWWWWWWWWWWWWWWWW");
    EXPECT_EQ(getx(), INT_MAX);
    setviewport(600, 400, 639, 479, 0);  // clipping off still stops at the screen's edge
    line(0, 0, 1000, 1000);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 10);
    // The text starts at screen position 630,470 with 80-pixel characters, so it crosses both the
    // right and the bottom edge with viewport clipping off. Pixels past the bottom would land in
    // the poisoned bytes.
    outtextxy(30, 70, "XYZ");
    EXPECT_TRUE(PoisonIntact());
}
