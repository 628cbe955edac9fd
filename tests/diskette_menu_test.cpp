// The system diskette through the shell's menus with the default settings
// (DOS path "A:\"): the DISK menu runs its utilities on the text screen,
// RUN gives the interpreter's prompt there, and FILE COPY or DELETE on A: is
// refused with its message.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "command_support.h"
#include "harness.h"

using namespace commands;
namespace fs = std::filesystem;

namespace {

constexpr int kFileMenu = 2, kDiskMenu = 4, kDrawersMenu = 5;
enum { kCopy = 1, kDelete = 3 };
enum { kLabel = 1, kDiskCopy = 2, kCheckDisk = 3, kFormat = 4 };
enum { kRun = 5 };

// The rows of a picture of the text screen, one text.
std::string ScreenText(const Image& pic) {
    std::string text;
    for (int row = 0; row < 25; row++) text += TextRow(pic, row) + "\n";
    return text;
}

// Drives C:, D: and E: as fixture folders, a home of its own (the trash and
// the label store), no settings file: the defaults, "A:\".
struct DisketteMachine {
    std::string dir = MakeTempDir();
    std::string c = dir + "/c", d = dir + "/d", e = dir + "/e", home = dir + "/home";
    DisketteMachine() {
        for (const std::string& f : {c, d, e, home}) fs::create_directories(f);
    }
    RunResult Run(const std::string& steps) const {
        ProgramRun run;
        run.options = {"--headless", "--drive", "C=" + c, "--drive", "D=" + d, "--drive", "E=" + e};
        run.env = {{"HOME", home}, {"XDG_DATA_HOME", home + "/data"}, {"XDG_CONFIG_HOME", home + "/config"}};
        run.script = kSettle + steps + "wait 300\nclose\n";
        return RunProgram(run);
    }
};

}  // namespace

TEST(DisketteMenus, TheDiskMenuRunsTheUtilitiesOfTheSystemDiskette) {
    DisketteMachine m;
    WriteFile(m.d + "/one.txt", "one");
    fs::create_directories(m.d + "/sub");
    WriteFile(m.d + "/sub/two.txt", "two!");
    RunResult r = m.Run(ChooseFromMenu(kDiskMenu, kCheckDisk) + Enter("d:") + "wait 500\n" + Shot("chkdsk") +
                        kPauseEnter + "wait 500\n" + ChooseFromMenu(kDiskMenu, kDiskCopy) + Enter("d: e:") +
                        "wait 500\n" + ChooseFromMenu(kDiskMenu, kLabel) + Enter("c:") + "wait 500\n" +
                        Shot("label") + Enter("menu label") + "wait 500\n" + Shot("after_label") +
                        ChooseFromMenu(kDiskMenu, kFormat) + Enter("d:") + "wait 500\n" + Shot("format") +
                        Enter("y") + "wait 500\n" + Shot("after"));
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    const std::string chkdsk = ScreenText(Picture(r, "chkdsk"));
    EXPECT_NE(chkdsk.find(" 7 bytes in 2 user files"), std::string::npos) << chkdsk;
    EXPECT_NE(chkdsk.find("Press return to continue."), std::string::npos) << chkdsk;
    EXPECT_NE(ScreenText(Picture(r, "label")).find("New volume label"), std::string::npos);
    EXPECT_NE(ReadFile(m.home + "/config/qeb/labels").find("MENU LABEL\t"), std::string::npos);
    EXPECT_NE(ScreenText(Picture(r, "format")).find("WARNING: ALL DATA ON DRIVE D: WILL BE LOST"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(m.d)) << "FORMAT D: after Y";
    EXPECT_EQ(ReadFile(m.home + "/data/Trash/files/one.txt"), "one");
    EXPECT_EQ(ReadFile(m.home + "/data/Trash/files/sub/two.txt"), "two!");
    EXPECT_EQ(ReadFile(m.e + "/sub/two.txt"), "two!") << "DISKCOPY D: E:";
    EXPECT_EQ(ReadFile(m.e + "/one.txt"), "one");
}

// RUN A:\COMMAND.COM: the prompt on the text screen, commands typed there;
// Ctrl-C gives up a line half typed.
TEST(DisketteMenus, RunGivesTheInterpretersPrompt) {
    DisketteMachine m;
    fs::create_directories(m.c + "/sub");
    WriteFile(m.d + "/other.txt", "x");
    // Each line typed after a wait, as a person would.
    RunResult r = m.Run(ChooseFromMenu(kDrawersMenu, kRun) + Enter("a:\\command.com") + Enter("") +
                        "wait 500\n" + Enter("DIR") + Enter("CD SUB") + Enter("D:") + Enter("DIR") +
                        "type DEL *.*\nkey ctrl-C\nwait 300\n" + Enter("EXIT") +
                        Shot("prompt") + kPauseEnter + "wait 500\n");
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    const std::string screen = ScreenText(Picture(r, "prompt"));
    for (const char* want : {"C:\\>CD SUB", "C:\\SUB>D:", "D:\\>DIR", "OTHER    TXT", "D:\\>DEL *.*^C",
                             "D:\\>EXIT", "press return to continue."})
        EXPECT_NE(screen.find(want), std::string::npos) << want << " in\n" << screen;
    EXPECT_EQ(ReadFile(m.d + "/other.txt"), "x") << "Ctrl-C gave the typed line up";
}

TEST(DisketteMenus, FileCommandsOnTheSystemDisketteAreRefused) {
    DisketteMachine m;
    WriteFile(m.c + "/mine.txt", "mine");
    const std::string diskette = QEB_DISKETTE_DIR;
    struct Case {
        std::string steps;
        const char* why;
    } cases[] = {
        {ChooseFromMenu(kFileMenu, kCopy) + Enter("mine.txt") + Enter("a:\\"), "COPY onto A:"},
        {ChooseFromMenu(kFileMenu, kDelete) + Enter("a:\\chkdsk.com"), "DELETE on A:"},
    };
    for (const Case& k : cases) {
        RunResult r = m.Run(k.steps + Shot("message") + kClickAside + Shot("after"));
        ASSERT_EQ(r.exitCode, 0) << k.why << "\n" << r.err;
        EXPECT_FALSE(fs::exists(diskette + "/mine.txt")) << k.why;
        EXPECT_TRUE(fs::exists(diskette + "/CHKDSK.COM")) << k.why;
        const Image message = Picture(r, "message");
        EXPECT_TRUE(MatchesGolden(Crop(message, kFirstPromptBox.left, kFirstPromptBox.top, kFirstPromptBox.right,
                                       kFirstPromptBox.bottom), "diskette_message_write_protected"))
            << k.why;
    }
}
