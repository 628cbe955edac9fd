// The shell's text screen as a person meets it, headless and scripted: the
// banner during the start-up second, a child's output and colours drawn
// through the terminal, a line read by the child from the keys typed, the
// pause after it and the desktop back, full-screen programs driven by keys,
// children that end oddly or write garbage, Ctrl-C, a close meanwhile, and
// the old arrangement with --console terminal.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"

namespace {

const std::string kPause = "  press return to continue.";
const uint32_t kGrey = 0xAAAAAA, kRed = 0xAA0000;

// C: holds one program, A.EXE (a shell script, or a link to a host
// program), and the files a test adds; the program is the first icon.
struct Fixture {
    std::string dir = MakeTempDir();
    std::string c = dir + "/c";
    Fixture() { std::filesystem::create_directories(c); }
    void Script(const std::string& body) const {
        WriteFile(c + "/a", "#!/bin/sh\n" + body);
        chmod((c + "/a").c_str(), 0755);
    }
    void Link(const std::string& target) const { std::filesystem::create_symlink(target, c + "/a"); }
    RunResult Run(const std::string& script, std::vector<std::string> options = {}) const {
        ProgramRun run;
        run.dir = dir;
        run.options = {"--headless", "--drive", "C=" + c};
        run.options.insert(run.options.end(), options.begin(), options.end());
        run.script = script;
        return RunProgram(run);
    }
    Image Picture(const std::string& name) const {
        Image pic;
        ReadPng(dir + "/" + name, pic);
        return pic;
    }
};

// A picture of the first page, then a double click on A.EXE, the tail
// typed and Enter; then what follows, and after it a picture of the desk
// and the close box.
std::string Launch(const std::string& tail, const std::string& then) {
    return "wait 4000\nscreenshot before.png\ndblclick 44 69\nwait 700\n" +
           (tail.empty() ? "" : "type " + tail + "\n") + "key enter\n" + then +
           "wait 500\nscreenshot after.png\nclick 605 15\n";
}

// The same desktop, above the status boxes (the free space moves).
bool SameDesk(const Image& a, const Image& b) {
    if (a.width == 0 || a.width != b.width || a.height != b.height) return false;
    const size_t rows = size_t(a.height - 25);
    return std::equal(a.rgb.begin(), a.rgb.begin() + rows * a.width * 3, b.rgb.begin());
}

}  // namespace

TEST(TextScreenShell, TheBannerIsOnTheTextScreenDuringTheStartUpSecond) {
    Fixture f;
    RunResult r = f.Run("wait 600\nscreenshot banner.png\nwait 10\nscreenshot cursor.png cursor\nwait 3500\nclick 605 15\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Image banner = f.Picture("banner.png");
    ASSERT_EQ(banner.width, 640);
    ASSERT_EQ(banner.height, 400);
    EXPECT_EQ(TextRow(banner, 0), "QEB DOS Shell ver 2.0");
    EXPECT_EQ(CellInk(banner, 0, 0), kGrey) << "light grey on black";
    EXPECT_EQ(banner.At(0, 0), 0x000000u);
    EXPECT_NE(TextRow(banner, 1), "");
    EXPECT_EQ(TextRow(banner, 2), "");
    EXPECT_EQ(banner.At(3, 2 * 16 + 13), 0x000000u);
    EXPECT_EQ(f.Picture("cursor.png").At(3, 2 * 16 + 13), kGrey) << "the cursor at the start of the third line";
    EXPECT_EQ(r.out.substr(0, 22), "QEB DOS Shell ver 2.0\n") << "still copied to standard output";
}

TEST(TextScreenShell, AChildsColouredOutputThenThePauseThenTheDesktop) {
    Fixture f;
    f.Script("printf '\\033[2J\\033[5;10H\\033[31mRED'\n");
    RunResult r = f.Run(Launch("", "screenshot pause.png\nkey enter\n"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Image pause = f.Picture("pause.png");
    ASSERT_EQ(pause.width, 640);
    EXPECT_EQ(TextRow(pause, 4), std::string(9, ' ') + "RED" + kPause) << "the pause at the child's cursor";
    EXPECT_EQ(CellInk(pause, 9, 4), kRed) << "cell (10, 5) shows red glyph pixels";
    EXPECT_EQ(CellInk(pause, 11, 4), kRed);
    EXPECT_EQ(CellInk(pause, 14, 4), kGrey) << "the pause in the console's own colour";
    for (int row : {0, 3, 5, 24}) EXPECT_EQ(TextRow(pause, row), "") << "row " << row;
    EXPECT_TRUE(SameDesk(f.Picture("after.png"), f.Picture("before.png"))) << "the desktop at row 0, nothing selected";
    EXPECT_NE(r.out.find(kPause), std::string::npos);
}

TEST(TextScreenShell, AChildReadsTheLineTypedAndItsArguments) {
    Fixture f;
    f.Script("printf 'name? '\nread x\necho \"got [$x] [$1]\" | tee ../record\n");
    RunResult r = f.Run(Launch("one", "type hello  world\nkey backspace\nkey enter\nscreenshot pause.png\nkey enter\n"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(f.dir + "/record"), "got [hello  worl] [one]\n");
    Image pause = f.Picture("pause.png");
    EXPECT_EQ(TextRow(pause, 0), "name? hello  worl") << "the terminal echoed the keys and the Backspace";
    EXPECT_EQ(TextRow(pause, 1), "got [hello  worl] [one]");
    EXPECT_EQ(TextRow(pause, 2), kPause);
    EXPECT_TRUE(SameDesk(f.Picture("after.png"), f.Picture("before.png")));
}

// vi and less from the host, on a small file, by keys alone.
TEST(TextScreenShell, FullScreenProgramsShowTheirScreenAndReturn) {
    struct Case {
        const char* program;
        std::string tail, keys;
        std::string row0, fileAfter;
    } cases[] = {
        {"/usr/bin/vi", "-u NONE -i NONE notes.txt", "key down\nkey right\ntype x\nscreenshot inside.png\ntype :wq\nkey enter\n",
         "first line", "first line\nscond line\nthird line\n"},
        {"/usr/bin/less", "notes.txt", "key end\nkey pgup\nkey home\nscreenshot inside.png\ntype q\n", "first line",
         "first line\nsecond line\nthird line\n"},
    };
    for (const Case& c : cases) {
        if (!std::filesystem::exists(c.program)) {
            ADD_FAILURE() << c.program << " is missing: scripts/setup.sh installs it";
            continue;
        }
        Fixture f;
        f.Link(c.program);
        WriteFile(f.c + "/notes.txt", "first line\nsecond line\nthird line\n");
        RunResult r = f.Run(Launch(c.tail, c.keys + "screenshot pause.png\nkey enter\n"));
        ASSERT_EQ(r.exitCode, 0) << c.program << "\n" << r.err;
        Image inside = f.Picture("inside.png");
        EXPECT_EQ(TextRow(inside, 0), c.row0) << c.program;
        EXPECT_EQ(TextRow(inside, 1).substr(0, 5), c.fileAfter.substr(11, 5)) << c.program;
        EXPECT_EQ(TextRow(inside, 3).substr(0, 1), "~") << c.program << ": the screen past the file";
        EXPECT_EQ(ReadFile(f.c + "/notes.txt"), c.fileAfter) << c.program;
        Image pause = f.Picture("pause.png");
        std::string lastRows;
        for (int row = 0; row < 25; row++) lastRows += TextRow(pause, row) + "\n";
        EXPECT_NE(lastRows.find(kPause), std::string::npos) << c.program << ": the pause follows\n" << lastRows;
        EXPECT_TRUE(SameDesk(f.Picture("after.png"), f.Picture("before.png"))) << c.program;
    }
}

TEST(TextScreenShell, ChildrenThatNeverReadOrAreKilledComeBackToThePause) {
    struct Case {
        const char* why;
        std::string body;  // of the script A; empty: the file a.exe below
        std::string row0;  // then the pause in row 1
        std::string file = {};
        std::string interpreter = "#!/bin/sh\n";
        mode_t mode = 0755;
    } cases[] = {
        {"never reads its input", "echo sleeping\nsleep 0.3\n", "sleeping"},
        {"killed by a signal", "echo bye\nkill -9 $$\n", "bye"},
        // A child that cannot be started says why.
        {"not a program", "", "A.EXE is not a program the host can run", "not a program", "", 0755},
        {"no permission", "", "Access denied - no permission to run A.EXE", "#!/bin/sh\necho hi\n", "", 0644},
        {"a missing interpreter", "echo never\n", "Missing interpreter /nonexistent/sh for A.EXE", {},
         "#!/nonexistent/sh\n"},
    };
    for (const Case& c : cases) {
        Fixture f;
        if (c.body.empty()) {
            WriteFile(f.c + "/a.exe", c.file);
            chmod((f.c + "/a.exe").c_str(), c.mode);
        } else {
            WriteFile(f.c + "/a", c.interpreter + c.body);
            chmod((f.c + "/a").c_str(), c.mode);
        }
        RunResult r = f.Run(Launch("", "screenshot pause.png\nkey enter\n"));
        ASSERT_EQ(r.exitCode, 0) << c.why << "\n" << r.err;
        Image pause = f.Picture("pause.png");
        EXPECT_EQ(TextRow(pause, 0), c.row0) << c.why;
        EXPECT_EQ(TextRow(pause, 1), kPause) << c.why;
        EXPECT_TRUE(SameDesk(f.Picture("after.png"), f.Picture("before.png"))) << c.why;
    }
}

// A megabyte of random bytes, broken UTF-8, and sequences of every kind:
// the shell survives, the pause comes and the desktop is as before.
TEST(TextScreenShell, GarbageFromAChildNeverHurtsTheShell) {
    struct Case {
        const char* why;
        std::string body;
    } cases[] = {
        {"random bytes", "head -c 1048576 /dev/urandom\n"},
        {"invalid UTF-8", "printf '\\377\\376\\303(\\342\\202 \\360\\237\\230 \\355\\240\\200 end\\n'\n"},
        {"256 colours and unknown modes",
         "printf '\\033[38;5;196mX\\033[48;5;21mY\\033[38;2;1;2;3mZ\\033[?9999h\\033[?1049h\\033[>5;6q"
         "\\033]777;junk\\007\\033[99999;99999H\\033P+q\\033\\\\\\033[8;100;300t\\033[?1000h\\033#8\\033[6n\\033[c'\n"},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.Script(c.body);
        RunResult r = f.Run(Launch("", "screenshot pause.png\nkey enter\n"));
        ASSERT_EQ(r.exitCode, 0) << c.why << "\n" << r.err;
        Image pause = f.Picture("pause.png");
        EXPECT_EQ(pause.width, 640) << c.why;
        EXPECT_TRUE(SameDesk(f.Picture("after.png"), f.Picture("before.png"))) << c.why;
    }
}

TEST(TextScreenShell, CtrlCReachesTheChildOnly) {
    Fixture f;
    f.Script("trap 'echo interrupted > ../record; exit 0' INT\necho ready\nwhile :; do read x; done\n");
    RunResult r = f.Run(Launch("", "key ctrl-c\nscreenshot pause.png\nkey enter\n"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(f.dir + "/record"), "interrupted\n");
    EXPECT_EQ(TextRow(f.Picture("pause.png"), 0), "ready");
    EXPECT_TRUE(SameDesk(f.Picture("after.png"), f.Picture("before.png")));
}

// A close while the child waits for a line ends the child and the shell;
// one during the pause ends the shell. Neither leaves a process behind.
TEST(TextScreenShell, AClosePutsAnEndToTheChildAndTheShell) {
    for (bool duringChild : {true, false}) {
        Fixture f;
        f.Script("echo $$ > ../pid\nread x\n");
        RunResult r = f.Run("wait 4000\ndblclick 44 69\nwait 700\nkey enter\n" +
                            std::string(duringChild ? "close\n" : "wait 100\nkey enter\nclose\n"));
        EXPECT_EQ(r.exitCode, 0) << duringChild << "\n" << r.err;
        std::string pid = ReadFile(f.dir + "/pid");
        ASSERT_FALSE(pid.empty());
        EXPECT_NE(kill(std::stoi(pid), 0), 0) << "the child is gone";
    }
}

// The old arrangement: the child shares the terminal (here the captured
// standard output), the pause never waits when nobody can type.
TEST(TextScreenShell, WithTheConsoleInTheTerminalChildrenWriteThere) {
    Fixture f;
    f.Script("printf 'child says hello\\n'\n");
    RunResult r = f.Run(Launch("", ""), {"--console", "terminal"});
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    EXPECT_NE(r.out.find("child says hello\n" + kPause), std::string::npos) << r.out;
    EXPECT_TRUE(SameDesk(f.Picture("after.png"), f.Picture("before.png")));
    RunResult bad = f.Run("", {"--console", "screen"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("--console screen"), std::string::npos) << bad.err;
}

// A child that writes for ever and never reads still gets the script's
// keys after a while: Ctrl-C ends it, and the run goes on.
TEST(TextScreenShell, AChildThatNeverWaitsStillGetsTheKeys) {
    Fixture f;
    f.Script("exec yes busy\n");
    RunResult r = f.Run(Launch("", "key ctrl-c\nscreenshot pause.png\nkey enter\n"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Image pause = f.Picture("pause.png");
    std::string rows;
    for (int row = 0; row < 25; row++) rows += TextRow(pause, row) + "\n";
    EXPECT_NE(rows.find("busy\n"), std::string::npos) << rows;
    EXPECT_NE(rows.find(kPause), std::string::npos) << rows;
    EXPECT_TRUE(SameDesk(f.Picture("after.png"), f.Picture("before.png")));
}

// One of the system's DOS utilities on the shell's text screen: its key
// and its line come from the keys typed, through the terminal.
TEST(TextScreenShell, ADosUtilityReadsItsKeyAndLineThere) {
    struct Case {
        std::string key;
        const char* code;
    } cases[] = {{"type y\n", "121"}, {"key up\n", "0 72"}, {"key enter\n", "13"}};
    for (const Case& c : cases) {
        Fixture f;
        std::filesystem::copy_file(DOSKEYS_BINARY, f.c + "/a");
        RunResult r = f.Run(Launch("", c.key + "type some words\nkey enter\nscreenshot pause.png\nkey enter\n"));
        ASSERT_EQ(r.exitCode, 0) << c.key << r.err;
        Image pause = f.Picture("pause.png");
        EXPECT_EQ(TextRow(pause, 0), std::string("key? ") + c.code) << c.key;
        EXPECT_EQ(TextRow(pause, 1), "line? some words");
        EXPECT_EQ(TextRow(pause, 2), "done");
        EXPECT_EQ(TextRow(pause, 3), kPause);
        EXPECT_TRUE(SameDesk(f.Picture("after.png"), f.Picture("before.png")));
    }
}

// A child prints 300 numbered lines and waits: Shift+PgUp shows the 12 lines
// before the live screen's above its first 13, a second the 12 before those,
// the wheel moves by 3 rows, Shift+PgDn comes back; a key returns to the live
// screen and reaches the child, and the pause after it scrolls back too.
TEST(TextScreenShell, TheScrollBackShowsTheLinesThatLeftTheTop) {
    Fixture f;
    f.Script("seq -f 'line %g' 1 300\nread x\necho \"got $x\"\n");
    RunResult r = f.Run(Launch("", "screenshot live.png\nkey shift+pgup\nscreenshot back12.png\nkey shift+pgup\n"
                                   "screenshot back24.png\nwheel down\nscreenshot back21.png\nkey shift+pgdn\n"
                                   "screenshot back9.png\ntype y\nkey enter\nscreenshot pause.png\n"
                                   "key shift+pgup\nscreenshot pauseback.png\nkey enter\n"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The live screen: lines 277 to 300, then the row the child reads on.
    const struct { const char* shot; int firstLine; } views[] = {
        {"live.png", 277}, {"back12.png", 265}, {"back24.png", 253}, {"back21.png", 256}, {"back9.png", 268},
    };
    for (const auto& v : views) {
        Image pic = f.Picture(v.shot);
        ASSERT_EQ(pic.width, 640) << v.shot;
        for (int row = 0; row < 25; ++row) {
            const int line = v.firstLine + row;
            EXPECT_EQ(TextRow(pic, row), line <= 300 ? "line " + std::to_string(line) : "") << v.shot << " row " << row;
        }
    }
    Image pause = f.Picture("pause.png");
    EXPECT_EQ(TextRow(pause, 22), "y") << "the typed line, echoed on the live screen";
    EXPECT_EQ(TextRow(pause, 23), "got y") << "the key reached the child";
    EXPECT_EQ(TextRow(pause, 24), kPause);
    Image pauseBack = f.Picture("pauseback.png");
    // The pause's screen begins at line 279; 12 rows back, line 267 is on top.
    for (int row = 0; row < 25; ++row)
        EXPECT_EQ(TextRow(pauseBack, row), "line " + std::to_string(267 + row)) << "pause, 12 back, row " << row;
    EXPECT_TRUE(SameDesk(f.Picture("after.png"), f.Picture("before.png")));
}

// A full-screen program's alternate screen has no scroll-back: Shift+PgUp
// reaches it as PgUp (the terminal echoes the key's sequence).
TEST(TextScreenShell, TheAlternateScreenHasNoScrollBack) {
    Fixture f;
    f.Script("seq 1 100\nprintf '\\033[?1049h\\033[HALT'\nread x\nprintf '\\033[?1049l'\n");
    RunResult r = f.Run(Launch("", "key shift+pgup\nscreenshot alt.png\nkey enter\nkey enter\n"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(TextRow(f.Picture("alt.png"), 0), "ALT^[[5~");
}
