// The system diskette through the shell's menus with the default settings
// (DOS path "A:\"): the DISK menu runs its utilities, and FILE COPY onto A:
// is refused with its message.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "command_support.h"
#include "harness.h"

using namespace commands;
namespace fs = std::filesystem;

namespace {

constexpr int kFileMenu = 2, kDiskMenu = 4;
enum { kCopy = 1, kDelete = 3 };
enum { kLabel = 1, kDiskCopy = 2, kCheckDisk = 3, kFormat = 4 };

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

TEST(DisketteMenus, CheckDiskAndDiskCopyRunFromTheSystemDiskette) {
    DisketteMachine m;
    WriteFile(m.d + "/one.txt", "one");
    fs::create_directories(m.d + "/sub");
    WriteFile(m.d + "/sub/two.txt", "two!");
    RunResult r = m.Run(ChooseFromMenu(kDiskMenu, kCheckDisk) + Enter("d:") + kPauseEnter + "wait 500\n" +
                        ChooseFromMenu(kDiskMenu, kDiskCopy) + Enter("d: e:") + "wait 500\n" + Shot("after"));
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    EXPECT_NE(r.out.find("Press return to continue."), std::string::npos) << r.out;
    EXPECT_EQ(ReadFile(m.e + "/sub/two.txt"), "two!") << "DISKCOPY D: E:";
    EXPECT_EQ(ReadFile(m.e + "/one.txt"), "one");
    EXPECT_EQ(ReadFile(m.d + "/one.txt"), "one") << "the source stays";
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
