// The shell's side of the settings: LoadSettings and the CURRENT SETTINGS
// box with KEEP and CHANGE. The menus that open the box are not built yet,
// so a forked copy of this binary runs the shell's start-up on a scripted
// machine and then opens the box itself; CHANGE runs the real twik.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "controller/settingsfile.h"
#include "kit/kit.h"
#include "mouse/mouse.h"
#include "dos/dos.h"
#include "dos/dos_exec.h"
#include "graphics/graph.h"
#include "host/machine.h"
#include "shell/shell.h"
#include "tests/harness.h"
#include "tests/settings_support.h"

using ::testing::ExitedWithCode;

namespace {

const SettingsRecord kWords = TestRecord(7, 3, 2, 14, 5, 11, "C:", "C:\\DOS");

// What the forked copy is to do, set before the fork.
std::string machineDir;     // host folder of drive C:
std::string machineDDir;    // host folder of drive D:, when mapped
std::string reportPath;     // where the copy writes what it saw
std::string startDir;       // LoadSettings: the start directory to use
std::string workDir;        // the current directory before the step

void Report(const std::string& text) {
    std::ofstream(reportPath) << text;
}

std::string State() {
    ShortString<80> dir = dos::getdir(0);
    dos::ioresult();
    char colours[96];
    std::snprintf(colours, sizeof colours, "%d %d %d %d %d %d", desktop.backgroundColor, desktop.deskPattern,
                  desktop.deskColor, desktop.foregroundColor, desktop.blotColor, desktop.iconColor);
    return "dir " + std::string(dir.view()) + ", colours " + colours + ", drive " +
           std::string(desktop.dosDrive.view()) + ", path " + std::string(desktop.dosPath.view());
}

std::string StateOf(const char* dir, const SettingsRecord& r) {
    char colours[96];
    std::snprintf(colours, sizeof colours, "%d %d %d %d %d %d", r.backgroundColor, r.deskPattern, r.deskColor,
                  r.foregroundColor, r.blotColor, r.iconColor);
    auto text = [](const uint8_t* p, int cap) { return std::string(reinterpret_cast<const char*>(p + 1), std::min<int>(p[0], cap)); };
    return "dir " + std::string(dir) + ", colours " + colours + ", drive " +
           text(reinterpret_cast<const uint8_t*>(&r.dosDrive), 2) + ", path " +
           text(reinterpret_cast<const uint8_t*>(&r.dosPath), 80);
}

// Runs entry as the shell would run, in the host folder `cwd`.
void RunOnMachine(const std::string& cwd, const std::string& script, void (*entry)()) {
    std::vector<std::string> options = {"--drive", "C=" + machineDir};
    if (!machineDDir.empty()) options.insert(options.end(), {"--drive", "D=" + machineDDir});
    RunEntryOnMachine(cwd, options, script, entry);
}

void LoadOnMachine() {
    StartGraphics();
    settextstyle(SMALL_FONT, HORIZ_DIR, 4);
    dos::chdir(workDir);
    dos::ioresult();
    desktop.startDir = startDir;
    LoadSettings();
    Report(State() + ", pending " + std::to_string(dos::ioresult()));
    std::exit(0);
}

}  // namespace

TEST(LoadSettings, ReadsTheStartDirectorysFileAndLeavesTheCurrentDirectoryAlone) {
    struct Case {
        const char* what;
        const char* start;     // startDir
        const char* fileAt;    // host folder (under C: or D:) holding twik.rec, or null
        bool onD;
        bool found;
    };
    const Case cases[] = {
        {"the same drive", "C:\\SHELL", "shell", false, true},
        {"another drive", "D:\\SHELL", "shell", true, true},
        {"another drive, no file there", "D:\\SHELL", nullptr, true, false},
        {"the root: C:\\twik.rec", "C:\\", "", false, true},
        {"a start directory that cannot be entered", "C:\\GONE", "work", false, false},
        {"a drive that does not exist", "E:\\", "work", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        machineDir = MakeTempDir();
        machineDDir = MakeTempDir();
        reportPath = machineDir + "/report.txt";
        for (const std::string& d : {machineDir, machineDDir}) {
            std::filesystem::create_directory(d + "/shell");
            std::filesystem::create_directory(d + "/work");
        }
        if (c.fileAt) WriteFile((c.onD ? machineDDir : machineDir) + "/" + c.fileAt + "/twik.rec", RecordBytes(kWords));
        startDir = c.start;
        workDir = "C:\\WORK";
        EXPECT_EXIT(RunOnMachine(machineDir, "", LoadOnMachine), ExitedWithCode(0), "");
        EXPECT_EQ(ReadFile(reportPath), StateOf("C:\\WORK", c.found ? kWords : DefaultSettings()) + ", pending 0");
    }
}

// --- the CURRENT SETTINGS box ---------------------------------------------

namespace {

// The shell's start in C:\SHELL, then (when workDir is set) a change to
// that directory, then a wait for one click (the script's screenshot of the
// desk comes first), then the box; what the shell holds afterwards is
// reported, and the main loop runs until the close box.
void DialogOnMachine() {
    desktop.startDir = dos::getdir(0);
    dos::ioresult();
    ShellInit();
    if (!workDir.empty()) {
        dos::chdir(workDir);
        dos::ioresult();
        BuildFileList();
        DrawWorkArea();
        DrawIconGrid();
    }
    MouseWaitClick();
    desktop.desktopRedrawn = false;
    SettingsDialog();
    Report(State() + ", shown " + std::string(desktop.currentDir.view()) + ", redrawn " +
           std::to_string(int(desktop.desktopRedrawn)));
    EventLoop();
    std::exit(0);
}

// A folder C:\SHELL holding twik.rec (kWords) and a TWIK.EXE that notes
// its directory and command line, then runs the real twik.
void MakeShellFolder(bool withTwik) {
    machineDir = MakeTempDir();
    machineDDir.clear();
    reportPath = machineDir + "/report.txt";
    std::filesystem::create_directory(machineDir + "/shell");
    std::filesystem::create_directory(machineDir + "/work");
    WriteFile(machineDir + "/shell/twik.rec", RecordBytes(kWords));
    if (!withTwik) return;
    std::string exe = machineDir + "/shell/twik.exe";
    WriteFile(exe, "#!/bin/sh\nprintf '%s\\n' \"$PWD\" \"$@\" > '" + machineDir + "/twik-args.txt'\n" +
                       "if [ -n \"$REMOVE_WORK\" ]; then rmdir '" + machineDir + "/work'; fi\n" +
                       "exec '" TWIK_BINARY "' \"$@\"\n");
    chmod(exe.c_str(), 0755);
}

// Screenshots go to the folder of drive C:, out of the directories shown.
std::string Shoot(const std::string& name) { return "screenshot " + machineDir + "/" + name + "\n"; }

Image Shot(const std::string& name) {
    Image image;
    EXPECT_TRUE(ReadPng(machineDir + "/" + name, image)) << name;
    return image;
}

// After CHANGE, twik's own presses wait until it polls the mouse: its
// banner's pause and its mouse reset come first.
const std::string kTwikStarts = "wait 500\n";

// The script up to the open box: the desk, the click that opens it, the box.
std::string OpenBox() { return Shoot("before.png") + "click 100 300\nwait 100\n" + Shoot("box.png"); }

}  // namespace

TEST(SettingsDialog, ShowsTheCurrentSettingsAndKeepRestoresTheScreenExactly) {
    MakeShellFolder(false);
    workDir.clear();
    EXPECT_EXIT(RunOnMachine(machineDir + "/shell", OpenBox() + "click 220 143\nwait 100\n" + Shoot("after.png") + "click 605 15\n",
                             DialogOnMachine),
                ExitedWithCode(0), "");
    EXPECT_EQ(ReadFile(reportPath), StateOf("C:\\SHELL", kWords) + ", shown C:\\SHELL, redrawn 0");
    Image before = Shot("before.png"), box = Shot("box.png"), after = Shot("after.png");
    EXPECT_TRUE(DesktopDrawnIn(before, kWords, 479, 296, 296));
    EXPECT_EQ(after.rgb, before.rgb) << "KEEP puts back what was under the box";

    const SettingsRecord& r = kWords;
    const struct { int y, colour; const char* what; } swatches[] = {
        {25, r.foregroundColor, "FOREGROUND"}, {35, r.backgroundColor, "BACKGROUND"}, {45, r.iconColor, "ICON COLOR"},
        {55, r.blotColor, "BLOT COLOR"},       {65, r.deskColor, "DESK COLOR"},
    };
    for (const auto& s : swatches) {
        int y = 18 + s.y;
        EXPECT_EQ(box.At(285, y + 4), kPalette16[s.colour]) << s.what << " swatch";
        EXPECT_EQ(box.At(270, y + 4), kPalette16[r.blotColor]) << s.what << " swatch outline";
        bool label = false;
        for (int x = 185; x < 240; ++x)
            for (int dy = 0; dy < 8; ++dy) label = label || box.At(x, y + dy) == kPalette16[r.iconColor];
        EXPECT_TRUE(label) << s.what << " label in the icon colour";
    }
    for (int y = 94; y < 101; ++y)
        for (int x = 272; x < 298; ++x)
            ASSERT_EQ(box.At(x, y), PatternBit(r.deskPattern, x, y) ? kPalette16[r.foregroundColor] : kPalette16[0])
                << "pattern swatch at " << x << ", " << y;
    for (int y : {103, 113}) {
        bool text = false;
        for (int x = 270; x < 330; ++x)
            for (int dy = 0; dy < 8; ++dy) text = text || box.At(x, y + dy) == kPalette16[r.iconColor];
        EXPECT_TRUE(text) << "the drive and the path at y " << y;
    }
    const struct { int left; const char* what; } buttons[] = {{190, "KEEP"}, {305, "CHANGE"}};
    for (const auto& b : buttons) {
        EXPECT_EQ(box.At(b.left, 143), kPalette16[r.iconColor]) << b.what << " outline";
        EXPECT_EQ(box.At(b.left + 58, 143), kPalette16[r.iconColor]) << b.what << " outline";
        EXPECT_EQ(box.At(b.left + 2, 151), kPalette16[r.blotColor]) << b.what << " fill";
    }
    EXPECT_EQ(box.At(380, 150), kPalette16[r.blotColor]) << "the box's fill";
}

TEST(SettingsDialog, OnlyALeftReleaseInsideAZoneCounts) {
    enum Outcome { stays, keep, change };
    struct Case { int x, y; const char* button; Outcome outcome; };
    const Case cases[] = {
        {192, 143, "", stays},  {195, 143, "", stays}, {196, 143, "", keep},  {250, 143, "", keep},
        {253, 143, "", keep},   {254, 143, "", stays}, {220, 133, "", stays}, {220, 134, "", keep},
        {220, 152, "", keep},   {220, 153, "", stays}, {220, 143, " right", stays},
        {305, 143, "", stays},  {309, 143, "", stays}, {310, 143, "", change}, {368, 143, "", change},
        {369, 143, "", stays},  {340, 133, "", stays}, {340, 152, "", change}, {340, 153, "", stays},
        {340, 143, " right", stays},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y) + c.button);
        MakeShellFolder(true);
        workDir.clear();
        std::string script = OpenBox() + "click " + std::to_string(c.x) + " " + std::to_string(c.y) + c.button + "\n";
        if (c.outcome == stays) script += "wait 200\n" + Shoot("stays.png") + "click 220 143\n";
        if (c.outcome == change) script += kTwikStarts + "click 605 15\n";  // twik's close box
        script += "wait 300\n" + Shoot("after.png") + "click 605 15\n";
        EXPECT_EXIT(RunOnMachine(machineDir + "/shell", script, DialogOnMachine), ExitedWithCode(0), "");
        EXPECT_EQ(ReadFile(reportPath),
                  StateOf("C:\\SHELL", kWords) + ", shown C:\\SHELL, redrawn " + (c.outcome == change ? "1" : "0"));
        EXPECT_EQ(std::filesystem::exists(machineDir + "/twik-args.txt"), c.outcome == change) << "twik ran";
        if (c.outcome == stays) {
            EXPECT_EQ(Shot("stays.png").rgb, Shot("box.png").rgb) << "the box stays";
        }
        if (c.outcome != change) {
            EXPECT_EQ(Shot("after.png").rgb, Shot("before.png").rgb) << "the screen as before the box";
        }
    }
}

TEST(SettingsDialog, ChangeRunsTwikInTheStartDirectoryAndComesBackInItsColours) {
    MakeShellFolder(true);
    workDir = "C:\\WORK";
    // In twik: colour 3 to BACKGROUND, pattern 1 to PATTERN TEX, close box.
    const std::string twik = kTwikStarts + "click 142 135\nclick 44 70\nclick 74 175\nclick 454 70\nclick 605 15\n";
    EXPECT_EXIT(RunOnMachine(machineDir + "/shell", OpenBox() + "click 340 143\n" + twik +
                                                        "wait 300\n" + Shoot("after.png") + "click 605 15\n",
                             DialogOnMachine),
                ExitedWithCode(0), "");
    SettingsRecord changed = kWords;
    changed.backgroundColor = 3;
    changed.deskPattern = 1;
    EXPECT_EQ(ReadFile(reportPath), StateOf("C:\\WORK", changed) + ", shown C:\\WORK, redrawn 1");
    EXPECT_EQ(ReadFile(machineDir + "/twik-args.txt"), machineDir + "/shell\nC:\\SHELL\n")
        << "twik's directory and command line";
    EXPECT_EQ(ReadFile(machineDir + "/shell/twik.rec"), RecordBytes(changed));
    EXPECT_FALSE(std::filesystem::exists(machineDir + "/work/twik.rec"));
    EXPECT_TRUE(DesktopDrawnIn(Shot("after.png"), changed, 479, 296, 296));
}

TEST(SettingsDialog, AControllerThatCannotBeStartedLeavesTheSettingsAsTheyWere) {
    MakeShellFolder(false);  // no TWIK.EXE, and no twik beside the program
    workDir = "C:\\WORK";
    EXPECT_EXIT(RunOnMachine(machineDir + "/shell",
                             OpenBox() + "click 340 143\nwait 300\n" + Shoot("after.png") + "click 605 15\n",
                             [] {
                                 dos::DosSetProgramFolder(machineDir + "/work");
                                 DialogOnMachine();
                             }),
                ExitedWithCode(0), "");
    EXPECT_EQ(ReadFile(reportPath), StateOf("C:\\WORK", kWords) + ", shown C:\\WORK, redrawn 1");
    EXPECT_TRUE(DesktopDrawnIn(Shot("after.png"), kWords, 479, 296, 296)) << "no message, the desk as before";
}

TEST(SettingsDialog, AfterChangeADirectoryThatIsGoneLeavesTheShellInItsStartDirectory) {
    MakeShellFolder(true);
    workDir = "C:\\WORK";
    setenv("REMOVE_WORK", "1", 1);
    EXPECT_EXIT(RunOnMachine(machineDir + "/shell", OpenBox() + "click 340 143\n" + kTwikStarts + "click 605 15\n" +
                                                        "wait 300\n" + Shoot("message.png") + "click 300 300\n" +
                                                        "wait 300\n" + Shoot("after.png") + "click 605 15\n",
                             DialogOnMachine),
                ExitedWithCode(0), "");
    unsetenv("REMOVE_WORK");
    EXPECT_EQ(ReadFile(reportPath), StateOf("C:\\SHELL", kWords) + ", shown C:\\SHELL, redrawn 1");
    Image message = Shot("message.png");
    EXPECT_EQ(message.At(300, 80), kPalette16[kWords.iconColor]) << "the error box, filled in the icon colour";
    EXPECT_TRUE(DesktopDrawnIn(Shot("after.png"), kWords, 479, 296, 296));
}
