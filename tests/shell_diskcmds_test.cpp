// The DISK and DRAWERS menus through scripted presses on the real qeb: the
// disk utilities as a recording stand-in sees them (program, command tail,
// folder), the pause, the desktop rebuilt at its first row; MKDIR, CHDIR and
// RMDIR with their messages; RUN by a path.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "command_support.h"
#include "harness.h"
#include "settings_support.h"

using namespace commands;

namespace {

constexpr int kDiskMenu = 4, kDrawersMenu = 5;
enum DisksEntry { kLabel = 1, kDiskCopy = 2, kCheckDisk = 3, kFormat = 4, kFormatSystem = 5 };
enum DrawersEntry { kMakeDir = 1, kChangeDir = 2, kRemoveDir = 3, kRun = 5 };

const std::string kCheckPause = "Press return to continue.";
const std::string kRunPause = "  press return to continue.";

// A stand-in program that appends its name, its words and its folder to
// the record, one line each run: "CHKDSK.COM [D:] /host/folder".
void WriteRecorder(const std::string& path, const std::string& record) {
    WriteFile(path, "#!/bin/sh\n{ printf '%s' \"$(basename \"$0\" | tr a-z A-Z)\"; for a in \"$@\"; do printf ' [%s]' "
                    "\"$a\"; done; printf ' %s\\n' \"$(pwd)\"; } >> '" +
                        record + "'\n");
    chmod(path.c_str(), 0755);
}

// Drive C: with the utilities in C:\DOS (named in the settings), a folder
// WORK on drive D:, and a record the stand-ins write.
struct DiskMachine : Machine {
    std::string record = dir + "/record.txt";
    explicit DiskMachine(const char* dosPath = "C:\\DOS") {
        std::filesystem::create_directories(c + "/dos");
        for (const char* name : {"label.com", "diskcopy.com", "chkdsk.com", "format.com"})
            WriteRecorder(c + "/dos/" + name, record);
        WriteFile(c + "/twik.rec", RecordBytes(TestRecord(0, 9, 1, 15, 4, 9, "C:", dosPath)));
        AddDrive('D', "d");
        std::filesystem::create_directories(dir + "/d/work");
    }
    std::string Record() const { return std::filesystem::exists(record) ? ReadFile(record) : std::string(); }
    std::string Host(const std::string& folder) const { return std::filesystem::canonical(dir + "/" + folder).string(); }
};

}  // namespace

// Each utility gets its program file from the utility folder and the tail
// of its table, and runs in the current folder; CHKDSK pauses. Afterwards
// the whole desktop is back, at its first row, as a fresh start draws it.
TEST(DiskCommands, UtilitiesRunWithTheirTailsAndTheDesktopComesBack) {
    struct Case {
        const char* dosPath;  // null: a long one
        int entry;
        std::string drive;   // typed into the prompt
        std::string record;  // what the stand-in wrote, "%C" and "%D" the host folders of C:\ and D:\WORK
        bool pause;
        const char* why;
    } cases[] = {
        {"C:\\DOS", kLabel, "a:", "LABEL.COM [a:] %C\n", false, "LABEL"},
        {"C:\\DOS", kDiskCopy, "a: b:", "DISKCOPY.COM [a:] [b:] %C\n", false, "DISKCOPY with two drives"},
        {"C:\\DOS", kCheckDisk, "c:", "CHKDSK.COM [c:] %C\n", true, "CHKDSK pauses"},
        {"C:\\DOS\\", kCheckDisk, "", "CHKDSK.COM [C:] %C\n", true, "a closing backslash is not doubled; empty is C:"},
        {"C:\\DOS", kFormat, "a:", "FORMAT.COM [a:] %C\n", false, "FORMAT"},
        {"C:\\DOS", kFormatSystem, "a:", "FORMAT.COM [/S] [a:] %C\n", false, "FORMAT/S puts its switch first"},
        {nullptr, kCheckDisk, "c:", "CHKDSK.COM [c:] %C\n", true,
         "a utility directory of 80 characters: the program's path is not cut"},
        {"", kLabel, "c:", "LABEL.COM [c:] %C\n", false, "no utility directory: the root of the current drive"},
    };
    const std::string longPath = PaddedTo80("C:\\", "DOS");
    for (const Case& k : cases) {
        DiskMachine m(k.dosPath ? k.dosPath : longPath.c_str());
        std::filesystem::create_directories(m.c + "/x");
        if (k.dosPath && k.dosPath[0] == '\0') WriteRecorder(m.c + "/label.com", m.record);
        for (int i = 0; i < 20; ++i) WriteFile(m.c + "/f" + std::to_string(10 + i) + ".txt", "x");
        RunResult r = m.Run(kDownArrow + Shot("scrolled") + ChooseFromMenu(kDiskMenu, k.entry) + Enter(k.drive) +
                            (k.pause ? kPauseEnter : "") + "wait 500\n" + Shot("after"));
        ASSERT_EQ(r.exitCode, 0) << k.why << "\n" << r.err;
        std::string want = k.record;
        want.replace(want.find("%C"), 2, m.Host("c"));
        EXPECT_EQ(m.Record(), want) << k.why;
        EXPECT_EQ(r.out.find(kCheckPause) != std::string::npos, k.pause) << k.why << "\n" << r.out;
        const Image after = Picture(r, "after");
        ASSERT_GT(after.width, 0) << k.why;
        EXPECT_FALSE(SamePicture(after, Picture(r, "scrolled"))) << k.why;
        EXPECT_TRUE(SamePicture(after, FreshDesk(m))) << k.why << ": the whole desktop at row 0";
    }
}

// A utility that fails (a refusal, or none to start) is followed by the
// pause, so its message can be read before the desktop comes back.
TEST(DiskCommands, AUtilityThatFailsPausesForItsMessage) {
    struct Case {
        int entry;
        const char* program;  // the stand-in's body, null for none
        const char* said;     // on the text screen
        const char* why;
    } cases[] = {
        {kFormat, "echo Cannot format A: A: IS THE SYSTEM DISKETTE\nexit 4\n", "IS THE SYSTEM DISKETTE",
         "a refusal"},
        {kLabel, nullptr, "Program not found - LABEL.COM", "a utility that is not there"},
    };
    for (const Case& k : cases) {
        DiskMachine m;
        std::filesystem::remove(m.c + "/dos/label.com");
        if (k.program) {
            WriteFile(m.c + "/dos/format.com", std::string("#!/bin/sh\n") + k.program);
            chmod((m.c + "/dos/format.com").c_str(), 0755);
        }
        RunResult r = m.Run(ChooseFromMenu(kDiskMenu, k.entry) + Enter("a:") + Shot("pause") + kPauseEnter +
                            "wait 500\n" + Shot("after"));
        ASSERT_EQ(r.exitCode, 0) << k.why << "\n" << r.err;
        EXPECT_NE(r.out.find(kCheckPause), std::string::npos) << k.why << ": the pause\n" << r.out;
        std::string screen;
        const Image pause = Picture(r, "pause");
        for (int row = 0; row < 25; ++row) screen += TextRow(pause, row) + "\n";
        EXPECT_NE(screen.find(k.said), std::string::npos) << k.why << ": on the text screen\n" << screen;
        EXPECT_TRUE(SamePicture(Picture(r, "after"), FreshDesk(m))) << k.why;
    }
}

// CHKDSK with an empty entry checks the drive of the current folder; the
// utility runs in that folder, D:\WORK, reached by CHDIR.
TEST(DiskCommands, CheckDiskOfTheCurrentDrive) {
    DiskMachine m;
    RunResult r = m.Run(ChooseFromMenu(kDrawersMenu, kChangeDir) + Enter("d:\\work") +
                        ChooseFromMenu(kDiskMenu, kCheckDisk) + Enter("") + kPauseEnter + "wait 500\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(m.Record(), "CHKDSK.COM [D:] " + m.Host("d/work") + "\n");
    EXPECT_NE(r.out.find(kCheckPause), std::string::npos) << r.out;
}

// Esc, an empty drive where it cancels, and an entry too long for the
// command tail run nothing and give the screen back; the second saving of
// FORMAT's box changes nothing of that.
TEST(DiskCommands, CancelledPromptsRunNothing) {
    struct Case {
        int entry;
        std::string keys;
        const char* why;
    } cases[] = {
        {kLabel, Enter(""), "LABEL, empty"},   {kDiskCopy, Enter(""), "DISKCOPY, empty"},
        {kFormat, Enter(""), "FORMAT, empty"}, {kFormatSystem, "type a:\nkey esc\n", "FORMAT/S, Esc"},
        {kCheckDisk, "key esc\n", "CHKDSK, Esc"},
        {kFormatSystem, Enter(std::string(253, 'a')), "FORMAT/S, an entry that does not fit whole after /S"},
        {kLabel, Enter(std::string(254, 'a') + "b"), "LABEL, an entry that does not fit whole after the blank"},
    };
    for (const Case& k : cases) {
        DiskMachine m;
        RunResult r = m.Run(Shot("before") + ChooseFromMenu(kDiskMenu, k.entry) + Shot("box") + k.keys + Shot("after"));
        ASSERT_EQ(r.exitCode, 0) << k.why << "\n" << r.err;
        EXPECT_EQ(m.Record(), "") << k.why;
        EXPECT_EQ(r.out.find(kCheckPause), std::string::npos) << k.why;
        EXPECT_FALSE(SamePicture(Picture(r, "box"), Picture(r, "before"))) << k.why;
        EXPECT_TRUE(SamePicture(Picture(r, "after"), Picture(r, "before"))) << k.why;
    }
}

// MKDIR upper-cases its entry, CHDIR takes it as typed; the desk shows the
// result, and a failure shows its message, changes nothing and, after the
// click, gives the same desk back.
TEST(DrawersCommands, MakeChangeAndRemoveFolders) {
    struct Case {
        std::string before;  // steps before the command
        int entry;
        std::string text;
        bool message;
        const char* golden;  // of the message box, or ""
        std::string freshSteps;  // steps that show a fresh start the same desk
        const char* why;
    } cases[] = {
        {"", kMakeDir, "new", false, "", "", "MKDIR makes NEW"},
        {"", kChangeDir, "sub", false, "", ChooseFromMenu(kDrawersMenu, kChangeDir) + Enter("SUB"),
         "CHDIR with a lower-case name"},
        {"", kRemoveDir, "empty", false, "", "", "RMDIR of an empty folder"},
        {"", kChangeDir, "nowhere", true, "command_message_path_not_found", "", "a failed CHDIR stays"},
        {"", kMakeDir, "sub", true, "command_message_access_denied", "", "MKDIR of a folder that exists"},
        {OpenSlot(0), kRemoveDir, "\\empty", true, "command_message_current_directory",
         OpenSlot(0), "RMDIR of the current folder"},
    };
    for (const Case& k : cases) {
        Machine m;
        std::filesystem::create_directories(m.c + "/empty");
        std::filesystem::create_directories(m.c + "/sub");
        for (int i = 0; i < 3; ++i) WriteFile(m.c + "/sub/s" + std::to_string(i) + ".txt", "x");
        WriteFile(m.c + "/one.txt", "x");
        RunResult r = m.Run(k.before + Shot("before") + ChooseFromMenu(kDrawersMenu, k.entry) + Enter(k.text) +
                            Shot("message") + kClickAside + Shot("after"));
        ASSERT_EQ(r.exitCode, 0) << k.why << "\n" << r.err;
        const Image before = Picture(r, "before"), after = Picture(r, "after");
        ASSERT_GT(after.width, 0) << k.why;
        if (k.message) {
            EXPECT_TRUE(MatchesGolden(Crop(Picture(r, "message"), kFirstPromptBox.left, kFirstPromptBox.top, kFirstPromptBox.right,
                                           kFirstPromptBox.bottom), k.golden)) << k.why;
            EXPECT_TRUE(SamePicture(after, before)) << k.why;
        }
        EXPECT_TRUE(SamePicture(after, FreshDesk(m, k.freshSteps))) << k.why;
    }
}

// A run of folder commands, each from where the one before left the shell:
// the folders on disk afterwards; Esc makes nothing; DOS refuses an empty
// path and the shell shows why.
TEST(DrawersCommands, FoldersOnDiskAfterEachCommand) {
    Machine m;
    std::filesystem::create_directories(m.c + "/empty");
    std::filesystem::create_directories(m.c + "/sub");
    RunResult r = m.Run(ChooseFromMenu(kDrawersMenu, kMakeDir) + Enter("new") + ChooseFromMenu(kDrawersMenu, kMakeDir) +
                        Enter("sub\\deeper") + ChooseFromMenu(kDrawersMenu, kRemoveDir) + Enter("empty") +
                        ChooseFromMenu(kDrawersMenu, kChangeDir) + Enter("sub") +
                        ChooseFromMenu(kDrawersMenu, kRemoveDir) + Enter("\\sub") + kClickAside +
                        ChooseFromMenu(kDrawersMenu, kMakeDir) + "type gone\nkey esc\n" +
                        ChooseFromMenu(kDrawersMenu, kMakeDir) + Enter("") + Shot("empty") + kClickAside);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(std::filesystem::exists(m.c + "/sub/gone")) << "Esc makes nothing";
    EXPECT_TRUE(MatchesGolden(Crop(Picture(r, "empty"), kFirstPromptBox.left, kFirstPromptBox.top,
                                   kFirstPromptBox.right, kFirstPromptBox.bottom),
                              "command_message_path_not_found"))
        << "an empty path goes to DOS, which names no folder";
    EXPECT_TRUE(std::filesystem::is_directory(m.c + "/new"));
    EXPECT_TRUE(std::filesystem::is_directory(m.c + "/sub/deeper"));
    EXPECT_FALSE(std::filesystem::exists(m.c + "/empty"));
    EXPECT_TRUE(std::filesystem::is_directory(m.c + "/sub")) << "the current folder is not removed";
}

// CHDIR keeps the grid's row: from row 2 into a short folder the page is
// empty until the up arrow is used.
TEST(DrawersCommands, ChangeDirKeepsTheRow) {
    Machine m;
    for (int i = 0; i < 20; ++i) WriteFile(m.c + "/f" + std::to_string(10 + i) + ".txt", "x");
    std::filesystem::create_directories(m.c + "/short");
    for (int i = 0; i < 3; ++i) WriteFile(m.c + "/short/s" + std::to_string(i) + ".txt", "x");
    RunResult r = m.Run(kDownArrow + kDownArrow + ChooseFromMenu(kDrawersMenu, kChangeDir) + Enter("short") +
                        Shot("row2") + kUpArrow + Shot("row1") + kUpArrow + Shot("row0"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(IconCount(Picture(r, "row2")), 0);
    EXPECT_EQ(IconCount(Picture(r, "row1")), 0);
    EXPECT_EQ(IconCount(Picture(r, "row0")), 3);
}

// RUN starts a program by its path with a tail; a path without an extension
// only takes the box away; another extension leaves graphics and pauses but
// runs nothing; Esc in the tail box takes both boxes away.
TEST(DrawersCommands, RunByPath) {
    struct Case {
        std::string keys;  // into the RUN box and the tail box
        std::string record;
        bool pause;
        bool sameAsBefore;  // the screen as before, else a fresh desk
        const char* why;
    } cases[] = {
        {Enter("c:\\tools\\prog.exe") + Enter("one two"), "PROG.EXE [one] [two] %C\n", true, false,
         "a program by its path, with a tail"},
        {Enter("c:\\tools\\edit"), "", false, true, "no extension: the box goes, nothing else"},
        {Enter("readme.txt") + Enter(""), "", true, false, "a text file: the pause, nothing run"},
        {Enter("c:\\tools\\hello.sh") + Enter("x"), "HELLO.SH [x] %C\n", true, false,
         "a host program named with another extension is started: the user named it"},
        {Enter("c:\\tools\\prog.exe") + "key esc\n", "", false, true, "Esc in the tail box"},
        {"key esc\n", "", false, true, "Esc in the RUN box"},
        {Enter(""), "", false, true, "an empty entry"},
        {Enter("c:\\tools\\"), "", false, true, "a folder names no program"},
        {Enter(PaddedTo80("C:\\", "TOOLS\\PROG.EXE") + "CUTE"), "", false, true,
         "a path longer than 80 characters is not cut to the program it begins with"},
    };
    for (const Case& k : cases) {
        Machine m;
        const std::string record = m.dir + "/record.txt";
        std::filesystem::create_directories(m.c + "/tools");
        std::filesystem::create_directories(m.c + "/x");
        WriteRecorder(m.c + "/tools/prog.exe", record);
        WriteRecorder(m.c + "/tools/edit", record);
        WriteRecorder(m.c + "/tools/hello.sh", record);
        WriteFile(m.c + "/readme.txt", "read me");
        for (int i = 0; i < 10; ++i) WriteFile(m.c + "/f" + std::to_string(10 + i) + ".txt", "x");
        RunResult r = m.Run(kDownArrow + Shot("before") + ChooseFromMenu(kDrawersMenu, kRun) + k.keys +
                            (k.pause ? kPauseEnter : "") + "wait 500\n" +
                            Shot("after"));
        ASSERT_EQ(r.exitCode, 0) << k.why << "\n" << r.err;
        std::string want = k.record;
        if (!want.empty()) want.replace(want.find("%C"), 2, std::filesystem::canonical(m.c).string());
        EXPECT_EQ(std::filesystem::exists(record) ? ReadFile(record) : "", want) << k.why;
        EXPECT_EQ(r.out.find(kRunPause) != std::string::npos, k.pause) << k.why;
        const Image after = Picture(r, "after");
        ASSERT_GT(after.width, 0) << k.why;
        if (k.sameAsBefore) {
            EXPECT_TRUE(SamePicture(after, Picture(r, "before"))) << k.why;
        } else {
            EXPECT_TRUE(SamePicture(after, FreshDesk(m))) << k.why << ": rebuilt at row 0";
        }
    }
}
