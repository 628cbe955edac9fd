// Long runs of random presses over the whole screen of both programs, from a
// fixed seed: nothing may crash, hang or end the program early, and twik
// still leaves a whole settings record. The close box is left out until the
// end, and so are the places that open a text prompt. In the shell, menus
// are pulled down too, with the pointer wandering before the release, and
// each command they start is given the keys or the click that end it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>

#include "kit/geometry.h"
#include "tests/harness.h"
#include "tests/monkey.h"

namespace {

struct Zone {
    int x0, y0, x1, y1;
};

using Pick = std::function<int(int, int)>;

std::string At(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

// The shell's menus: entries, and the longest entry's length, which sets
// the box's width.
struct MenuShape {
    int entries, longest;
};
constexpr MenuShape kMenuShapes[kMenuCount] = {{3, 24}, {6, 8}, {5, 8}, {5, 8}, {5, 7}};

// What ends the command of (menu, entry) and brings the shell back to its
// loop: Esc for a prompt (some of them answered instead), a click for a box
// that waits for one. A click outside every zone follows, which also ends
// a message box a command may have shown.
std::string EndCommand(int menu, int entry, const Pick& pick) {
    static const char* const masks[] = {"*.T*", "F1*.*", "", "*.#", "?.*"};
    static const char* const dirs[] = {"A", "NEW", "..", "A\\B", "\\", "Z:\\X", ""};
    std::string end;
    if (menu == 2) end = entry == 2 ? "click 300 300\n" : "key esc\n";  // GET INFO waits for a click
    if (menu == 3 && entry == 2) {
        const std::string mask = masks[pick(0, 4)];
        end = pick(0, 2) == 0 ? "key esc\n" : (mask.empty() ? "" : "type " + mask + "\n") + "key enter\n";
    }
    if (menu == 3 && entry == 5) end = "click 220 143\n";  // SETTINGS: KEEP
    if (menu == 4) end = "key esc\n";                       // the utilities would leave the screen
    if (menu == 5 && (entry <= 3 || entry == 5)) {
        const std::string dir = dirs[pick(0, 6)];
        end = entry == 5 || pick(0, 2) == 0 ? "key esc\n" : (dir.empty() ? "" : "type " + dir + "\n") + "key enter\n";
    }
    return "wait 100\n" + end + "wait 300\nclick 20 460\n";
}

// A press on a menu title, the pointer wandering, and a release on an
// entry's bar (its command then run and ended) or away from every box.
std::string MenuChoice(const Pick& pick) {
    const int menu = pick(1, kMenuCount);
    const MenuPlace& place = kMenus[menu - 1];
    const MenuShape& shape = kMenuShapes[menu - 1];
    const bool right = pick(0, 3) == 0;
    const char* button = right ? "right" : "left";
    std::string script = "move " + At(pick(place.zoneLeft, std::min<int>(place.zoneRight, kMenuBarRight)), pick(25, 42)) +
                         "\npress " + std::string(button) + "\nwait " + std::to_string(pick(50, 150)) + "\n";
    // The wait above lets the shell see the press where it was made.
    for (int i = pick(0, 4); i > 0; --i) script += "move " + At(pick(0, 639), pick(0, 200)) + "\nwait 20\n";
    const int entry = pick(0, shape.entries);  // 0: released away from the box
    if (entry == 0) {
        script += "move " + At(pick(0, 639), pick(130, 479)) + "\n";
    } else {
        const int barTop = kMenuTop + 6 + 10 * (entry - 1);
        script += "move " + At(place.boxX + pick(3, shape.longest * 7 + 8), barTop + pick(0, 9)) + "\n";
    }
    script += "wait 30\nrelease " + std::string(button) + "\n";
    return entry == 0 ? script : script + EndCommand(menu, entry, pick);
}

// A script of `count` random clicks and double clicks (left and right) with
// pauses, avoiding the zones, and with menus one step in twelve, then a
// screenshot and the close box.
std::string RandomPresses(unsigned seed, int count, std::initializer_list<Zone> avoid, bool menus = false) {
    std::mt19937 random(seed);
    const Pick pick = [&](int low, int high) { return low + int(random() % unsigned(high - low + 1)); };
    std::string script = "wait 4000\n";
    for (int i = 0; i < count;) {
        const int x = pick(0, 639), y = pick(0, 479);
        bool skip = false;
        for (const Zone& z : avoid) skip = skip || (x >= z.x0 && x <= z.x1 && y >= z.y0 && y <= z.y1);
        if (skip) continue;
        ++i;
        const int kind = pick(0, 11);
        if (kind < 6) script += "click " + At(x, y) + (kind < 2 ? " right\n" : "\n");
        else if (kind < 8) script += "dblclick " + At(x, y) + "\n";
        else if (kind == 11 && menus) script += MenuChoice(pick);
        else script += "wait " + std::to_string(pick(1, 700)) + "\n";
    }
    return script + "screenshot end.png\nclick 605 15\nwait 2000\n";
}

constexpr Zone kCloseBox = {585, 0, 625, 30};

TEST(Monkey, TheShellSurvivesRandomPresses) {
    const std::string disk = MakeTempDir(), other = MakeTempDir();
    for (const char* dir : {"/A", "/A/B", "/C", "/.HID"}) mkdir((disk + dir).c_str(), 0755);
    for (int i = 1; i <= 40; ++i) WriteFile(disk + "/F" + std::to_string(i) + ".TXT", "x");
    WriteFile(disk + "/weird name.txt", "x");
    WriteFile(disk + "/A/B/deep.doc", "x");
    WriteFile(other + "/OTHER.TXT", "x");
    for (unsigned seed : {1u, 2u, 3u}) {
        ProgramRun run;
        // No disk in A:: the system diskette's programs would wait for keys.
        run.options = {"--headless", "--drive", "C=" + disk + ":MONKEY", "--drive", "D=" + other, "--floppies", "2",
                       "--no-diskette"};
        run.script = RandomPresses(seed, 4000, {kCloseBox}, true);
        RunResult r = RunProgram(run);
        EXPECT_EQ(r.exitCode, 0) << "seed " << seed << ": " << r.err;
        Image end;
        EXPECT_TRUE(ReadPng(r.dir + "/end.png", end)) << "seed " << seed;
    }
}

TEST(Monkey, TwikSurvivesRandomPressesAndSavesAWholeRecord) {
    for (unsigned seed : {4u, 5u}) {
        const std::string dir = MakeTempDir();
        ProgramRun run;
        run.binary = TWIK_BINARY;
        run.dir = dir;
        run.options = {"--headless", "--drive", "C=" + dir};
        // The DOS PATH icon opens a text prompt, which presses cannot answer.
        run.script = RandomPresses(seed, 4000, {kCloseBox, {515, 50, 560, 90}});
        RunResult r = RunProgram(run);
        EXPECT_EQ(r.exitCode, 0) << "seed " << seed << ": " << r.err;
        EXPECT_EQ(ReadFile(dir + "/twik.rec").size(), 96u) << "seed " << seed;
    }
}

}  // namespace

// Random mouse and keys over every zone, text prompts included, checked
// against the fixture tree: nothing may change but what a command of the
// script did. qeb_monkey runs the same by hand, 100,000 events at a time.
TEST(Monkey, LongRandomRunsChangeNothingButWhatTheirCommandsDid) {
    for (MonkeyProgram program : {MonkeyProgram::shell, MonkeyProgram::controller}) {
        MonkeyResult r = RunMonkey(program, 11, 2000, 100);
        EXPECT_TRUE(r.ok) << r.report;
    }
}
