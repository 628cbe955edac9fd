// Pixel probes of the kit's primitives drawn in-process on the screen of the
// graphics library: boxes, bevels, corner pieces, the XOR highlight and the
// window frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "kit/geometry.h"
#include "kit/kit.h"
#include "graphics/graph.h"

namespace {

// Light 15, dark 8 (not 0, so dark edges show on a cleared screen), panels
// in colour 1 with the interleaving pattern.
class KitDraw : public ::testing::Test {
protected:
    // StartGraphics comes first because the later calls draw on its screen. The colours are set
    // before ResetViewport, which makes foregroundColor the drawing colour, and cleardevice leaves
    // a screen of zeros that Painted depends on.
    void SetUp() override {
        StartGraphics();
        kit->foregroundColor = 15;
        kit->backgroundColor = 8;
        kit->deskPattern = INTERLEAVE_FILL;
        kit->deskColor = 1;
        kit->blotColor = 4;
        kit->iconColor = 9;
        ResetViewport();
        cleardevice();
    }
    // Pixels are stored row by row, so (x, y) sits at index y * (getmaxx() + 1) + x. The highlight
    // test below uses that formula to look up single pixels, so the loop order must stay.
    static std::vector<unsigned> Screen() {
        std::vector<unsigned> pixels;
        for (int y = 0; y <= getmaxy(); ++y)
            for (int x = 0; x <= getmaxx(); ++x) pixels.push_back(getpixel(x, y));
        return pixels;
    }
    // Counts pixels that are not 0. The result is the area of a figure only when the screen was
    // cleared first and nothing in the figure is drawn in colour 0.
    static int Painted() {
        int n = 0;
        for (unsigned p : Screen()) n += p != 0;
        return n;
    }
};

struct Segment { int x0, y0, x1, y1; unsigned colour; };  // inclusive, axis-aligned

// Both corners are included, so {10, 10, 40, 40, 5} probes a solid block of 31 by 31 pixels, not
// just an outline. A segment whose end lies before its start probes nothing and passes.
void ExpectSegments(const std::vector<Segment>& segments) {
    for (const Segment& s : segments)
        for (int y = s.y0; y <= s.y1; ++y)
            for (int x = s.x0; x <= s.x1; ++x)
                EXPECT_EQ(getpixel(x, y), s.colour) << "at (" << x << ", " << y << ")";
}

TEST_F(KitDraw, ResetViewportBringsBackTheWholeScreenInTheForegroundColour) {
    // Leaves a small clipped viewport and another colour behind. If either survived ResetViewport,
    // putpixel(0, 0) would land at (170, 40) or getcolor would return 3, and the probes below
    // would fail.
    setviewport(170, 40, 390, 90, 1);
    setcolor(3);
    ResetViewport();
    putpixel(0, 0, getcolor());
    lineto(getmaxx(), getmaxy());  // clipped nowhere
    EXPECT_EQ(getpixel(0, 0), 15u);
    EXPECT_EQ(getpixel(getmaxx(), getmaxy()), 15u);
}

TEST_F(KitDraw, FillBoxCoversWidthPlusOneByHeightPlusOnePixels) {
    FillBox(10, 10, 0, 0, 5, SOLID_FILL, 5);
    EXPECT_EQ(Painted(), 1);
    EXPECT_EQ(getpixel(10, 10), 5u);
    cleardevice();
    FillBox(10, 10, 30, 30, 5, SOLID_FILL, 5);
    // The count shows that nothing else on the screen was painted, and the segment shows that the
    // 961 pixels are the ones from 10 to 40 both ways. Neither check would pin down the box alone.
    EXPECT_EQ(Painted(), 31 * 31);
    ExpectSegments({{10, 10, 40, 40, 5}});
}

TEST_F(KitDraw, InvertBoxXorsWithMaxColorAndTwiceRestores) {
    // Puts several colours inside the box to be inverted, so the restore is tested on more than an
    // empty screen. The small box covers 110 to 113, which puts the probe at (111, 111) inside it.
    CornerTopLeft(100, 100, 1);
    FillBox(110, 110, 3, 3, 9, SOLID_FILL, 9);
    const std::vector<unsigned> before = Screen();
    InvertBox(100, 100, 30, 30);
    EXPECT_EQ(getpixel(111, 111), 6u);  // 9 xor 15
    EXPECT_EQ(getpixel(130, 130), 15u);  // 0 xor 15: the last column and row
    EXPECT_EQ(getpixel(131, 131), 0u);
    // The probe at (131, 131) has to come before this second call: a box one pixel too large would
    // undo its own excess here, and the comparison of whole screens could not notice it.
    InvertBox(100, 100, 30, 30);
    EXPECT_EQ(Screen(), before);
}

TEST_F(KitDraw, BevelPanelHasTwoPixelLightAndDarkEdges) {
    BevelPanel(7, 7, 17, 17, 1);
    // The far edges lie at 7 + 17 = 24. The dark strokes own the shared end pixels (24, 7) and (7,
    // 24), so the outer light strokes are probed only up to 23. The inner ring repeats this with
    // 22 and 23.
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
    // dx is the direction from the top anchor into its piece; the bottom piece is walked the
    // opposite way in both axes. In the first pair a = 5, b = 3 compares (105, 103) with (196,
    // 297).
    const Pair pairs[] = {
        {100, 100, 201, 300, CornerTopLeft, CornerBottomRight, +1},  // pixel (top + a, ...)
        {400, 100, 301, 300, CornerTopRight, CornerBottomLeft, -1},  // pixel (top - a, ...)
    };
    // Turning a piece by half a circle puts its lit edges where the shaded ones were, so light 15
    // and dark 8 trade places. Pattern colours and the empty background stay as they are.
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
    // With (0, 0) as origin and the highest column and row as size, the dark edge must fall on the
    // last visible pixels. If the frame came out a pixel too large, that edge would be clipped
    // away.
    DrawWindowFrame(0, 0, int16_t(getmaxx()), int16_t(getmaxy()));
    const int right = getmaxx(), bottom = getmaxy();
    // The corner pieces' tips take the colour of the stroke drawn last there:
    // the bottom-right corner's light strokes end on (right, bottom - 24) and
    // (right - 24, bottom), the top-left corner's dark ones on (24, 0) and (0, 24).
    ExpectSegments({{right, 25, right, bottom - 25, 8}, {right, bottom - 23, right, bottom, 8},
                    {0, bottom, right - 25, bottom, 8}, {right - 23, bottom, right, bottom, 8}});
    // The lone light pixel interrupts the dark edge probed above. On a screen of 640 by 480 the
    // last column is dark from 25 to 454, light at 455 and dark again from 456 to 479.
    ExpectSegments({{right, bottom - 24, right, bottom - 24, 15}, {right - 24, bottom, right - 24, bottom, 15}});
    ExpectSegments({{0, 0, 23, 0, 15}, {0, 0, 0, 23, 15}});  // the top-left corner's light edge
    ExpectSegments({{24, 0, 24, 0, 8}, {0, 24, 0, 24, 8}});
}

}  // namespace

namespace {

// The pictures as rows of set columns, "row[-row]:col[-col],...;".
const char* const kDocPicture =
    "1:4-22;2-6:4,22;7:4,10-20,22;8:4,22;9:4,6-20,22;10:4,22;11:4,6-20,22;12:4,22;"
    "13:4,6-20,22;14-16:4,22;17:4,10-20,22;18:4,22;19:4,6-20,22;20:4,22;21:4,6-20,22;"
    "22-23:4,22;24:4-22";
// Here "6:13-18" sets columns 13 to 18 of row 6, and rows that are not named stay clear. Rows and
// columns must keep within 0 to 26, because Picture writes to its grid without a bounds check.
const char* const kFolderPicture = "6:13-18;7:12,19;8:3-11,20-23;9-21:2,24;22:2-24";
const char* const kProgramPicture =
    "3:23;4:10-16,22;5:7-9,17-19,21;6:5-6,10-16,20;7:4,7-19;8:3,6,8-9,17-18;"
    "9:2,5,7,11-15,17,24;10:2,4,6,9-16,24;11:1,3,5,8,10,15,25;12:1,3,5,7,9,14,25;"
    "13:1,3,5,7,9,13,25;14:1,3,5,7,9,17,19,21,23,25;15:1,3,5,8,10,16,18,21,23,25;"
    "16:2,4,6,9-17,20,22,24;17:2,5,7,11-15,19,21,24;18:3,6,8-9,17-18,20,23;19:4,7-19,22;"
    "20:5-6,10-16,20-21;21:7-9,17-19;22:10-16";
const char* const kBatchPicture =
    "7:10-21;8-13:10,21;14:10,14-19,21;15:10,12-15,18-21;16:10-21;17:9-21;"
    "18:8-9,12-13,16-17,20-22;19:6-7,10-11,14-15,18-19,22;20:5,8-9,12-13,16-17,20-21,23;"
    "21:3-4,6-7,10-11,14-15,18-19,22-23;22:2-24;23:2,24;24:2-24";

// Reads "a-b" or "a" from text at i.
std::pair<int, int> Range(const std::string& text, size_t& i) {
    // Moves i past what it reads, so the caller goes on at the next separator: "9-21" gives {9,
    // 21} and "24" gives {24, 24}.
    int a = 0;
    while (i < text.size() && isdigit(text[i])) a = a * 10 + (text[i++] - '0');
    int b = a;
    if (i < text.size() && text[i] == '-') {
        b = 0;
        ++i;
        while (i < text.size() && isdigit(text[i])) b = b * 10 + (text[i++] - '0');
    }
    return {a, b};
}

// Takes one "rows:columns;" group per turn of the outer loop. For "7:12,19;" the rows are {7, 7}
// and the columns {12, 12} and {19, 19}, which sets two cells. The text must keep to this format,
// since i advances only over the characters it expects.
std::vector<std::vector<bool>> Picture(const std::string& text) {
    std::vector<std::vector<bool>> set(27, std::vector<bool>(27, false));
    size_t i = 0;
    while (i < text.size()) {
        const auto rows = Range(text, i);
        ++i;  // ':'
        std::vector<std::pair<int, int>> columns;
        while (i < text.size() && text[i] != ';') {
            columns.push_back(Range(text, i));
            if (i < text.size() && text[i] == ',') ++i;
        }
        // The last group has no semicolon. The step then takes i one past the end of the text,
        // which still ends the outer loop.
        ++i;  // ';'
        for (int r = rows.first; r <= rows.second; ++r)
            for (const auto& c : columns)
                for (int col = c.first; col <= c.second; ++col) set[r][col] = true;
    }
    return set;
}

// The braces give the remaining fields defined values before the two of interest are set. The
// default attribute 0x20 is the DOS archive bit, that of an ordinary file.
FileEntry Entry(const char* name, uint8_t attr = 0x20) {
    FileEntry e{};
    e.name = name;
    e.attr = attr;
    return e;
}

using KitIcons = KitDraw;

TEST_F(KitIcons, EachEntryGetsThePictureOfItsKindInIconColorXorOne) {
    struct Case { const char* name; uint8_t attr; const char* picture; };
    // Attribute 0x10 marks a directory and outranks the name. 0x21 and 0x22 add the read-only and
    // hidden bits to an ordinary file and must not change its picture. "FOO.BA" shows that part of
    // an extension is not enough.
    const Case cases[] = {
        {"DOS", 0x10, kFolderPicture},         {"X.BAT", 0x10, kFolderPicture},  // the attribute goes first
        {"AUTOEXEC.BAT", 0x20, kBatchPicture}, {"BATCH", 0x20, kBatchPicture},   // no dot: the first three
        {"COMMAND.COM", 0x20, kProgramPicture}, {"GAME.EXE", 0x21, kProgramPicture},
        {"EXEC", 0x20, kProgramPicture},       {"README.DOC", 0x20, kDocPicture},
        {"README.TXT", 0x20, kDocPicture},     {"FOO.BA", 0x22, kDocPicture},
        {"A", 0x20, kDocPicture},
    };
    const int x = 111, y = 112;
    for (const Case& c : cases) {
        cleardevice();
        DrawFileIcon(x, y, Entry(c.name, c.attr));
        const auto picture = Picture(c.picture);
        int wrong = 0;
        // The 27 by 27 picture starts two pixels in, behind the bevel, and ends at offset 28. Set
        // pixels are 9 xor 1 = 8, the others 9. Counting mismatches gives one failure per icon
        // instead of up to 729.
        for (int r = 0; r < 27; ++r)
            for (int col = 0; col < 27; ++col)
                wrong += getpixel(x + 2 + col, y + 2 + r) != (picture[r][col] ? 9u ^ 1u : 9u);
        EXPECT_EQ(wrong, 0) << c.name;
        EXPECT_EQ(getpixel(x + 29, y + 29), 0u + 8) << c.name;  // the bevel's dark edge is left alone
    }
}

TEST_F(KitIcons, TheHighlightImageInvertsAWholeButton) {
    DrawFileIcon(111, 112, Entry("COMMAND.COM"));
    const std::vector<unsigned> before = Screen();
    putimage(111, 112, highlightImage, XOR_PUT);
    for (int y = 0; y <= getmaxy(); ++y)
        for (int x = 0; x <= getmaxx(); ++x) {
            // The button is 31 pixels wide and high, from 111 to 141 and from 112 to 142. The
            // label, which starts 32 rows below the top at 144, has to stay unchanged, as does the
            // rest of the screen.
            const bool inside = x >= 111 && x <= 141 && y >= 112 && y <= 142;
            const unsigned was = before[size_t(y) * (getmaxx() + 1) + x];
            ASSERT_EQ(getpixel(x, y), inside ? was ^ 15u : was) << "at (" << x << ", " << y << ")";
        }
}

TEST_F(KitIcons, TheLabelIsCentredOnTheButtonAtSixPixelsACharacter) {
    struct Case { const char* name; int boxLeft, boxRight, textLeft; };
    // The columns are offsets from the button's left edge. They fit n characters without the dot:
    // the text starts at 15 - 6 * (n / 2) in whole numbers, and the box runs from two pixels
    // before it to 6n + 5 further on. For "DOS", n is 3: text at 9, box from 7 to 30.
    const Case cases[] = {
        {"DOS", 7, 30, 9},
        {"COMMAND.COM", -17, 48, -15},
        {"LONGNAME.TXT", -17, 54, -15},  // n 11, w 66, half 30
        {"A", 13, 24, 15},
    };
    const int x = 193, y = 170;
    for (const Case& c : cases) {
        // Colour 4 serves as surroundings because the label box is drawn in 0 and could not be
        // told from a cleared screen.
        FillBox(0, 0, int16_t(getmaxx()), int16_t(getmaxy()), 4, SOLID_FILL, 4);
        DrawFileIcon(x, y, Entry(c.name));
        // The label's background is the inverse of the foreground: 15 xor 15.
        for (int row = y + 32; row <= y + 42; ++row) {
            EXPECT_EQ(getpixel(x + c.boxLeft - 1, row), 4u) << c.name;
            EXPECT_EQ(getpixel(x + c.boxRight + 1, row), 4u) << c.name;
        }
        for (int row : {y + 32, y + 42})  // rows the text leaves free
            ExpectSegments({{x + c.boxLeft, row, x + c.boxRight, row, 0}});
        EXPECT_EQ(getpixel(x + 15, y + 43), 4u) << c.name;
        // The start value means that no ink was found; it would fail the upper bound below.
        int firstInk = 1000;
        for (int col = x + c.boxLeft; col <= x + c.boxRight; ++col)
            for (int row = y + 32; row <= y + 42; ++row)
                if (getpixel(col, row) == 15u) firstInk = std::min(firstInk, col - x);
        EXPECT_GE(firstInk, c.textLeft) << c.name;
        EXPECT_LE(firstInk, c.textLeft + 1) << c.name;  // glyphs may start a pixel in
    }
}

// Which grid cells hold a button: a button's top-left pixel is light.
std::vector<std::pair<int, int>> Buttons() {
    // Looks at slots row by row, so back() is the lowest, rightmost button. The screen must be
    // cleared before the grid is drawn, or buttons from an earlier grid would be found too.
    std::vector<std::pair<int, int>> found;
    for (int r = 0; r <= 6; ++r)
        for (int c = 0; c < kGridColumns; ++c)
            if (getpixel(SlotX(c), SlotY(r)) == 15u) found.push_back({SlotX(c), SlotY(r)});
    return found;
}

TEST_F(KitIcons, TheGridDrawsSevenToARowFromTopRow) {
    // Index 7, the eighth entry, is the one program among documents. The later probe looks at
    // column 10 of row 4, which is set in the program picture and clear in the document picture,
    // so it tells which entry came first.
    for (int i = 0; i < kMaxFiles; ++i) kit->fileList[i] = Entry(i == 7 ? "EIGHT.COM" : "FILE.TXT");
    struct Case { int fileCount, topRow, gridRows; std::vector<std::pair<int, int>> buttons; };
    // gridRows is the index of the last row, not a count. Starting at row 1 skips seven entries,
    // so ten entries leave three buttons.
    const Case cases[] = {
        {0, 0, 6, {}},
        {3, 0, 1, {{29, 54}, {111, 54}, {193, 54}}},
        {10, 1, 3, {{29, 54}, {111, 54}, {193, 54}}},  // entries 8, 9 and 10
    };
    for (const Case& c : cases) {
        cleardevice();
        kit->fileCount = uint16_t(c.fileCount);
        kit->topRow = uint8_t(c.topRow);
        kit->gridRows = uint8_t(c.gridRows);
        DrawIconGrid();
        EXPECT_EQ(Buttons(), c.buttons) << c.fileCount << " entries from row " << c.topRow;
    }
    // Entry 8 starts the second row: its program picture shows at (29, 54).
    EXPECT_EQ(getpixel(29 + 2 + 10, 54 + 2 + 4), 9u ^ 1u);

    cleardevice();
    // More entries than fit on the screen: rows 0 to 6 of seven give 49 buttons, and with gridRows
    // 3 rows 0 to 3 give 28.
    kit->fileCount = 256;
    kit->topRow = 0;
    kit->gridRows = 6;
    DrawIconGrid();
    EXPECT_EQ(Buttons().size(), 49u);
    EXPECT_EQ(Buttons().back(), std::make_pair(521, 402));
    kit->gridRows = 3;
    cleardevice();
    DrawIconGrid();
    EXPECT_EQ(Buttons().size(), 28u);
    EXPECT_EQ(Buttons().back(), std::make_pair(521, 228));
}

using KitDrives = KitDraw;

TEST_F(KitDrives, ButtonsStandFortyApartAndBIsLeftOutWithoutASecondFloppy) {
    struct Case { int driveCount; bool hasDriveB; std::vector<int> xs; };
    // driveCount still includes B when there is no second floppy. Four drives without B give three
    // buttons that close up: A, C and D at 248, 288 and 328.
    const Case cases[] = {
        {4, true, {248, 288, 328, 368}},
        {4, false, {248, 288, 328}},
        {3, false, {248, 288}},
        {8, true, {248, 288, 328, 368, 408, 448, 488, 528}},
        {2, false, {248}},  // nothing past the last letter
    };
    for (int i = 0; i < 8; ++i) {
        const char letter = char('A' + i);
        kit->driveLetters[i] = std::string_view(&letter, 1);
    }
    for (const Case& c : cases) {
        cleardevice();
        kit->driveCount = uint16_t(c.driveCount);
        kit->hasDriveB = c.hasDriveB;
        DrawDriveBar();
        std::vector<int> xs;
        // Row 25 is light along the whole top edge of a button, so only a light pixel with a
        // different one to its left counts as a start. The pixel below must belong to the light
        // left edge.
        for (int x = 240; x < 640; ++x)
            if (getpixel(x, 25) == 15u && getpixel(x - 1, 25) != 15u && getpixel(x, 26) == 15u) xs.push_back(x);
        EXPECT_EQ(xs, c.xs) << c.driveCount << " drives, B " << c.hasDriveB;
    }
}

TEST_F(KitDrives, AButtonIsAPlateWithASlotALatchAndItsLetter) {
    // Replaces the fixture's dark colour 8 with 0. The fill with 4 then keeps the dark edges, slot
    // and latch distinct from the untouched screen.
    kit->backgroundColor = 0;
    FillBox(0, 0, int16_t(getmaxx()), int16_t(getmaxy()), 4, SOLID_FILL, 4);
    DrawDriveIcon(248, 25, "C");
    ExpectSegments({
        {248, 25, 248, 39, 15}, {248, 25, 277, 25, 15},  // light edges
        {278, 25, 278, 40, 0}, {248, 40, 278, 40, 0},    // dark edges
        {250, 27, 251, 32, 9},                           // solid face
        {252, 33, 272, 33, 0},                           // the slot
        {258, 31, 266, 35, 0},                           // the latch
        {279, 25, 279, 40, 0}, {287, 25, 287, 40, 0},    // the letter box, 15 xor 15
        {288, 25, 288, 40, 4},
    });
    int ink = 0;
    // Counts ink well inside the letter box instead of comparing shapes, so the test does not
    // depend on the exact glyph.
    for (int x = 280; x <= 286; ++x)
        for (int y = 28; y <= 38; ++y) ink += getpixel(x, y) == 15u;
    EXPECT_GT(ink, 5);  // the letter
}

}  // namespace
