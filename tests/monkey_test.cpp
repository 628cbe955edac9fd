// Long runs of random presses over the whole screen of both programs, from a
// fixed seed: nothing may crash, hang or end the program early, and twik
// still leaves a whole settings record. The close box is left out until the
// end, and so are the places that open a text prompt. In the shell, menus
// are pulled down too, with the pointer wandering before the release, and
// each command they start is given the keys or the click that end it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "tests/harness.h"
#include "tests/monkey.h"

namespace {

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
        run.script = MonkeyPresses(MonkeyProgram::shell, seed, 4000);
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
        // The DOS PATH icon is left out: its text prompt presses cannot answer.
        run.script = MonkeyPresses(MonkeyProgram::controller, seed, 4000);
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
