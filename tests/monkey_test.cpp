// Long runs of random presses over the whole screen of both programs, from a
// fixed seed: nothing may crash, hang or end the program early, and twik
// still leaves a whole settings record. The close box is left out until the
// end, and so are the places that open a text prompt.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <random>
#include <string>

#include "tests/harness.h"
#include "tests/monkey.h"

namespace {

struct Zone {
    int x0, y0, x1, y1;
};

// A script of `count` random clicks and double clicks (left and right) with
// pauses, avoiding the zones, then a screenshot and the close box.
std::string RandomPresses(unsigned seed, int count, std::initializer_list<Zone> avoid) {
    std::mt19937 random(seed);
    auto pick = [&](int low, int high) { return low + int(random() % unsigned(high - low + 1)); };
    std::string script = "wait 4000\n";
    for (int i = 0; i < count;) {
        const int x = pick(0, 639), y = pick(0, 479);
        bool skip = false;
        for (const Zone& z : avoid) skip = skip || (x >= z.x0 && x <= z.x1 && y >= z.y0 && y <= z.y1);
        if (skip) continue;
        ++i;
        const int kind = pick(0, 9);
        if (kind < 6) script += "click " + std::to_string(x) + " " + std::to_string(y) + (kind < 2 ? " right\n" : "\n");
        else if (kind < 8) script += "dblclick " + std::to_string(x) + " " + std::to_string(y) + "\n";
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
        run.options = {"--headless", "--drive", "C=" + disk + ":MONKEY", "--drive", "D=" + other, "--floppies", "2"};
        run.script = RandomPresses(seed, 4000, {kCloseBox});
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
