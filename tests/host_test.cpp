// The host layer: the mouse driver's functions, the virtual clock and when
// script input takes effect, key reads, close requests, screenshots, the
// end of a used-up script and the machine options. Scripted runs happen in
// a forked copy of this binary (MachineRun never returns from a program).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "dos/dos.h"
#include "host/host.h"
#include "host/hostbackend.h"
#include "host/machine.h"
#include "mousedriver/mousedriver.h"
#include "dos/screen.h"
#include "tests/harness.h"

using ::testing::ExitedWithCode;

// The hand: screen mask rows 0-15, then cursor mask rows 0-15.
static const uint16_t kHand[32] = {
    0xE1FF, 0xE1FF, 0xE1FF, 0xE1FF, 0xE1FF, 0xE000, 0xE000, 0xE000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x9001,
    0x1E00, 0x1200, 0x1200, 0x1200, 0x1200, 0x13FF, 0x1249, 0x1249,
    0xF249, 0x9001, 0x9001, 0x9001, 0x8001, 0x8001, 0x8001, 0x8FFE,
};

// One driver function, raised the way the programs raise it.
static dos::Registers Call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    dos::Registers r = {};
    r.ax = ax, r.bx = bx, r.cx = cx, r.dx = dx;
    dos::intr(0x33, r);
    return r;
}

static void UseScreen(int width, int height) {
    screen.width = width;
    screen.height = height;
    screen.colors = 16;
    for (int i = 0; i < 16; i++) screen.palette[i] = kPalette16[i];
}

static void FreshDriver() {
    UseScreen(640, 480);
    MouseDriverSetInstalled(true);
    for (int b = 0; b < 3; b++) MouseDriverButton(b, false);
    Call(0);
}

// --- the driver, in this process ----------------------------------------

TEST(MouseDriver, ResetAnswersThePresenceTest) {
    FreshDriver();
    dos::Registers r = Call(0);
    EXPECT_EQ(r.ax, 0xFFFF);
    EXPECT_EQ(r.bx, 3) << "three buttons";
    MouseDriverSetInstalled(false);
    r = Call(0);
    EXPECT_EQ(r.ax, 0) << "no driver: nothing answers";
    MouseDriverSetInstalled(true);
}

TEST(MouseDriver, ShowAndHideNestThroughTheCounter) {
    struct Case {
        const char* ops;  // s show, h hide, 0 reset
        bool visible;
    };
    const Case cases[] = {
        {"0", false},          // a reset leaves it at -1
        {"0s", true},
        {"0shhs", false},      // two hides need two shows
        {"0shhss", true},
        {"0sss", true},        // show stops at 0 ...
        {"0sssh", false},      // ... so one hide is enough
        {"0sh", false},
        {"0s0", false},        // a reset hides it again
    };
    for (const Case& c : cases) {
        FreshDriver();
        for (const char* p = c.ops; *p; p++) Call(*p == 's' ? 1 : *p == 'h' ? 2 : 0);
        EXPECT_EQ(MouseDriverCursor().visible, c.visible) << c.ops;
    }
}

TEST(MouseDriver, PositionAndButtonsInScreenPixels) {
    FreshDriver();
    MouseDriverMotion(100, 200);
    MouseDriverButton(0, true);
    MouseDriverButton(2, true);
    dos::Registers r = Call(3);
    EXPECT_EQ(r.bx, 5) << "left and middle";
    EXPECT_EQ(r.cx, 100);
    EXPECT_EQ(r.dx, 200);
    MouseDriverButton(0, false);
    MouseDriverButton(2, false);

    struct Case {
        int x, y, wantX, wantY;
    };
    const Case clamps[] = {{-5, -9, 0, 0}, {700, 500, 639, 479}, {639, 479, 639, 479}};
    for (const Case& c : clamps) {
        MouseDriverMotion(c.x, c.y);
        r = Call(3);
        EXPECT_EQ(r.cx, c.wantX) << c.x;
        EXPECT_EQ(r.dx, c.wantY) << c.y;
    }
    Call(4, 0, 320, 100);  // set position
    r = Call(3);
    EXPECT_EQ(r.cx, 320);
    EXPECT_EQ(r.dx, 100);
    Call(7, 0, 10, 20);    // limits
    Call(8, 0, 30, 40);
    MouseDriverMotion(0, 479);
    r = Call(3);
    EXPECT_EQ(r.cx, 10);
    EXPECT_EQ(r.dx, 40);
}

TEST(MouseDriver, ReleaseCountsClearOnReadingAndKeepTheLastPosition) {
    FreshDriver();
    MouseDriverMotion(10, 11);
    MouseDriverButton(0, true);
    MouseDriverButton(0, false);
    MouseDriverMotion(20, 21);
    MouseDriverButton(0, true);
    MouseDriverMotion(30, 31);  // released somewhere else than pressed
    MouseDriverButton(0, false);
    MouseDriverButton(1, true);
    MouseDriverMotion(40, 41);
    MouseDriverButton(1, false);

    dos::Registers r = Call(6, 0);
    EXPECT_EQ(r.bx, 2);
    EXPECT_EQ(r.cx, 30);
    EXPECT_EQ(r.dx, 31);
    r = Call(6, 0);
    EXPECT_EQ(r.bx, 0) << "read once, cleared";
    EXPECT_EQ(r.cx, 30) << "the last release stays";
    r = Call(6, 1);
    EXPECT_EQ(r.bx, 1) << "the right button has its own count";
    EXPECT_EQ(r.cx, 40);
    r = Call(6, 2);
    EXPECT_EQ(r.bx, 0);
    r = Call(6, 7);
    EXPECT_EQ(r.bx, 0) << "no such button";

    MouseDriverButton(0, true);
    MouseDriverButton(0, false);
    Call(0);
    EXPECT_EQ(Call(6, 0).bx, 0) << "a reset clears the counters";
}

// The wheel extension: function 11h answers 574Dh with CX bit 0 and turns
// the report on; from then on BH of function 3 holds the signed notches
// since the last call, cleared on reading. Before it, and after a reset,
// BH stays 0 whatever the wheel does, so a program that never asks sees
// the buttons alone.
TEST(MouseDriver, TheWheelIsReportedInBhOnceAskedFor) {
    FreshDriver();
    MouseDriverWheel(3);
    EXPECT_EQ(Call(3).bx, 0) << "not asked for";
    dos::Registers r = Call(0x11);
    EXPECT_EQ(r.ax, 0x574D);
    EXPECT_EQ(r.cx & 1, 1) << "a wheel is there";
    EXPECT_EQ(Call(3).bx, 0) << "what came before the question is dropped";

    MouseDriverWheel(2);
    MouseDriverWheel(1);
    MouseDriverButton(0, true);
    r = Call(3);
    EXPECT_EQ(r.bx >> 8, 3) << "notches add up";
    EXPECT_EQ(r.bx & 0xFF, 1) << "BL keeps the buttons";
    MouseDriverButton(0, false);
    EXPECT_EQ(Call(3).bx, 0) << "read once, cleared";
    MouseDriverWheel(-2);
    EXPECT_EQ(int8_t(Call(3).bx >> 8), -2) << "away from the user is negative";
    MouseDriverWheel(500);
    EXPECT_EQ(int8_t(Call(3).bx >> 8), 127) << "a byte's worth at most";

    Call(0);
    MouseDriverWheel(1);
    EXPECT_EQ(Call(3).bx, 0) << "a reset forgets the question";
}

TEST(MouseDriver, TheCursorIsDrawnFromTheShapeAtItsHotSpot) {
    FreshDriver();
    MouseDriverSetShapeSource(kHand);
    Call(9, 3, 0);
    Call(1);
    MouseDriverMotion(20, 10);
    MouseCursorView v = MouseDriverCursor();
    EXPECT_EQ(v.hotX, 3);
    EXPECT_EQ(v.hotY, 0);
    EXPECT_EQ(v.screenMask[15], 0x9001);
    EXPECT_EQ(v.cursorMask[15], 0x8FFE);

    // A frame of colour 6 with one pixel of colour 9; the shape's top left
    // is (17, 10).
    static uint8_t frame[640 * 480];
    std::memset(frame, 6, sizeof frame);
    frame[(10 + 15) * 640 + 17] = 9;
    MouseDriverOverlay(frame, 640, 480, 16);
    struct Probe {
        int col, row;
        uint8_t colour;
        const char* what;
    };
    const Probe probes[] = {
        {3, 0, 15, "the finger tip: every bit set"},
        {2, 0, 6, "left of it: unchanged"},
        {4, 1, 0, "inside the finger: cleared"},
        {0, 15, 9 ^ 15, "the bottom left corner: inverted"},
        {3, 15, 6, "bottom row, unchanged"},
        {15, 15, 6, "bottom right, unchanged"},
        {15, 14, 15, "the right edge"},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(frame[(10 + p.row) * 640 + 17 + p.col], p.colour) << p.what;
    EXPECT_EQ(frame[10 * 640 + 20], 15) << "the hot spot is at the pointer";

    // Hidden, and near the screen's edge, nothing is drawn outside it.
    std::memset(frame, 6, sizeof frame);
    Call(2);
    MouseDriverOverlay(frame, 640, 480, 16);
    EXPECT_EQ(frame[10 * 640 + 20], 6);
    Call(1);
    MouseDriverMotion(639, 479);
    static uint8_t small[4 * 4];
    UseScreen(4, 4);
    MouseDriverMotion(3, 3);
    std::memset(small, 6, sizeof small);
    MouseDriverOverlay(small, 4, 4, 16);
    EXPECT_EQ(small[3 * 4 + 3], 15);
    UseScreen(640, 480);
}

TEST(HostClock, DelaysMoveTheVirtualClockExactly) {
    uint64_t start = HostNowMs();
    HostDelay(1234);
    EXPECT_EQ(HostNowMs() - start, 1234u);
    HostDelay(0);
    EXPECT_EQ(HostNowMs() - start, 1234u);
}

// --- scripted runs, each in a forked copy ------------------------------

// Runs entry on the machine of the options and the script text, as a
// program would; ends the process like the program would.
static void RunOnMachine(std::vector<std::string> options, const std::string& script, void (*entry)(),
                         std::string dir = "") {
    RunEntryOnMachine(dir.empty() ? MakeTempDir() : dir, std::move(options), script, entry);
}

static void WaitForLeftPress() {
    while (!(Call(3).bx & 1)) {
    }
}

// The shell's icon click: a press, 500 ms, then the release count.
static void IconClickLike() {
    MouseDriverSetInstalled(true);
    Call(0);
    WaitForLeftPress();
    HostDelay(500);
    dos::Registers r = Call(6, 0);
    std::fprintf(stderr, "releases %d at %d,%d\n", r.bx, r.cx, r.dx);
    std::exit(0);
}

TEST(HostScript, ReleasesDuringADelayAreCounted) {
    struct Case {
        const char* script;
        const char* report;
    };
    const Case cases[] = {
        {"click 100 120", "releases 1 at 100,120"},
        {"dblclick 30 40", "releases 2 at 30,40"},
        // The release comes after the 500 ms are over.
        {"move 5 6\npress left\nwait 600\nrelease left", "releases 0 at 0,0"},
        // Moved while held, released inside the delay.
        {"move 5 6\npress left\nwait 100\nmove 50 60\nwait 100\nrelease left", "releases 1 at 50,60"},
        // A command without a time of its own waits for the next poll.
        {"click 1 2\nclick 3 4", "releases 1 at 1,2"},
    };
    for (const Case& c : cases)
        EXPECT_EXIT(RunOnMachine({}, c.script, IconClickLike), ExitedWithCode(0), c.report) << c.script;
}

// Reports where the pointer is after each of two 200 ms delays.
static void PositionsOverDelays() {
    Call(0);
    Call(3);
    HostDelay(200);
    dos::Registers a = Call(3);
    HostDelay(200);
    dos::Registers b = Call(3);
    std::fprintf(stderr, "at %d,%d then %d,%d\n", a.cx, a.dx, b.cx, b.dx);
    std::exit(0);
}

TEST(HostScript, TimedInputTakesEffectAtItsTime) {
    EXPECT_EXIT(RunOnMachine({}, "move 1 1\nwait 300\nmove 50 50\nwait 10\nmove 60 60", PositionsOverDelays),
                ExitedWithCode(0), "at 1,1 then 60,60");
}

// The buttons just before and just after a press that is due after 300
// waits of 9999999 ms: waits that add up past the range of an int.
static void ButtonsAroundALatePress() {
    Call(0);
    HostDelay(2999999000u);
    int before = Call(3).bx;
    HostDelay(1000);
    std::fprintf(stderr, "buttons %d then %d at %llu\n", before, Call(3).bx,
                 (unsigned long long)HostNowMs());
    std::exit(0);
}

TEST(HostScript, LongWaitsThatAddUpPastAnIntKeepTheirTime) {
    std::string script;
    for (int i = 0; i < 300; i++) script += "wait 9999999\n";
    script += "press left\n";
    EXPECT_EXIT(RunOnMachine({}, script, ButtonsAroundALatePress), ExitedWithCode(0),
                "buttons 0 then 1 at 30000000[0-9][0-9]\n");
}

static void PollForever() {
    Call(0);
    for (;;) Call(3);
}

TEST(HostScript, AUsedUpScriptEndsTheRunWithCode3) {
    EXPECT_EXIT(RunOnMachine({}, "click 10 10\nwait 5000", PollForever), ExitedWithCode(3), "used up");
    EXPECT_EXIT(RunOnMachine({}, "", PollForever), ExitedWithCode(3), "used up");
    // A key the program never asks for cannot be delivered.
    EXPECT_EXIT(RunOnMachine({}, "move 1 1\ntype x", PollForever), ExitedWithCode(3),
                "line 2: the program does not wait for a key");
}

// With a script file its name is said; a headless run without one says
// "the script" alone, with no gap where the name would be.
TEST(HostScript, TheUsedUpMessageReadsWellWithAndWithoutAFileName) {
    EXPECT_EXIT(RunOnMachine({}, "", PollForever), ExitedWithCode(3),
                "qeb: the script is used up and the program still runs");
    EXPECT_EXIT(RunOnMachine({}, "wait 10", PollForever), ExitedWithCode(3),
                "qeb: the script /[^ ]*/script\\.txt is used up and the program still runs");
    EXPECT_EXIT(RunOnMachine({}, "move 1 1\ntype x", PollForever), ExitedWithCode(3),
                "qeb: script /[^ ]*/script\\.txt line 2: the program does not wait for a key");
}

static void ReadKeysUntilEnter() {
    std::string got;
    for (;;) {
        dos::delay(10);
        int k = HostReadKey();
        got += std::to_string(k) + " ";
        if (k == 13) break;
    }
    std::fprintf(stderr, "keys %s\n", got.c_str());
    std::exit(0);
}

TEST(HostScript, KeysArriveOneAtATimeWhenTheProgramWaits) {
    // The scan code after an extended key's 0 is lost to the next read's
    // flush, as the programs expect.
    EXPECT_EXIT(RunOnMachine({}, "type aZ 9\nkey up\nkey esc\nkey backspace\nkey enter", ReadKeysUntilEnter),
                ExitedWithCode(0), "keys 97 90 32 57 0 27 8 13 \n");
    EXPECT_EXIT(RunOnMachine({}, "type ab", ReadKeysUntilEnter), ExitedWithCode(3),
                "used up while the program waits for a key");
}

static void OnClose() {
    std::fprintf(stderr, "closed at %llu\n", (unsigned long long)HostNowMs());
    std::exit(0);
}

static void PollWithCloseHandler() {
    MachineSetCloseHandler(OnClose);
    PollForever();
}

static void DelayWithCloseHandler() {
    MachineSetCloseHandler(OnClose);
    HostDelay(100000);
    std::fprintf(stderr, "the delay ended\n");
    std::exit(1);
}

static void TerminateSelf() {
    MachineSetCloseHandler(OnClose);
    std::raise(SIGTERM);
    PollForever();
}

static void PollWithoutHandler() {
    PollForever();
}

TEST(HostScript, CloseEndsTheProgramFromInsideItsWait) {
    EXPECT_EXIT(RunOnMachine({}, "close", PollWithCloseHandler), ExitedWithCode(0), "closed at");
    EXPECT_EXIT(RunOnMachine({}, "wait 250\nclose", DelayWithCloseHandler), ExitedWithCode(0), "closed at 250");
    EXPECT_EXIT(RunOnMachine({}, "wait 100000", TerminateSelf), ExitedWithCode(0), "closed at");
    EXPECT_EXIT(RunOnMachine({}, "close\nwait 1000", PollWithoutHandler), ExitedWithCode(0), "");
}

// Draws a mark at each left press on a 64 x 48 screen, shows the hand.
static void MarkPresses() {
    UseScreen(64, 48);
    std::memset(screen.pixels, 1, 64 * 48);
    screen.drawCount++;
    HostOpenScreen(64, 48);
    Call(0);
    MouseDriverSetShapeSource(kHand);
    Call(9, 3, 0);
    Call(1);
    bool wasDown = false;
    for (;;) {
        dos::Registers r = Call(3);
        bool down = r.bx & 1;
        if (down && !wasDown) {
            screen.pixels[r.dx * 64 + r.cx] = 14;
            screen.drawCount++;
        }
        wasDown = down;
    }
}

static const char* const kMarkScript =
    "click 10 20\n"
    "wait 100\n"
    "click 40 30\n"
    "move 40 30\n"
    "screenshot plain.png\n"
    "screenshot sub/../with-cursor.png cursor\n";

TEST(HostScript, ScreenshotsShowThePaletteColoursAndTheCursorAsPresented) {
    std::string dir = MakeTempDir();
    std::filesystem::create_directories(dir + "/sub");
    EXPECT_EXIT(RunOnMachine({}, kMarkScript, MarkPresses, dir), ExitedWithCode(3), "used up");
    Image plain, cursor;
    ASSERT_TRUE(ReadPng(dir + "/plain.png", plain));
    ASSERT_TRUE(ReadPng(dir + "/with-cursor.png", cursor));
    ASSERT_EQ(plain.width, 64);
    ASSERT_EQ(plain.height, 48);
    EXPECT_EQ(plain.At(10, 20), 0xFFFF55u);
    EXPECT_EQ(plain.At(40, 30), 0xFFFF55u);
    EXPECT_EQ(plain.At(0, 0), 0x0000AAu);
    EXPECT_EQ(plain.At(41, 31), 0x0000AAu) << "no cursor in the plain one";
    EXPECT_EQ(cursor.At(40, 30), 0xFFFFFFu) << "finger tip at the pointer";
    EXPECT_EQ(cursor.At(41, 31), 0x000000u) << "inside the finger";
    EXPECT_EQ(cursor.At(10, 20), 0xFFFF55u);
}

TEST(HostScript, TheSameScriptGivesTheSameScreenshotBytes) {
    const char* script = "click 3 4\nwait 77\ndblclick 20 21\nclick 63 47 right\nwait 5\nscreenshot a.png cursor\n";
    std::string bytes[2];
    for (std::string& b : bytes) {
        std::string dir = MakeTempDir();
        EXPECT_EXIT(RunOnMachine({}, script, MarkPresses, dir), ExitedWithCode(3), "");
        b = ReadFile(dir + "/a.png");
    }
    ASSERT_FALSE(bytes[0].empty());
    EXPECT_EQ(bytes[0], bytes[1]);
}

TEST(HostScript, AScreenshotThatCannotBeWrittenEndsTheRunNamingTheLine) {
    EXPECT_EXIT(RunOnMachine({}, "screenshot here.png\nscreenshot nowhere/x.png", MarkPresses), ExitedWithCode(2),
                "line 2: cannot write the screenshot nowhere/x.png");
}

// --- a child program takes over the script and hands it back -----------

// Waits for a left press, then for its release; reports both.
static void ConsumeOneClick(const char* who) {
    Call(0);
    dos::Registers press;
    do press = Call(3);
    while (!(press.bx & 1));
    uint64_t pressedAt = HostNowMs();
    dos::Registers release;
    do release = Call(6, 0);
    while (release.bx == 0);
    std::fprintf(stderr, "%s saw %d,%d at %llu, released at %llu\n", who, press.cx, press.dx,
                 (unsigned long long)pressedAt, (unsigned long long)HostNowMs());
}

static void ChildEntry() {
    ConsumeOneClick("child");
    std::exit(0);
}

static void ParentWithChild() {
    ConsumeOneClick("parent");
    MachineBeforeChild();
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        // The child starts afresh from what the parent left in the
        // environment, as an exec'd program would.
        char arg0[] = "twik";
        char* argv[] = {arg0, nullptr};
        std::exit(MachineRun(1, argv, "twik", ChildEntry));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    MachineAfterChild();
    ConsumeOneClick("parent again");
    std::exit(0);
}

TEST(HostScript, AChildProgramGoesOnWithTheScriptAndTheClock) {
    EXPECT_EXIT(RunOnMachine({}, "click 1 1\nwait 1000\nclick 2 2\nwait 1000\nclick 3 3", ParentWithChild),
                ExitedWithCode(0),
                "parent saw 1,1 at 0, released at 50\n.*child saw 2,2 at 1050, released at 1100\n"
                ".*parent again saw 3,3 at 2100, released at 2150");
}

// A child's exit code comes back on both paths: a program started on the
// text screen's terminal (as from its icon), and one that COMMAND.COM
// starts on its own terminal, run from a batch file as an icon runs one.
static void ChildrenThatExitWith3() {
    dos::exec("C:\\EXIT3.EXE", "");
    std::fprintf(stderr, "on the text screen: %d\n", dos::dosexitcode());
    dos::exec("A:\\COMMAND.COM", "/C C:\\GO.BAT");
    std::exit(0);
}

TEST(MachineChild, AChildsExitCodeComesBackOnTheTextScreenAndThroughCommandCom) {
    const std::string dir = MakeTempDir(), c = dir + "/c";
    std::filesystem::create_directories(c);
    WriteFile(c + "/exit3", "#!/bin/sh\nexit 3\n");
    chmod((c + "/exit3").c_str(), 0755);
    WriteFile(c + "/go.bat", "@ECHO OFF\r\nC:\\EXIT3\r\nIF ERRORLEVEL 4 ECHO above>C:\\RESULT.TXT\r\n"
                             "IF ERRORLEVEL 3 IF NOT ERRORLEVEL 4 ECHO three>C:\\RESULT.TXT\r\n");
    EXPECT_EXIT(RunOnMachine({"--drive", "C=" + c, "--drive", "A=" + std::string(QEB_DISKETTE_DIR)}, "",
                             ChildrenThatExitWith3, dir),
                ExitedWithCode(0), "on the text screen: 3\n");
    std::ifstream result(c + "/result.txt");
    std::string line;
    std::getline(result, line);
    EXPECT_EQ(line, "three\r") << "COMMAND.COM's IF ERRORLEVEL after the child";
}

// --- machine options, through the real program ---------------------------

TEST(MachineOptions, BadOptionsAreRefusedNamingTheOption) {
    std::string dir = MakeTempDir();
    struct Case {
        std::vector<std::string> options;
        std::string named;
    };
    const Case cases[] = {
        {{"--floppies", "5"}, "--floppies 5"},
        {{"--floppies"}, "--floppies: needs a value"},
        {{"--adapter", "svga"}, "--adapter svga"},
        {{"--scale", "0"}, "--scale 0"},
        {{"--scale", "2", "--fullscreen"}, "--scale and --fullscreen"},
        {{"--drive", "C=" + dir + "/missing"}, "no such folder"},
        {{"--drive", "J=" + dir}, "--drive J="},
        {{"--drive", dir}, "--drive " + dir},
        {{"--drive", "D=" + dir, "--drive", "d=/"}, "drive D is given twice"},
        {{"--drive", "D=" + dir + ":TWELVE_CHARS"}, "at most 11"},
        {{"--script", dir + "/none.txt"}, "--script"},
        {{"--mouse"}, "--mouse: unknown option"},
        {{"stray"}, "stray: unexpected word"},
    };
    for (const Case& c : cases) {
        ProgramRun run;
        run.options = c.options;
        RunResult r = RunProgram(run);
        EXPECT_EQ(r.exitCode, 2) << c.named;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line: " << r.err;
    }
}

TEST(MachineOptions, HelpAndVersionAnswerAndEnd) {
    ProgramRun run;
    run.options = {"--help"};
    RunResult r = RunProgram(run);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("--drive L=DIR[:LABEL]"), std::string::npos);
    run.options = {"--version"};
    r = RunProgram(run);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "qeb 2.0\n");
}

// --- the real programs ---------------------------------------------------

TEST(MachineDisplay, NoDisplayIsNoGraphicsHardwareAndTheReasonGoesToStandardError) {
    ProgramRun run;
    run.options = {};  // the window
    run.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    RunResult r = RunProgram(run);
    EXPECT_EQ(r.exitCode, 1);
    const std::string line = "Graphic init error: Graphics hardware not detected\n";
    ASSERT_GE(r.out.size(), line.size()) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - line.size()), line);
    EXPECT_NE(r.err.find("qeb: no display"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "said once: " << r.err;
}

// The window system's libraries come with the window module, which only a
// run with a window opens: a headless run loads none of them, and a program
// whose module is missing says so and finds no graphics hardware.
TEST(MachineDisplay, TheWindowModuleIsLoadedOnlyForAWindow) {
    ProgramRun run;
    run.script = "close\n";
    run.env = {{"LD_DEBUG", "libs"}};  // the dynamic loader names what it opens
    RunResult r = RunProgram(run);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.err.find("libc.so"), std::string::npos) << "the loader said nothing";
    EXPECT_EQ(r.err.find("SDL"), std::string::npos) << "headless, SDL was loaded";
    EXPECT_EQ(r.err.find("qeb-sdl"), std::string::npos);

    const std::string alone = MakeTempDir();
    const std::string copy = alone + "/qeb";
    std::filesystem::copy_file(QEB_BINARY, copy);
    std::filesystem::permissions(copy, std::filesystem::perms(0755));
    ProgramRun windowed;
    windowed.binary = copy;
    windowed.options = {};
    windowed.env = {{"DISPLAY", ":99"}};
    r = RunProgram(windowed);
    EXPECT_EQ(r.exitCode, 1);
    const std::string line = "Graphic init error: Graphics hardware not detected\n";
    ASSERT_GE(r.out.size(), line.size()) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - line.size()), line);
    EXPECT_NE(r.err.find("qeb: cannot load the window backend qeb-sdl.so"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(alone + "/qeb-sdl.so"), std::string::npos) << "where it looked: " << r.err;
}

// The shell runs twik from its icon; the script goes on inside twik (which
// sees the shell's adapter and drives) and back in the shell.
static const char* const kIntoTheChildAndBack =
    "wait 4000\n"
    "dblclick 44 70\n"     // TWIK.EXE, the first icon
    "wait 600\n"
    "type C:\\\n"          // the command tail: twik's start directory
    "key enter\n"
    "wait 3000\n"
    "screenshot twik.png cursor\n"
    "close\n"              // twik writes its settings and ends
    "wait 500\n"
    "screenshot pause.png\n"  // its banner on the parent's text screen, the pause after it
    "key enter\n"
    "wait 4000\n"
    "screenshot back.png cursor\n"
    "click 605 15\n";

// The picture without the box that shows the free space, which follows
// whatever else writes to the disk.
static Image WithoutFreeSpace(const Image& pic, int boxTop) {
    Image out = pic;
    for (int y = boxTop; y < std::min(boxTop + 20, pic.height); y++)
        for (int x = 400; x < 600 && x < pic.width; x++)
            for (int c = 0; c < 3; c++) out.rgb[(size_t(y) * pic.width + x) * 3 + c] = 0;
    return out;
}

TEST(MachineChild, AScriptedRunGoesIntoAChildProgramAndBackTheSameEveryTime) {
    Image twik[2], back[2];
    for (int i = 0; i < 2; i++) {
        std::string dir = MakeTempDir();
        std::filesystem::create_directories(dir + "/c");
        std::filesystem::copy_file(TWIK_BINARY, dir + "/c/twik");
        ProgramRun run;
        run.dir = dir;
        run.options = {"--headless", "--adapter", "ega", "--drive", "C=" + dir + "/c"};
        run.script = kIntoTheChildAndBack;
        RunResult r = RunProgram(run);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        Image pause;
        ASSERT_TRUE(ReadPng(dir + "/pause.png", pause));
        EXPECT_EQ(TextRow(pause, 1), "ZORVEL v2.0 GUI set up controller") << "twik ran on the text screen";
        ASSERT_TRUE(ReadPng(dir + "/twik.png", twik[i])) << "a screenshot taken inside the child";
        ASSERT_TRUE(ReadPng(dir + "/back.png", back[i]));
        EXPECT_EQ(twik[i].height, 350) << "the child has the parent's adapter";
        EXPECT_TRUE(std::filesystem::exists(dir + "/c/twik.rec")) << "twik ended by the close request";
        twik[i] = WithoutFreeSpace(twik[i], 90);
        back[i] = WithoutFreeSpace(back[i], 325);
    }
    EXPECT_EQ(twik[0].rgb, twik[1].rgb);
    EXPECT_EQ(back[0].rgb, back[1].rgb);
    EXPECT_NE(twik[0].rgb, back[0].rgb);
}

// Captures go to the pictures folder the user's folder list names
// ("$HOME/..." expanded), or the one XDG_PICTURES_DIR names, as long as it
// exists; otherwise to the current folder.
TEST(HostCapture, ThePicturesFolderOrElseTheCurrentOne) {
    const std::string home = MakeTempDir();
    std::filesystem::create_directories(home + "/config");
    WriteFile(home + "/config/user-dirs.dirs",
              "# written by the desktop\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    EXPECT_EXIT(
        {
            setenv("HOME", home.c_str(), 1);
            setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
            unsetenv("XDG_PICTURES_DIR");
            if (chdir(home.c_str()) != 0) std::exit(9);
            std::string cwd = std::filesystem::current_path();
            if (HostPicturesFolder() != cwd) std::exit(1);  // Bilder does not exist yet
            std::filesystem::create_directories(home + "/Bilder");
            if (HostPicturesFolder() != home + "/Bilder") std::exit(2);
            std::filesystem::create_directories(home + "/Shots");
            setenv("XDG_PICTURES_DIR", (home + "/Shots").c_str(), 1);
            if (HostPicturesFolder() != home + "/Shots") std::exit(3);
            setenv("XDG_PICTURES_DIR", "relative/path", 1);
            if (HostPicturesFolder() != cwd) std::exit(4);
            std::exit(0);
        },
        ExitedWithCode(0), "");
}
