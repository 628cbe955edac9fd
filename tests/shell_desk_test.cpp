// The desk through scripted presses on the real qeb: selecting icons,
// entering folders, the scroll arrows and the drive bar, over fixture
// folders mapped as drives. Pictures are probed at the icon buttons.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/geometry.h"
#include "tests/desk_probes.h"
#include "tests/harness.h"

namespace {

std::string DoubleClickSlot(int slot) {
    return "dblclick " + std::to_string(SlotLeft(slot) + 15) + " " + std::to_string(SlotTop(slot) + 15) + "\n";
}

const std::string kDownArrow = "click 623 445\n";
const std::string kUpArrow = "click 623 33\n";

// count files F00.TXT ... in dir (they list in that order).
void MakeFiles(const std::string& dir, int count, const std::string& stem = "F") {
    std::filesystem::create_directories(dir);
    for (int i = 0; i < count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%s%02d.TXT", stem.c_str(), i);
        WriteFile(dir + "/" + name, "x");
    }
}

// A run of steps, each followed by a screenshot; the pictures in the same
// order, the first one the desk before any step.
struct Shots {
    RunResult run;
    std::vector<Image> pictures;
};

// Runs qeb with drive C: the folder c of root, plus the options.
Shots RunSteps(const std::string& root, const std::vector<std::string>& options,
               const std::vector<std::string>& steps) {
    std::string script = kSettle + "screenshot 0.png\n";
    for (size_t i = 0; i < steps.size(); ++i)
        script += steps[i] + "wait 700\nscreenshot " + std::to_string(i + 1) + ".png\n";
    script += "close\n";
    ProgramRun run;
    run.options.push_back("--drive");
    run.options.push_back("C=" + root + "/c");
    run.options.insert(run.options.end(), options.begin(), options.end());
    run.script = script;
    Shots result;
    result.run = RunProgram(run);
    for (size_t i = 0; i <= steps.size(); ++i) {
        Image pic;
        ReadPng(result.run.dir + "/" + std::to_string(i) + ".png", pic);
        result.pictures.push_back(pic);
    }
    return result;
}

}  // namespace

// Each step's expected highlight; "same" steps must leave the picture as
// it was.
TEST(DeskSelect, ClicksMoveTheHighlightAndMissesChangeNothing) {
    std::string d = MakeTempDir();
    MakeFiles(d + "/c", 10);
    struct Step {
        std::string action;
        std::vector<int> highlighted;
        bool same;
        const char* why;
    } steps[] = {
        {ClickSlot(0), {0}, false, "a click highlights"},
        {ClickSlot(3), {3}, false, "a second click moves the highlight"},
        {ClickSlot(3), {3}, true, "a click on the highlighted icon keeps it"},
        {"click 160 70\n", {3}, true, "between two columns"},
        {"click 290 98\n", {3}, true, "between two rows"},
        {ClickSlot(12), {3}, true, "after the last entry"},
        {"click 130 54\n", {3}, true, "y 54 is above the grid's zone"},
        {ClickSlot(8, "right"), {8}, false, "the right button selects too"},
        {"click 20 460\n", {8}, true, "outside every zone"},
        {"move 130 70\npress middle\nwait 50\nrelease middle\n", {8}, true, "the middle button alone"},
        {"move 440 70\npress left\npress right\nwait 50\nrelease right\nwait 50\nrelease left\n", {5}, false,
         "both buttons: the wait ends when they are let go"},
    };
    std::vector<std::string> actions;
    for (const Step& s : steps) actions.push_back(s.action);
    Shots shots = RunSteps(d, {}, actions);
    ASSERT_EQ(shots.run.exitCode, 0) << shots.run.err;
    ASSERT_GT(shots.pictures[0].width, 0);
    EXPECT_EQ(IconCount(shots.pictures[0]), 10);
    EXPECT_TRUE(Highlighted(shots.pictures[0]).empty());
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Image& pic = shots.pictures[i + 1];
        ASSERT_GT(pic.width, 0) << steps[i].why;
        EXPECT_EQ(Highlighted(pic), steps[i].highlighted) << steps[i].why;
        if (steps[i].same) {
            EXPECT_TRUE(SamePicture(pic, shots.pictures[i])) << steps[i].why;
        }
    }
}

// Only the first four rows answer; the fifth and later are drawn only.
TEST(DeskSelect, FifthRowDoesNothing) {
    std::string d = MakeTempDir();
    MakeFiles(d + "/c", 40);
    Shots shots = RunSteps(d, {}, {ClickSlot(28), ClickSlot(27), ClickSlot(29)});
    ASSERT_EQ(shots.run.exitCode, 0) << shots.run.err;
    EXPECT_EQ(IconCount(shots.pictures[0]), 40);
    EXPECT_TRUE(SamePicture(shots.pictures[1], shots.pictures[0])) << "a click on the fifth row";
    EXPECT_EQ(Highlighted(shots.pictures[2]), std::vector<int>{27});
    EXPECT_TRUE(SamePicture(shots.pictures[3], shots.pictures[2]));
}

// The same pixels in the box from (x, y), w by h.
bool SameBox(const Image& a, const Image& b, int x, int y, int w, int h) {
    for (int py = y; py < y + h; ++py)
        for (int px = x; px < x + w; ++px)
            if (a.At(px, py) != b.At(px, py)) return false;
    return a.width > 0 && b.width > 0;
}

// The 200-line screen shows two rows; the place of a third lies on the
// status boxes, and a click there neither highlights nor opens anything.
TEST(DeskSelect, RowsNotShownDoNothing) {
    std::string d = MakeTempDir();
    for (int i = 1; i <= 15; ++i) std::filesystem::create_directories(d + "/c/D" + std::to_string(10 + i));
    MakeFiles(d + "/c/D25", 3);  // entry 15, the first of the third row
    Shots shots = RunSteps(d, {"--adapter", "cga"}, {"click 44 185\n", "dblclick 44 185\n", ClickSlot(7)});
    ASSERT_EQ(shots.run.exitCode, 0) << shots.run.err;
    const Image& start = shots.pictures[0];
    ASSERT_EQ(start.height, 200);
    EXPECT_TRUE(SameBox(shots.pictures[1], start, 29, 170, 31, 30)) << "a click on the third row's place";
    EXPECT_TRUE(SameBox(shots.pictures[2], start, 0, 0, 640, 175)) << "a double click there";
    EXPECT_FALSE(SameBox(shots.pictures[3], start, 29, 112, 31, 31)) << "the second row answers";
}

// A double click enters a folder, whatever its attributes, and shows the
// folder's first page with nothing selected.
TEST(DeskOpen, DoubleClickEntersFolders) {
    std::string d = MakeTempDir();
    for (int i = 1; i <= 8; ++i) std::filesystem::create_directories(d + "/c/D" + std::to_string(i));
    MakeFiles(d + "/c/D8", 9, "G");
    MakeFiles(d + "/c/.hid", 3, "H");  // listed as HID, hidden
    MakeFiles(d + "/c/ro", 12, "R");
    chmod((d + "/c/ro").c_str(), 0555);  // read-only; writable again at the end
    MakeFiles(d + "/c", 6);
    // Directories come first by name: D1..D8, HID, RO, then the files.
    struct Case {
        std::vector<std::string> steps;
        int icons;
        const char* why;
    } cases[] = {
        {{DoubleClickSlot(8)}, 3, "a hidden folder"},
        {{DoubleClickSlot(9)}, 12, "a read-only folder"},
        {{kDownArrow, DoubleClickSlot(0)}, 9, "a folder reached by scrolling opens at its first row"},
        {{DoubleClickSlot(10)}, 16, "a file is only selected"},
    };
    for (const Case& c : cases) {
        Shots shots = RunSteps(d, {}, c.steps);
        ASSERT_EQ(shots.run.exitCode, 0) << c.why << "\n" << shots.run.err;
        EXPECT_EQ(IconCount(shots.pictures[0]), 16);
        const Image& last = shots.pictures.back();
        EXPECT_EQ(IconCount(last), c.icons) << c.why;
        EXPECT_EQ(Highlighted(last), c.icons == 16 ? std::vector<int>{10} : std::vector<int>{}) << c.why;
    }
    chmod((d + "/c/ro").c_str(), 0755);
}

// One click on an arrow moves one row; the arrows stop at the top and at
// the last row that holds entries. The icons shown tell the first row.
TEST(DeskScroll, ArrowsMoveOneRowPerClick) {
    struct Case {
        int entries;
        std::vector<std::string> steps;
        std::vector<int> icons;  // after each step
        const char* why;
    } cases[] = {
        {14, {kDownArrow, kDownArrow}, {7, 7}, "14 entries scroll once"},
        {15, {kDownArrow, kDownArrow, kDownArrow, kUpArrow}, {8, 1, 1, 8}, "15 entries scroll twice"},
        {15, {kUpArrow}, {15}, "the up arrow at the top"},
        {15, {kDownArrow, "click 617 30\n"}, {8, 15}, "the arrow's part under the drive bar"},
        {15, {"click 623 200\n"}, {15}, "between the arrows"},
        {52, {kDownArrow + "wait 50\n" + kDownArrow}, {38}, "two quick clicks, two rows"},
    };
    for (const Case& c : cases) {
        std::string d = MakeTempDir();
        MakeFiles(d + "/c", c.entries);
        Shots shots = RunSteps(d, {}, c.steps);
        ASSERT_EQ(shots.run.exitCode, 0) << c.why << "\n" << shots.run.err;
        EXPECT_EQ(IconCount(shots.pictures[0]), std::min(c.entries, kGridSlots)) << c.why;
        for (size_t i = 0; i < c.icons.size(); ++i)
            EXPECT_EQ(IconCount(shots.pictures[i + 1]), c.icons[i]) << c.why << ", step " << i + 1;
    }
}

// A held arrow moves one row on the press, one more after 400 ms and one
// every 100 ms after that, and stops at the last row. Every press starts
// with the long wait, also after a hold that ended off the arrow.
TEST(DeskScroll, HeldArrowRepeatsLikeAKey) {
    auto hold = [](int ms) {
        return "move 623 445\npress left\nwait " + std::to_string(ms) + "\nrelease left\n";
    };
    struct Case {
        std::string steps;
        int topRow;
        const char* why;
        int files = 52;  // last row 7; each first row shows a different count
    } cases[] = {
        {hold(200), 1, "held 200 ms"},
        {hold(480), 2, "held 480 ms"},
        // The press, then 400, 500, ... 900 ms: paced by the clock, not by
        // counting the wait's own polls.
        {hold(950), 7, "held 950 ms, far from the last row", 97},  // 48 icons then, 49 a row sooner
        {hold(3000), 7, "held to the last row"},
        {"move 623 445\npress left\nwait 450\nmove 20 460\nwait 100\nrelease left\nwait 300\n" + hold(150), 3,
         "a hold let go off the arrow, then a slow click"},
    };
    for (const Case& c : cases) {
        std::string d = MakeTempDir();
        MakeFiles(d + "/c", c.files);
        Shots shots = RunSteps(d, {}, {c.steps});
        ASSERT_EQ(shots.run.exitCode, 0) << shots.run.err;
        EXPECT_EQ(IconCount(shots.pictures[1]), std::min(kGridSlots, c.files - 7 * c.topRow)) << c.why;
    }
}

// The highlight follows the redraw: a click that changes nothing keeps it;
// one that redraws takes it away, and the next click highlights one icon
// only. A scroll click's release is not half of a later double click.
TEST(DeskScroll, SelectionFollowsTheRedraw) {
    std::string d = MakeTempDir();
    std::filesystem::create_directories(d + "/c/DIR");
    MakeFiles(d + "/c/DIR", 2, "G");
    MakeFiles(d + "/c", 14);
    Shots shots = RunSteps(d, {}, {ClickSlot(2), kUpArrow, "click 623 200\n", ClickSlot(4), kDownArrow,
                                   ClickSlot(1), kUpArrow, ClickSlot(0)});
    ASSERT_EQ(shots.run.exitCode, 0) << shots.run.err;
    EXPECT_EQ(Highlighted(shots.pictures[2]), std::vector<int>{2}) << "the up arrow at the top";
    EXPECT_EQ(Highlighted(shots.pictures[3]), std::vector<int>{2}) << "between the arrows";
    EXPECT_EQ(Highlighted(shots.pictures[4]), std::vector<int>{4}) << "the kept highlight moves";
    EXPECT_TRUE(Highlighted(shots.pictures[5]).empty()) << "a scroll";
    EXPECT_EQ(Highlighted(shots.pictures[6]), std::vector<int>{1});
    EXPECT_EQ(IconCount(shots.pictures[8]), 15) << "a single click after a scroll does not open DIR";
    EXPECT_EQ(Highlighted(shots.pictures[8]), std::vector<int>{0});
}

// The drive bar with one floppy: A: at 248, C: at 288, D: at 328.
TEST(DeskDrives, ButtonsChangeDriveOrNothing) {
    std::string d = MakeTempDir();
    MakeFiles(d + "/c", 5);
    MakeFiles(d + "/d", 11, "E");
    Shots shots = RunSteps(d, {"--drive", "D=" + d + "/d", "--no-diskette"},
                           {ClickSlot(1), "click 263 33\n", "click 283 33\n", ClickSlot(3), "click 245 33\n", "click 343 33\n",
                            "click 303 33\n", "click 380 33\n"});
    ASSERT_EQ(shots.run.exitCode, 0) << shots.run.err;
    EXPECT_EQ(IconCount(shots.pictures[0]), 5);
    EXPECT_TRUE(SamePicture(shots.pictures[2], shots.pictures[1])) << "A: without a disk";
    EXPECT_EQ(Highlighted(shots.pictures[2]), std::vector<int>{1});
    EXPECT_TRUE(SamePicture(shots.pictures[3], shots.pictures[2])) << "between two buttons";
    EXPECT_EQ(Highlighted(shots.pictures[4]), std::vector<int>{3}) << "the kept highlight moves";
    EXPECT_TRUE(SamePicture(shots.pictures[5], shots.pictures[4])) << "x 245, left of the first button";
    EXPECT_EQ(IconCount(shots.pictures[6]), 11) << "D: shows its own files";
    EXPECT_TRUE(Highlighted(shots.pictures[6]).empty());
    EXPECT_EQ(IconCount(shots.pictures[7]), 5) << "back on C:";
    EXPECT_TRUE(SamePicture(shots.pictures[8], shots.pictures[7])) << "a fourth button's place, no fourth drive";
}

// Is there a drive button at x: its raised plate in the icon colour.
static bool DriveButtonAt(const Image& pic, int x) { return pic.At(x + 5, 30) == kIconFace; }

// C: and E: with one floppy: the bar reads A, C, D, E; D: lies in the gap,
// a drive that is not ready, so its button does nothing; E:'s works.
TEST(DeskDrives, ADriveAfterAGapKeepsItsButton) {
    std::string d = MakeTempDir();
    MakeFiles(d + "/c", 5);
    MakeFiles(d + "/e", 9, "E");
    Shots shots = RunSteps(d, {"--drive", "E=" + d + "/e"}, {"click 343 33\n", "click 383 33\n"});
    ASSERT_EQ(shots.run.exitCode, 0) << shots.run.err;
    for (int x : {248, 288, 328, 368}) EXPECT_TRUE(DriveButtonAt(shots.pictures[0], x)) << "a button at " << x;
    EXPECT_FALSE(DriveButtonAt(shots.pictures[0], 408)) << "four buttons, no fifth";
    EXPECT_TRUE(SamePicture(shots.pictures[1], shots.pictures[0])) << "D: is not ready";
    EXPECT_EQ(IconCount(shots.pictures[2]), 9) << "E: shows its own files";

    // The letters: the same bar as with C:, D: and E: all mapped.
    std::filesystem::create_directories(d + "/d");
    Shots full = RunSteps(d, {"--drive", "D=" + d + "/d", "--drive", "E=" + d + "/e"}, {});
    ASSERT_EQ(full.run.exitCode, 0) << full.run.err;
    for (int y = 25; y <= 40; ++y)
        for (int x = 248; x < 420; ++x)
            ASSERT_EQ(shots.pictures[0].At(x, y), full.pictures[0].At(x, y)) << "the bar reads A, C, D, E: " << x << ", " << y;
}

// Two floppies and drives up to H: all eight buttons answer, the seventh
// and eighth (x 488, 528) select G: and H:.
TEST(DeskDrives, EveryButtonOfAFullBarAnswers) {
    std::string d = MakeTempDir();
    MakeFiles(d + "/c", 5);
    MakeFiles(d + "/g", 3, "G");
    MakeFiles(d + "/h", 12, "H");
    Shots shots = RunSteps(d, {"--floppies", "2", "--drive", "G=" + d + "/g", "--drive", "H=" + d + "/h"},
                           {"click 503 33\n", "click 543 33\n", "click 583 33\n"});
    ASSERT_EQ(shots.run.exitCode, 0) << shots.run.err;
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(DriveButtonAt(shots.pictures[0], 248 + 40 * i)) << "button " << i + 1;
    EXPECT_EQ(IconCount(shots.pictures[1]), 3) << "G:";
    EXPECT_EQ(IconCount(shots.pictures[2]), 12) << "H:";
    EXPECT_TRUE(SamePicture(shots.pictures[3], shots.pictures[2])) << "beyond the last button";
}

// The wheel over the desk scrolls a row a notch, as the arrows do, and
// stops at the top and at lastTopRow; over the status boxes it does nothing.
TEST(DeskWheel, NotchesScrollRowByRowAndStopAtTheEnds) {
    std::string d = MakeTempDir();
    MakeFiles(d + "/c", 30);  // rows 0 to 4: lastTopRow 4
    Shots shots = RunSteps(d, {},
                           {"move 300 200\nwheel down\n", "wheel up\n", "wheel down 2\n", "wheel down 9\n",
                            "wheel up\n", "wheel up 10\n", "move 300 465\nwheel down\n", "move 623 300\nwheel down\n"});
    ASSERT_EQ(shots.run.exitCode, 0) << shots.run.err;
    const int want[] = {30, 23, 30, 16, 2, 9, 30, 30, 23};  // 30 - 7 * topRow
    for (size_t i = 0; i < std::size(want); ++i) EXPECT_EQ(IconCount(shots.pictures[i]), want[i]) << "picture " << i;
    EXPECT_TRUE(SamePicture(shots.pictures[2], shots.pictures[0])) << "back at the top";

    Shots arrow = RunSteps(d, {}, {kDownArrow});
    ASSERT_EQ(arrow.run.exitCode, 0) << arrow.run.err;
    EXPECT_TRUE(SamePicture(shots.pictures[1], arrow.pictures[1])) << "a notch is a click on the down arrow";
}
