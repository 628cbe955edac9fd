// The menus. First the pull-down menu on its own: a small entry routine on
// a scripted machine opens one menu over a busy backdrop on a press and
// reports the entry it returned and whether the screen came back whole.
// Then the menu bar through the real qeb: the zones, every menu at its
// place, the entries chosen by a release, the selection cleared, the VIEW
// commands, SETTINGS and the parent-directory box.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fileops/pulldown.h"
#include "kit/geometry.h"
#include "kit/kit.h"
#include "mouse/mouse.h"
#include "graphics/graph.h"
#include "mousedriver/mousedriver.h"
#include "tests/desk_probes.h"
#include "tests/harness.h"
#include "tests/settings_support.h"

using ::testing::ExitedWithCode;

namespace {

// --- the pull-down menu on a scripted machine ---------------------------

const char* const kFileMenu = "COPY'GET INFO'DELETE'PRINT'RENAME'MOVE";

// What the entry routine opens; set before the fork.
struct MenuCall {
    int16_t x = 100, y = 44;
    std::string text = kFileMenu;
    bool clickFirst = false;  // a whole click before the menu opens
} call;
std::string resultPath;

// A backdrop in which every pixel differs from its neighbours, so any
// trace of the menu would show.
void PaintBackdrop() {
    const int colours = getmaxcolor() + 1;
    for (int y = 0; y <= getmaxy(); ++y)
        for (int x = 0; x <= getmaxx(); ++x) putpixel(x, y, (x * 7 + y * 3) % colours);
}

std::vector<unsigned> ScreenPixels() {
    std::vector<unsigned> pixels;
    for (int y = 0; y <= getmaxy(); ++y)
        for (int x = 0; x <= getmaxx(); ++x) pixels.push_back(getpixel(x, y));
    return pixels;
}

// Opens the menu on the first press (as the menu bar does) and writes the
// entry it returned, with notes when the screen, the viewport or the
// cursor are not as they were.
void OpenOneMenu() {
    StartGraphics();
    MouseStart(kit->graphDriver);
    kit->foregroundColor = 15;
    kit->backgroundColor = 0;
    kit->blotColor = 4;
    kit->iconColor = 9;
    settextstyle(SMALL_FONT, HORIZ_DIR, 4);
    PaintBackdrop();
    const std::vector<unsigned> before = ScreenPixels();
    // The menu opens on a press, as on the menu bar; or, after a whole
    // click, at once with the left button named and already up.
    do MouseGetState(mouseRegs); while ((mouseRegs.bx & 3) == 0);
    if (call.clickFirst) {
        do MouseGetState(mouseRegs); while ((mouseRegs.bx & 3) != 0);
        mouseRegs.bx = 1;
    }
    const uint8_t entry = PullDownMenu(call.x, call.y, kit->iconColor, mouseRegs.bx, ShortString<80>(call.text));
    std::string out = std::to_string(entry);
    if (ScreenPixels() != before) out += " trace";
    ViewPortType view;
    getviewsettings(&view);
    if (view.left != 0 || view.top != 0 || view.right != getmaxx()) out += " viewport";
    if (!MouseDriverCursor().visible) out += " hidden";
    WriteFile(resultPath, out);
    std::exit(0);
}

struct MenuRun {
    std::string result;
    std::string dir;  // screenshots land here
};

MenuRun RunMenu(const std::string& script, const std::vector<std::string>& options = {}) {
    MenuRun run;
    run.dir = MakeTempDir();
    resultPath = run.dir + "/result.txt";
    EXPECT_EXIT(RunEntryOnMachine(run.dir, options, script, OpenOneMenu), ExitedWithCode(0), "");
    run.result = ReadFile(resultPath);
    return run;
}

// Press on the title, move to (x, y), release there.
std::string ChooseAt(int x, int y, const std::string& button = "left") {
    return "move 80 30\npress " + button + "\nwait 100\nmove " + std::to_string(x) + " " + std::to_string(y) +
           "\nwait 100\nrelease " + button + "\nwait 100\n";
}

Image Picture(const std::string& dir, const std::string& name) {
    Image pic;
    EXPECT_TRUE(ReadPng(dir + "/" + name, pic)) << name;
    return pic;
}

// The smallest box holding every pixel in which a and b differ: left, top,
// right, bottom, or all -1 when they are the same.
std::vector<int> ChangedBox(const Image& a, const Image& b) {
    int left = -1, top = -1, right = -1, bottom = -1;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.At(x, y) != b.At(x, y)) {
                if (left < 0 || x < left) left = x;
                if (top < 0) top = y;
                right = std::max(right, x);
                bottom = y;
            }
    return {left, top, right, bottom};
}

int PaletteIndex(uint32_t rgb) {
    for (int i = 0; i < 16; ++i)
        if (kPalette16[i] == rgb) return i;
    return -1;
}

// Where a release ends the FILE menu at (100, 44): the box is (100, 44) to
// (167, 114), entry i's bar covers rows 50 + 10(i - 1) to 59 + 10(i - 1).
TEST(PullDownMenu, TheReleasePositionDecidesTheEntry) {
    struct Case {
        int x, y;
        int entry;
        const char* why;
    } cases[] = {
        {120, 50, 1, "the first bar's top row"},
        {120, 59, 1, "the first bar's bottom row"},
        {100, 55, 1, "the box's left edge"},
        {167, 55, 1, "the box's right edge"},
        {130, 83, 4, "inside the fourth bar"},
        {120, 100, 6, "the last bar's top row"},
        {164, 109, 6, "the last bar's bottom row"},
        {120, 44, 0, "the box's top edge"},
        {120, 49, 0, "the top margin's last row"},
        {120, 110, 0, "the first row below the last bar"},
        {120, 111, 0, "the second row below the last bar"},
        {120, 114, 0, "the box's bottom edge"},
        {99, 55, 0, "left of the box"},
        {168, 55, 0, "right of the box"},
        {120, 115, 0, "below the box"},
        {80, 30, 0, "back on the title"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunMenu(ChooseAt(c.x, c.y)).result, std::to_string(c.entry)) << c.why;
    }
}

// Only the release of the button that opened the menu ends it; the right
// button opens and ends a menu as the left one does; with both down the
// left one's release ends it.
TEST(PullDownMenu, OnlyTheOpeningButtonEndsIt) {
    struct Case {
        std::string script;
        std::string result;
        const char* why;
    } cases[] = {
        {"move 80 30\npress left\nwait 100\nmove 120 55\nwait 50\npress right\nwait 50\nrelease right\nwait 100\n"
         "screenshot open.png\nmove 120 75\nwait 50\nrelease left\nwait 100\n",
         "3", "the right button's release while the left opened it"},
        {ChooseAt(120, 95, "right"), "5", "opened with the right button"},
        {"move 80 30\npress left\npress right\nwait 100\nmove 120 65\nwait 50\nrelease right\nwait 50\n"
         "screenshot open.png\nmove 120 85\nwait 50\nrelease left\nwait 100\n",
         "4", "both buttons: the left one's release"},
    };
    for (const Case& c : cases) {
        MenuRun run = RunMenu(c.script);
        EXPECT_EQ(run.result, c.result) << c.why;
        if (c.script.find("open.png") != std::string::npos) {
            const Image open = Picture(run.dir, "open.png");
            EXPECT_EQ(open.At(100, 44), kPalette16[15]) << c.why << ": the menu is still open";
        }
    }
}

// A release counted before the menu was drawn chooses nothing: the menu
// opened with the button already up tracks the pointer until the next
// release of that button.
TEST(PullDownMenu, AReleaseFromBeforeTheMenuIsDropped) {
    call.clickFirst = true;
    MenuRun run = RunMenu(
        "move 300 300\npress left\nwait 50\nrelease left\nwait 100\n"
        "move 120 62\nwait 50\nscreenshot waiting.png\nmove 120 72\nwait 50\npress left\nwait 50\n"
        "release left\nwait 100\n");
    call = MenuCall{};
    EXPECT_EQ(run.result, "3");
    const Image waiting = Picture(run.dir, "waiting.png");
    EXPECT_EQ(waiting.At(100, 44), kPalette16[15]) << "the menu is open with the button up";
    EXPECT_EQ(PaletteIndex(waiting.At(103, 60)), 4 ^ 15) << "and its bar follows the pointer";
}

// The box: its corners, its bevel, the entries' bars, at the places the
// entries give; the bar moves only while the pointer is inside the box.
TEST(PullDownMenu, BoxAndBarsStandWhereTheEntriesPutThem) {
    MenuRun run = RunMenu(
        "move 80 30\npress left\nwait 100\nscreenshot plain.png\n"
        "move 120 50\nwait 50\nscreenshot first.png\n"
        "move 150 109\nwait 50\nscreenshot last.png\n"
        "move 200 105\nwait 50\nscreenshot outside.png\n"
        "move 120 47\nwait 50\nscreenshot margin.png\n"
        "move 101 60\nwait 50\nscreenshot edge.png\n"
        "move 300 300\nwait 50\nrelease left\nwait 100\n");
    EXPECT_EQ(run.result, "0");
    const Image plain = Picture(run.dir, "plain.png"), first = Picture(run.dir, "first.png");
    const Image last = Picture(run.dir, "last.png"), outside = Picture(run.dir, "outside.png");
    const Image margin = Picture(run.dir, "margin.png"), edge = Picture(run.dir, "edge.png");
    ASSERT_GT(plain.width, 0);
    // The bevel: light top and left edges, dark right and bottom ones,
    // the solid face inside; the backdrop just outside.
    for (int x = 100; x <= 166; ++x) EXPECT_EQ(plain.At(x, 44), kPalette16[15]) << "top edge at x " << x;
    for (int y = 44; y <= 113; ++y) EXPECT_EQ(plain.At(100, y), kPalette16[15]) << "left edge at y " << y;
    for (int x = 101; x <= 167; ++x) EXPECT_EQ(plain.At(x, 114), kPalette16[0]) << "bottom edge at x " << x;
    for (int y = 45; y <= 114; ++y) EXPECT_EQ(plain.At(167, y), kPalette16[0]) << "right edge at y " << y;
    EXPECT_EQ(plain.At(103, 47), kPalette16[4]) << "the face in the blot colour";
    for (int y = 43; y <= 115; ++y) {
        EXPECT_EQ(PaletteIndex(plain.At(99, y)), (99 * 7 + y * 3) % 16) << "left of the box at y " << y;
        EXPECT_EQ(PaletteIndex(plain.At(168, y)), (168 * 7 + y * 3) % 16) << "right of the box at y " << y;
    }
    // The entries in the text colour 9 XOR 15.
    int textPixels = 0;
    for (int y = 49; y <= 59; ++y)
        for (int x = 105; x <= 135; ++x) textPixels += plain.At(x, y) == kPalette16[9 ^ 15];
    EXPECT_GT(textPixels, 10) << "COPY is drawn";

    // Each bar inverts columns 103 to 164 of its ten rows, nothing else.
    EXPECT_EQ(ChangedBox(plain, first), (std::vector<int>{103, 50, 164, 59}));
    EXPECT_EQ(ChangedBox(plain, last), (std::vector<int>{103, 100, 164, 109}));
    for (int y = 50; y <= 59; ++y)
        for (int x = 103; x <= 164; ++x)
            ASSERT_EQ(PaletteIndex(first.At(x, y)), PaletteIndex(plain.At(x, y)) ^ 15) << x << ", " << y;
    EXPECT_EQ(ChangedBox(last, outside), (std::vector<int>{-1, -1, -1, -1})) << "outside the box the bar stays";
    EXPECT_EQ(ChangedBox(last, margin), (std::vector<int>{-1, -1, -1, -1})) << "in the top margin too";
    EXPECT_EQ(ChangedBox(plain, edge), (std::vector<int>{103, 60, 164, 69})) << "on the box's edge it moves";
}

// Pieces from the apostrophes: an empty text is one empty entry, a trailing
// apostrophe adds an empty, selectable one, doubled ones add nothing.
TEST(PullDownMenu, TheEntriesComeFromTheApostrophes) {
    struct Case {
        std::string text;
        int x, y;
        std::string result;
        std::vector<int> box;  // the menu's box as drawn
    } cases[] = {
        {"", 305, 55, "1", {300, 44, 311, 64}},
        {"AB'CD'", 305, 70, "3", {300, 44, 325, 84}},
        {"AB''CD", 305, 60, "2", {300, 44, 325, 74}},
        {"AB''CD", 305, 70, "0", {300, 44, 325, 74}},
        {"'AB", 305, 55, "1", {300, 44, 325, 64}},
    };
    for (const Case& c : cases) {
        call.x = 300;
        call.text = c.text;
        MenuRun run = RunMenu("move 80 30\npress left\nwait 100\nscreenshot plain.png\nmove " + std::to_string(c.x) + " " + std::to_string(c.y) +
                              "\nwait 50\nrelease left\nwait 100\n");
        EXPECT_EQ(run.result, c.result) << "'" << c.text << "'";
        const Image plain = Picture(run.dir, "plain.png");
        // The box's corners: light at the top left, dark at the bottom right.
        EXPECT_EQ(plain.At(c.box[0], c.box[1]), kPalette16[15]) << "'" << c.text << "'";
        EXPECT_EQ(plain.At(c.box[2], c.box[3]), kPalette16[0]) << "'" << c.text << "'";
        EXPECT_EQ(PaletteIndex(plain.At(c.box[2] + 1, c.box[3])), ((c.box[2] + 1) * 7 + c.box[3] * 3) % 16);
        EXPECT_EQ(PaletteIndex(plain.At(c.box[2], c.box[3] + 1)), (c.box[2] * 7 + (c.box[3] + 1) * 3) % 16);
    }
    call = MenuCall{};
}

// The screen under the box comes back whole in every mode, also for the
// widest menu on the 256-colour screen, whose box needs more than 7,000
// bytes there; the viewport is the whole screen and the cursor shown.
TEST(PullDownMenu, EveryModeGetsItsScreenBack) {
    const std::string wide = "QEB DOS Shell'twenty-three characters'The QEB developers";
    for (const char* adapter : {"vga", "ega", "8514", "cga", "herc"}) {
        for (const std::string& text : {std::string(kFileMenu), wide}) {
            call.text = text;
            EXPECT_EQ(RunMenu(ChooseAt(120, 62), {"--adapter", adapter}).result, "2") << adapter << " " << text;
            EXPECT_EQ(RunMenu(ChooseAt(400, 62), {"--adapter", adapter}).result, "0") << adapter << " " << text;
        }
    }
    call = MenuCall{};
}

}  // namespace

// --- the menu bar through qeb ----------------------------------------------

namespace {

// The button and the label of slot sa in a look the same as those of slot
// sb in b (the row between them shows the desk, whose pattern follows the
// screen, not the slot).
bool SameIcon(const Image& a, int sa, const Image& b, int sb) {
    for (int dy = 0; dy <= 41; ++dy) {
        if (dy == 31) continue;
        for (int dx = 1; dx <= 29; ++dx)
            if (a.At(SlotLeft(sa) + dx, SlotTop(sa) + dy) != b.At(SlotLeft(sb) + dx, SlotTop(sb) + dy)) return false;
    }
    return a.width > 0;
}

const std::string kParentBox = "click 16 30\n";

// The title each menu is pressed on, and a point on entry `entry`'s bar.
int TitleX(int menu) { return (kMenus[menu - 1].zoneLeft + kMenus[menu - 1].zoneRight) / 2; }
std::string Choose(int menu, int entry) {
    return "move " + std::to_string(TitleX(menu)) + " 30\npress left\nwait 100\nmove " +
           std::to_string(kMenus[menu - 1].boxX + 20) + " " + std::to_string(kMenuTop + 11 + 10 * (entry - 1)) +
           "\nwait 100\nrelease left\n";
}
std::string ReleaseAt(int menu, int x, int y) {
    return "move " + std::to_string(TitleX(menu)) + " 30\npress left\nwait 100\nmove " + std::to_string(x) + " " +
           std::to_string(y) + "\nwait 100\nrelease left\n";
}

// A qeb run over drive C: (host folder root/c), started in root/c/start,
// with screenshots into root/shots, out of every folder shown.
struct Desk {
    std::string root;
    RunResult run;
    Image Shot(const std::string& name) const {
        Image pic;
        EXPECT_TRUE(ReadPng(root + "/shots/" + name + ".png", pic)) << name;
        return pic;
    }
};

std::string ShotStep(const std::string& root, const std::string& name) {
    return "screenshot " + root + "/shots/" + name + ".png\n";
}

Desk RunDesk(const std::string& root, const std::string& script, const std::vector<std::string>& options = {},
             const std::string& start = "") {
    std::filesystem::create_directories(root + "/shots");
    std::filesystem::create_directories(root + "/c/" + start);
    ProgramRun run;
    run.options = {"--headless", "--drive", "C=" + root + "/c"};
    run.options.insert(run.options.end(), options.begin(), options.end());
    // The script stays out of the folders shown.
    WriteFile(root + "/script.txt", kSettle + script + "close\n");
    run.options.insert(run.options.end(), {"--script", root + "/script.txt"});
    run.dir = root + "/c/" + start;
    Desk desk{root, RunProgram(run)};
    EXPECT_EQ(desk.run.exitCode, 0) << desk.run.err;
    return desk;
}

void MakeFiles(const std::string& dir, const std::vector<std::string>& names) {
    std::filesystem::create_directories(dir);
    for (const std::string& name : names) WriteFile(dir + "/" + name, "x");
}

void MakeNumberedFiles(const std::string& dir, int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%02d.TXT", i);
        names.push_back(name);
    }
    MakeFiles(dir, names);
}

// The menu's box is drawn at its place: the bevel's light top-left and
// dark bottom-right corners, nothing changed outside it.
::testing::AssertionResult MenuShownAt(const Image& before, const Image& open, const DeskBox& box) {
    if (open.At(box.left, box.top) != kPalette16[15] || open.At(box.left, box.bottom - 1) != kPalette16[15])
        return ::testing::AssertionFailure() << "no light edge at " << box.left << ", " << box.top;
    if (open.At(box.right, box.bottom) != kPalette16[0] || open.At(box.right, box.top + 1) != kPalette16[0])
        return ::testing::AssertionFailure() << "no dark edge at " << box.right << ", " << box.bottom;
    const std::vector<int> changed = ChangedBox(before, open);
    if (changed[0] != box.left || changed[1] != box.top || changed[2] > box.right || changed[3] > box.bottom)
        return ::testing::AssertionFailure() << "changed " << changed[0] << ", " << changed[1] << " to "
                                             << changed[2] << ", " << changed[3];
    return ::testing::AssertionSuccess();
}

}  // namespace

// Every zone of the bar opens its menu with the box at its place; a release
// away from the box leaves the screen as it was. x 61 is still the QEB
// menu, x 62 already FILE.
TEST(MenuBar, EachZoneOpensItsMenuAtItsPlace) {
    const DeskBox qeb = {100, 44, 279, 84}, file = {100, 44, 167, 114}, view = {102, 44, 169, 104};
    const DeskBox disk = {143, 44, 210, 104}, drawers = {184, 44, 244, 104};
    struct Case {
        int x;
        const DeskBox* box;
    } cases[] = {
        {25, &qeb}, {61, &qeb}, {62, &file}, {101, &file}, {102, &view}, {142, &view},
        {143, &disk}, {183, &disk}, {184, &drawers}, {244, &drawers}, {7, nullptr},
    };
    const std::string root = MakeTempDir();
    MakeNumberedFiles(root + "/c", 12);
    std::string script = ShotStep(root, "start");
    for (size_t i = 0; i < std::size(cases); ++i)
        script += "move " + std::to_string(cases[i].x) + " 30\npress left\nwait 100\n" +
                  ShotStep(root, "open" + std::to_string(i)) + "move 400 400\nwait 50\nrelease left\nwait 300\n" +
                  ShotStep(root, "closed" + std::to_string(i));
    const Desk desk = RunDesk(root, script);
    const Image start = desk.Shot("start");
    ASSERT_EQ(IconCount(start), 12);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Image open = desk.Shot("open" + std::to_string(i));
        if (cases[i].box) {
            EXPECT_TRUE(MenuShownAt(start, open, *cases[i].box)) << "x " << cases[i].x;
        } else {
            EXPECT_TRUE(SamePicture(open, start)) << "x " << cases[i].x;
        }
        EXPECT_TRUE(SamePicture(desk.Shot("closed" + std::to_string(i)), start)) << "x " << cases[i].x;
    }
}

// Whatever a menu chooses, it ends with no icon selected and nothing of the
// menu left: the screen is the one from before the icon was clicked. In
// every mode, the 256-colour one too, where a highlight is an XOR with 255.
TEST(MenuBar, EveryUseEndsWithNothingSelectedAndNoTrace) {
    struct Action {
        std::string steps;
        const char* what;
    } actions[] = {
        {Choose(1, 1), "QEB DOS Shell"},
        {Choose(1, 2), "the notice"},
        {Choose(1, 3), "the developers"},
        {ReleaseAt(2, 400, 400), "FILE, released outside"},
        {ReleaseAt(2, 120, 47), "FILE, released on the top margin"},
        {ReleaseAt(2, 120, 111), "FILE, released below the last bar"},
        {Choose(3, 4), "VIEW's separator"},
        {Choose(5, 4), "DRAWERS' separator, nothing pending"},
        {ReleaseAt(4, 150, 30), "DISK, released on its title"},
        {Choose(3, 1), "VIEW ALL, which repaints the desk: the highlight is not put back"},
        {Choose(3, 5) + "wait 300\nclick 220 143\n", "SETTINGS, then KEEP"},
    };
    for (const char* adapter : {"vga", "8514", "ega", "cga", "herc"}) {
        const std::string root = MakeTempDir();
        MakeNumberedFiles(root + "/c", 9);
        std::string script = ShotStep(root, "start");
        for (size_t i = 0; i < std::size(actions); ++i)
            script += ClickSlot(i % 2 == 0 ? 1 : 8) + "wait 700\n" + ShotStep(root, "selected" + std::to_string(i)) +
                      actions[i].steps + "wait 300\n" + ShotStep(root, "after" + std::to_string(i));
        const Desk desk = RunDesk(root, script, {"--adapter", adapter});
        const Image start = desk.Shot("start");
        for (size_t i = 0; i < std::size(actions); ++i) {
            EXPECT_FALSE(SamePicture(desk.Shot("selected" + std::to_string(i)), start))
                << adapter << ", " << actions[i].what << ": an icon is highlighted";
            EXPECT_TRUE(SamePicture(desk.Shot("after" + std::to_string(i)), start))
                << adapter << ", " << actions[i].what;
        }
    }
}

// A release on either end of an entry's bar chooses that entry: each FILE
// entry opens its own box, and once it is ended the screen is as before.
TEST(MenuBar, EachFileEntryIsChosenOnItsBar) {
    const std::string root = MakeTempDir();
    MakeNumberedFiles(root + "/c", 5);
    std::string script = ShotStep(root, "start");
    for (int entry = 1; entry <= 6; ++entry) {
        const int barTop = 50 + 10 * (entry - 1);
        const std::string end = entry == 2 ? "click 300 300\n" : "key esc\n";  // GET INFO waits for a click
        for (const auto& [x, y, name] : {std::tuple{103, barTop, "top"}, std::tuple{164, barTop + 9, "bottom"}}) {
            const std::string at = std::to_string(entry) + name;
            script += ReleaseAt(2, x, y) + "wait 300\n" + ShotStep(root, "box" + at) + end + "wait 300\n" +
                      ShotStep(root, "after" + at);
        }
    }
    const Desk desk = RunDesk(root, script);
    const Image start = desk.Shot("start");
    std::vector<Image> boxes;
    for (int entry = 1; entry <= 6; ++entry) {
        const Image top = desk.Shot("box" + std::to_string(entry) + "top");
        const Image bottom = desk.Shot("box" + std::to_string(entry) + "bottom");
        EXPECT_TRUE(SamePicture(top, bottom)) << "entry " << entry << ": both ends of the bar";
        EXPECT_FALSE(SamePicture(top, start)) << "entry " << entry << " opens a box";
        for (size_t other = 0; other < boxes.size(); ++other)
            EXPECT_FALSE(SamePicture(top, boxes[other])) << "entries " << other + 1 << " and " << entry;
        boxes.push_back(top);
        for (const char* end : {"top", "bottom"})
            EXPECT_TRUE(SamePicture(desk.Shot("after" + std::to_string(entry) + end), start)) << "entry " << entry;
    }
}

// VIEW ALL, PARTIAL and PROGRAMS change the mask and show the list again:
// the program view lists the COM files, then the EXE files, then the BAT
// files; PARTIAL takes a typed mask, an empty one, or keeps the old on Esc.
TEST(ViewCommands, TheMaskChangesWhatTheDeskShows) {
    const std::string root = MakeTempDir();
    // Listed by name: A.EXE, B.COM, M.BAT, N.TXT, O.TXT, Z.COM.
    MakeFiles(root + "/c", {"A.EXE", "B.COM", "M.BAT", "N.TXT", "O.TXT", "Z.COM"});
    struct Step {
        std::string steps;
        std::vector<int> shown;  // slots of the start picture, in order
        const char* what;
    } steps[] = {
        {Choose(3, 3), {1, 5, 0, 2}, "PROGRAMS"},
        {Choose(3, 1), {0, 1, 2, 3, 4, 5}, "ALL"},
        {Choose(3, 2) + "wait 200\ntype *.TXT\nkey enter\n", {3, 4}, "PARTIAL *.TXT"},
        {Choose(3, 2) + "wait 200\ntype *.EXE\nkey esc\n", {3, 4}, "PARTIAL, Esc keeps the old mask"},
        {Choose(3, 2) + "wait 200\ntype *.com\nkey enter\n", {1, 5}, "PARTIAL in lower case"},
        {Choose(3, 2) + "wait 200\nkey enter\n", {}, "PARTIAL, an empty mask"},
        {Choose(3, 1), {0, 1, 2, 3, 4, 5}, "ALL again"},
    };
    std::string script = ShotStep(root, "start");
    for (size_t i = 0; i < std::size(steps); ++i)
        script += steps[i].steps + "wait 300\n" + ShotStep(root, std::to_string(i));
    const Desk desk = RunDesk(root, script);
    const Image start = desk.Shot("start");
    ASSERT_EQ(IconCount(start), 6);
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Image pic = desk.Shot(std::to_string(i));
        ASSERT_EQ(IconCount(pic), int(steps[i].shown.size())) << steps[i].what;
        for (size_t k = 0; k < steps[i].shown.size(); ++k)
            EXPECT_TRUE(SameIcon(pic, int(k), start, steps[i].shown[k])) << steps[i].what << ", slot " << k;
        EXPECT_TRUE(Highlighted(pic).empty()) << steps[i].what;
    }
}

// The VIEW commands keep the scroll position: a shorter list can leave the
// page empty until the up arrow is used.
TEST(ViewCommands, TheScrollPositionIsKept) {
    const std::string root = MakeTempDir();
    MakeNumberedFiles(root + "/c", 20);
    MakeFiles(root + "/c", {"P1.COM", "P2.EXE", "P3.BAT"});
    const std::string steps[] = {"click 623 445\n", Choose(3, 1), Choose(3, 3), "click 623 33\n", Choose(3, 1)};
    const int icons[] = {16, 16, 0, 3, 23};
    std::string script;
    for (size_t i = 0; i < std::size(steps); ++i) script += steps[i] + "wait 700\n" + ShotStep(root, std::to_string(i));
    const Desk desk = RunDesk(root, script);
    for (size_t i = 0; i < std::size(steps); ++i)
        EXPECT_EQ(IconCount(desk.Shot(std::to_string(i))), icons[i]) << "step " << i + 1;
}

// SETTINGS opens the settings box; CHANGE runs the controller, and the shell
// comes back in the colours it wrote.
TEST(ViewCommands, SettingsRunsTheControllerAndTheShellComesBackInItsColours) {
    const std::string root = MakeTempDir();
    MakeNumberedFiles(root + "/c", 3);
    const SettingsRecord start = TestRecord(7, 3, 2, 14, 5, 11, "C:", "C:\\DOS");
    WriteFile(root + "/c/twik.rec", RecordBytes(start));
    // In the controller: colour 3 to BACKGROUND, pattern 1, its close box.
    const std::string twik = "wait 500\nclick 142 135\nclick 44 70\nclick 74 175\nclick 454 70\nclick 605 15\n";
    const Desk desk = RunDesk(root, ShotStep(root, "start") + Choose(3, 5) + "wait 300\n" + ShotStep(root, "box") +
                                        "click 340 143\n" + twik + "wait 500\n" + ShotStep(root, "after"));
    SettingsRecord changed = start;
    changed.backgroundColor = 3;
    changed.deskPattern = 1;
    EXPECT_TRUE(DesktopDrawnIn(desk.Shot("start"), start, 479, 296, 296));
    EXPECT_EQ(desk.Shot("box").At(170, 18), kPalette16[start.foregroundColor]) << "the settings box";
    EXPECT_EQ(ReadFile(root + "/c/twik.rec"), RecordBytes(changed));
    EXPECT_TRUE(DesktopDrawnIn(desk.Shot("after"), changed, 479, 296, 296));
}

// The parent-directory box goes up one level a click; in a root it does
// nothing, and the desk keeps its page and its selection.
TEST(ParentBox, GoesUpOneLevelAndInARootDoesNothing) {
    const std::string root = MakeTempDir();
    MakeNumberedFiles(root + "/c", 7);                   // C:\ holds L1 and 7 files
    MakeNumberedFiles(root + "/c/L1", 2);                // C:\L1 holds L2 and 2 files
    MakeNumberedFiles(root + "/c/L1/L2", 4);
    const std::string steps[] = {kParentBox, kParentBox, ClickSlot(3), kParentBox, kParentBox};
    std::string script = ShotStep(root, "start");
    for (size_t i = 0; i < std::size(steps); ++i) script += steps[i] + "wait 700\n" + ShotStep(root, std::to_string(i));
    const Desk desk = RunDesk(root, script, {}, "L1/L2");
    EXPECT_EQ(IconCount(desk.Shot("start")), 4);
    EXPECT_EQ(IconCount(desk.Shot("0")), 3) << "C:\\L1";
    EXPECT_EQ(IconCount(desk.Shot("1")), 8) << "C:\\";
    EXPECT_EQ(Highlighted(desk.Shot("2")), std::vector<int>{3});
    for (const char* step : {"3", "4"}) {
        EXPECT_TRUE(SamePicture(desk.Shot(step), desk.Shot("2"))) << "in the root, step " << step;
    }
}

// A held parent box climbs like a held key: one level on the press, one
// more after 400 ms and one every 100 ms after that, up to the root.
TEST(ParentBox, AHeldBoxClimbsAtTheArrowsPace) {
    struct Case {
        int holdMs;
        int icons;  // of the directory it ends in
        const char* why;
    } cases[] = {
        {50, 5, "a click: one level"},
        {200, 5, "held 200 ms"},
        {480, 4, "held 480 ms"},
        {650, 2, "held 650 ms"},
        {3000, 8, "held to the root"},
    };
    for (const Case& c : cases) {
        const std::string root = MakeTempDir();
        MakeNumberedFiles(root + "/c", 7);  // each level holds the next and one file more than the one above
        std::string dir = root + "/c";
        for (int level = 1; level <= 5; ++level) {
            dir += "/L" + std::to_string(level);
            MakeNumberedFiles(dir, level + (level == 5 ? 1 : 0));
        }
        // C:\ 8 icons, L1 2, L2 3, L3 4, L4 5, L5 6.
        const Desk desk = RunDesk(root,
                                  ShotStep(root, "start") + "move 16 30\npress left\nwait " + std::to_string(c.holdMs) +
                                      "\nrelease left\nwait 700\n" + ShotStep(root, "end"),
                                  {}, "L1/L2/L3/L4/L5");
        EXPECT_EQ(IconCount(desk.Shot("start")), 6);
        EXPECT_EQ(IconCount(desk.Shot("end")), c.icons) << c.why;
    }
}
