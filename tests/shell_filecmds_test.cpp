// The FILE menu through scripted presses on the real qeb: COPY, RENAME and
// DELETE on fixture trees (the files on disk afterwards, and a desk that
// shows them as a fresh start would), Esc and empty entries that give the
// screen back exactly, GET INFO's box, the PRINT and MOVE notices.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "command_support.h"
#include "dos/dos.h"
#include "dos/dos_drives.h"
#include "harness.h"

using namespace commands;

namespace {

constexpr int kFileMenu = 2;
enum FileEntryNumber { kCopy = 1, kGetInfo = 2, kDelete = 3, kPrint = 4, kRename = 5, kMove = 6 };

// BACKUP\OLD.TXT, LETTER.DOC, NOTES.TXT, PLAN.TXT: the folder is the first
// icon, LETTER.DOC the second.
struct FileTree : Machine {
    FileTree() {
        std::filesystem::create_directories(c + "/backup");
        WriteFile(c + "/backup/old.txt", "old");
        std::filesystem::create_directories(c + "/backup/inner");
        WriteFile(c + "/backup/inner/deep.txt", "deep");
        WriteFile(c + "/letter.doc", "dear");
        WriteFile(c + "/notes.txt", "notes");
        WriteFile(c + "/plan.txt", "plan");
        AddDrive('A', "a");
    }
};
constexpr int kBackupSlot = 0, kLetterSlot = 1, kNotesSlot = 2, kPlanSlot = 3;
constexpr int kNothing = -1, kInBackup = -2;  // no icon selected; BACKUP opened, nothing selected

// Every file below the folder, by path relative to it, with its bytes.
std::map<std::string, std::string> TreeOf(const std::string& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        const std::string rel = std::filesystem::relative(e.path(), root).string();
        files[rel] = e.is_directory() ? std::string("<dir>") : ReadFile(e.path().string());
    }
    return files;
}

std::string Describe(const std::map<std::string, std::string>& tree) {
    std::string s;
    for (const auto& [path, bytes] : tree) s += path + "=" + bytes + " ";
    return s;
}

// A command's run: the picture before anything is selected, the steps, the
// picture after them.
RunResult RunCommandSteps(const Machine& m, const std::string& steps) {
    return m.Run(Shot("before") + steps + Shot("after"));
}

}  // namespace

// What each command does on disk, with the desk repainted as a fresh start
// on the changed tree shows it.
TEST(FileCommands, CopyRenameAndDeleteChangeTheDiskAndTheDeskShowsIt) {
    struct Case {
        int selectSlot;  // or kNothing, kInBackup
        int entry;
        std::vector<std::string> texts;  // typed into the boxes, each ended by Enter
        std::map<std::string, std::string> changed;  // path -> bytes, "(missing)" for gone
        const char* why;
        const char* message = nullptr;  // the golden frame of the failure's box, said after the loop
    } cases[] = {
        {kLetterSlot, kCopy, {"", "COPY.DOC"}, {{"c/copy.doc", "dear"}, {"c/letter.doc", "dear"}},
         "the selected name is the source; a typed target"},
        {kLetterSlot, kCopy, {"", "backup\\"}, {{"c/backup/letter.doc", "dear"}}, "into a folder"},
        {kLetterSlot, kCopy, {"", "*.BAK"}, {{"c/letter.bak", "dear"}}, "every copy gets the extension BAK"},
        {kNothing, kCopy, {"*.txt", "a:"}, {{"a/notes.txt", "notes"}, {"a/plan.txt", "plan"}},
         "a typed mask to another drive keeps every name"},
        {kNothing, kCopy, {"*.TXT", "A:\\*.BAK"}, {{"a/notes.bak", "notes"}, {"a/plan.bak", "plan"}},
         "to A:\\*.BAK every copy gets the extension BAK"},
        {kNothing, kCopy, {"*.TXT", "A:\\BACKUP"}, {{"a/backup", "plan"}},
         "a target that names no folder is one file, each copy replacing the one before"},
        {kBackupSlot, kCopy, {"", "A:\\"}, {{"a/old.txt", "old"}}, "a folder's files, not its folders"},
        {kInBackup, kCopy, {"*.*", "A:\\"}, {{"a/old.txt", "old"}},
         "a mask below the root copies its folder's files (its first match \".\" names no directory)"},
        {kLetterSlot, kCopy, {"", "NOTES.TXT"}, {{"c/notes.txt", "dear"}}, "an existing file is replaced"},
        {kLetterSlot, kCopy, {"", ""}, {}, "an empty target copies onto the source, which stays whole",
         "shell_message_access_denied"},
        {kNotesSlot, kRename, {"", "*.BAK"}, {{"c/notes.txt", "(missing)"}, {"c/notes.bak", "notes"}},
         "the selected file gets the extension BAK"},
        {kNothing, kRename, {"*.TXT", "C:\\OTHER\\*.OLD"},
         {{"c/notes.txt", "(missing)"}, {"c/plan.txt", "(missing)"}, {"c/notes.old", "notes"}, {"c/plan.old", "plan"}},
         "the new name's folder plays no part"},
        {kNotesSlot, kRename, {"", "PLAN.TXT"}, {}, "a name that is taken is refused; both files stay",
         "shell_message_access_denied"},
        {kBackupSlot, kRename, {"", "SAVED"},
         {{"c/backup", "(missing)"}, {"c/backup/old.txt", "(missing)"}, {"c/backup/inner", "(missing)"},
          {"c/backup/inner/deep.txt", "(missing)"}, {"c/saved", "<dir>"}, {"c/saved/old.txt", "old"},
          {"c/saved/inner", "<dir>"}, {"c/saved/inner/deep.txt", "deep"}},
         "a folder is among the matches"},
        {kPlanSlot, kDelete, {""}, {{"c/plan.txt", "(missing)"}}, "the selected file, no question"},
        {kNothing, kDelete, {"*.TXT"}, {{"c/notes.txt", "(missing)"}, {"c/plan.txt", "(missing)"}},
         "a mask; the folder and the other files stay"},
        {kNothing, kDelete, {"*.*"},
         {{"c/letter.doc", "(missing)"}, {"c/notes.txt", "(missing)"}, {"c/plan.txt", "(missing)"}},
         "the folder is among the matches, and stays"},
        {kInBackup, kDelete, {".."},
         {{"c/letter.doc", "(missing)"}, {"c/notes.txt", "(missing)"}, {"c/plan.txt", "(missing)"}},
         "\"..\" names the parent's files"},
        {kInBackup, kDelete, {"."}, {{"c/backup/old.txt", "(missing)"}}, "\".\" names the current folder's files"},
    };
    for (const Case& k : cases) {
        FileTree m;
        std::map<std::string, std::string> expected = TreeOf(m.dir);
        for (const auto& [path, bytes] : k.changed) {
            if (bytes == "(missing)") expected.erase(path);
            else expected[path] = bytes;
        }
        const std::string place = k.selectSlot == kInBackup ? OpenSlot(kBackupSlot) : "";
        std::string steps = place + (k.selectSlot >= 0 ? SelectSlot(k.selectSlot) : "") +
                            ChooseFromMenu(kFileMenu, k.entry);
        for (const std::string& t : k.texts) steps += Enter(t);
        if (k.message) steps += Shot("message") + kClickAside;
        RunResult r = RunCommandSteps(m, steps);
        ASSERT_EQ(r.exitCode, 0) << k.why << "\n" << r.err;
        EXPECT_EQ(Describe(TreeOf(m.dir)), Describe(expected)) << k.why;
        Image after = Picture(r, "after");
        ASSERT_GT(after.width, 0) << k.why;
        EXPECT_TRUE(SamePicture(after, FreshDesk(m, place))) << k.why << ": the desk shows the tree as it is";
        if (k.message) {
            const Image message = Picture(r, "message");
            EXPECT_TRUE(MatchesGolden(Crop(message, kFirstPromptBox.left, kFirstPromptBox.top, kFirstPromptBox.right,
                                           kFirstPromptBox.bottom), k.message)) << k.why;
        }
    }
}

// Esc in either box, and an empty entry where it cancels, give back the
// screen as it was before the icon was selected (the menu takes the
// highlight away) and change nothing on disk.
TEST(FileCommands, EscAndEmptyEntriesRestoreTheScreenExactly) {
    struct Case {
        int entry;
        std::string keys;
        const char* why;
    } cases[] = {
        {kCopy, "key esc\n", "COPY, Esc in the first box"},
        {kCopy, Enter("") + "type A:\\\nkey esc\n", "COPY, Esc in the second box"},
        {kCopy, Backspaces(10) + Enter(""), "COPY, an empty source"},
        {kRename, "key esc\n", "RENAME, Esc in the first box"},
        {kRename, Enter("") + "key esc\n", "RENAME, Esc in the second box"},
        {kRename, Enter("") + Enter(""), "RENAME, an empty new name"},
        {kDelete, "key esc\n", "DELETE, Esc"},
        {kDelete, Backspaces(10) + Enter(""), "DELETE, an empty path"},
    };
    for (const Case& k : cases) {
        FileTree m;
        const auto tree = TreeOf(m.dir);
        RunResult r = RunCommandSteps(m, SelectSlot(kLetterSlot) + ChooseFromMenu(kFileMenu, k.entry) + Shot("box") +
                                             k.keys);
        ASSERT_EQ(r.exitCode, 0) << k.why << "\n" << r.err;
        const Image before = Picture(r, "before");
        ASSERT_GT(before.width, 0) << k.why;
        EXPECT_FALSE(SamePicture(Picture(r, "box"), before)) << k.why << ": a box was shown";
        EXPECT_TRUE(SamePicture(Picture(r, "after"), before)) << k.why;
        EXPECT_EQ(Describe(TreeOf(m.dir)), Describe(tree)) << k.why;
    }
}

// The boxes' images hold more bytes in 256 colours and fewer in two; in
// every mode Esc in the second box and the end of GET INFO leave the screen
// as it was.
TEST(FileCommands, BoxesGiveTheScreenBackInEveryMode) {
    for (const char* adapter : {"8514", "cga", "herc", "ega"}) {
        FileTree m;
        m.options.insert(m.options.end(), {"--adapter", adapter});
        RunResult r = m.Run(Shot("before") + SelectSlot(kLetterSlot) + ChooseFromMenu(kFileMenu, kCopy) + Enter("") +
                            "type A:\\\nkey esc\n" + Shot("copy") + SelectSlot(kLetterSlot) +
                            ChooseFromMenu(kFileMenu, kGetInfo) + Shot("info") + kClickAside + Shot("info_done"));
        ASSERT_EQ(r.exitCode, 0) << adapter << "\n" << r.err;
        const Image before = Picture(r, "before");
        ASSERT_GT(before.width, 0) << adapter;
        EXPECT_TRUE(SamePicture(Picture(r, "copy"), before)) << adapter << ": Esc in COPY's second box";
        EXPECT_FALSE(SamePicture(Picture(r, "info"), before)) << adapter << ": GET INFO's box";
        EXPECT_TRUE(SamePicture(Picture(r, "info_done"), before)) << adapter << ": after GET INFO";
        EXPECT_FALSE(std::filesystem::exists(m.dir + "/a/letter.doc")) << adapter;
    }
}

// A text longer than the file operations take is not cut to fit: its first
// 80 characters can name another file, or the files of a folder.
TEST(FileCommands, LongTextsAreNotCut) {
    struct Case {
        int entry;
        std::vector<std::string> texts;
        const char* why;
    } cases[] = {
        {kDelete, {PaddedTo80("", "BACKUP\\README") + ".OLD"}, "DELETE: cut, it names README, another file"},
        {kCopy, {"LETTER.DOC", PaddedTo80("", "NOTES.TXT") + ".BAK"}, "COPY: cut, the target is NOTES.TXT"},
        {kRename, {PaddedTo80("", "PLAN.TXT") + "X", "*.BAK"}, "RENAME: cut, the source is PLAN.TXT"},
    };
    for (const Case& k : cases) {
        FileTree m;
        std::filesystem::create_directories(m.c + "/x");
        WriteFile(m.c + "/backup/readme", "read me");
        ASSERT_TRUE(std::any_of(k.texts.begin(), k.texts.end(), [](const std::string& t) { return t.size() > 80; }));
        const auto tree = TreeOf(m.dir);
        std::string steps = ChooseFromMenu(kFileMenu, k.entry);  // nothing selected: the boxes start empty
        for (const std::string& t : k.texts) steps += Enter(t);
        RunResult r = m.Run(steps + Shot("after"));
        ASSERT_EQ(r.exitCode, 0) << k.why << "\n" << r.err;
        EXPECT_EQ(Describe(TreeOf(m.dir)), Describe(tree)) << k.why;
        EXPECT_TRUE(SamePicture(Picture(r, "after"), FreshDesk(m))) << k.why;
    }
}

// The commands repaint the page they were on: a list scrolled one row stays
// scrolled.
TEST(FileCommands, TheGridKeepsItsRow) {
    Machine m;
    for (int i = 0; i < 30; ++i) WriteFile(m.c + "/f" + std::to_string(10 + i) + ".txt", "x");
    // The first icon of the scrolled page is the eighth file, F17.TXT.
    RunResult r = m.Run(kDownArrow + SelectSlot(0) + ChooseFromMenu(kFileMenu, kDelete) + Enter("") + Shot("after"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(std::filesystem::exists(m.c + "/f17.txt"));
    const Image after = Picture(r, "after");
    EXPECT_EQ(IconCount(after), 22) << "29 files from the second row";
    EXPECT_TRUE(SamePicture(after, FreshDesk(m, kDownArrow)));
}

namespace {

// GET INFO's box on the screen, and the frame around the attribute words:
// its bottom edge lies 5 pixels below the line after the last word.
constexpr int kInfoLeft = kGetInfoBox.left, kInfoTop = kGetInfoBox.top;
constexpr uint32_t kIconColour = 0x5555FF, kBlotColour = 0xAA0000;

int32_t HostTime(int year, int month, int day, int hour, int minute) {
    std::tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_isdst = -1;
    return int32_t(std::mktime(&t));
}

void SetTime(const std::string& path, int32_t when) {
    struct utimbuf times = {when, when};
    utime(path.c_str(), &times);
}

}  // namespace

// The empty selection, a hidden read-only file (with the archive bit every
// file carries) and a folder: the texts, the words on their lines and the
// frame as high as the words, then the screen back after a click.
TEST(FileCommands, GetInfoShowsTheSelectedEntry) {
    struct Case {
        std::string steps;  // before GET INFO
        int words;  // lines of attribute words
        const char* golden;
        const char* why;
    } cases[] = {
        {"", 1, "command_getinfo_nothing_selected",
         "at the start: SIZE: 0, DATE: 0/0/1980, TIME: 0:0:0, NORMAL, not the rest of the last search"},
        {SelectSlot(1) + ChooseFromMenu(kFileMenu, 0), 1, "command_getinfo_nothing_selected",
         "after a menu that chose nothing"},
        {SelectSlot(1), 3, "command_getinfo_hidden_readonly", "HIDDEN, READONLY, ARCHIVE; 7 March 1980, 9:05"},
        {SelectSlot(0), 2, "command_getinfo_folder", "NORMAL, DIRECTORY"},
    };
    for (const Case& k : cases) {
        Machine m;
        std::filesystem::create_directories(m.c + "/folder");
        SetTime(m.c + "/folder", HostTime(1999, 12, 31, 23, 59));
        WriteFile(m.c + "/.secret.dat", std::string(1234, 's'));
        SetTime(m.c + "/.secret.dat", HostTime(1980, 3, 7, 9, 5));
        chmod((m.c + "/.secret.dat").c_str(), 0444);
        RunResult r = m.Run(Shot("before") + k.steps +
                            ChooseFromMenu(kFileMenu, kGetInfo) + Shot("info") + kClickAside + Shot("after"));
        ASSERT_EQ(r.exitCode, 0) << k.why << "\n" << r.err;
        const Image info = Picture(r, "info");
        ASSERT_GT(info.width, 0) << k.why;
        EXPECT_TRUE(MatchesGolden(Crop(info, kGetInfoBox.left, kGetInfoBox.top, kGetInfoBox.right, kGetInfoBox.bottom), k.golden)) << k.why;
        const int frameBottom = kInfoTop + 70 + 10 * k.words;
        for (int x : {kInfoLeft + 36, kInfoLeft + 70, kInfoLeft + 104}) {
            EXPECT_EQ(info.At(x, frameBottom), kIconColour) << k.why << ": the frame's bottom at x " << x;
            EXPECT_EQ(info.At(x, frameBottom - 1), kBlotColour) << k.why << ": above the frame's bottom";
            EXPECT_EQ(info.At(x, frameBottom + 1), kBlotColour) << k.why << ": below the frame's bottom";
        }
        EXPECT_EQ(info.At(kInfoLeft + 35, kInfoTop + 60), kIconColour) << k.why << ": the frame's top left";
        EXPECT_EQ(info.At(kInfoLeft + 105, frameBottom), kIconColour) << k.why << ": the frame's bottom right";
        EXPECT_TRUE(SamePicture(Picture(r, "after"), Picture(r, "before"))) << k.why;
        chmod((m.c + "/.secret.dat").c_str(), 0644);
    }
}

// PRINT and MOVE take their paths, show that they are not available, and
// after a click the screen is as it was; nothing on disk changes.
TEST(FileCommands, PrintAndMoveShowTheirNotices) {
    struct Case {
        int entry;
        std::string keys;
        bool notice;
        const char* golden;
        DeskBox lowest;    // the boxes cover the screen from the first prompt's top to this one's bottom
        const char* why;
    } cases[] = {
        {kPrint, Enter(""), true, "command_print_notice", kFirstPromptBox, "PRINT with the selected name"},
        {kPrint, "key esc\n", false, "", kFirstPromptBox, "PRINT, Esc"},
        {kMove, Enter("") + Enter(""), true, "command_move_notice", kSecondPromptBox, "MOVE with an empty target"},
        {kMove, Enter("") + Enter("A:"), true, "command_move_notice_to_a", kSecondPromptBox, "MOVE to a drive"},
        {kMove, Enter("") + "key esc\n", false, "", kSecondPromptBox, "MOVE, Esc in the second box"},
    };
    for (const Case& k : cases) {
        FileTree m;
        const auto tree = TreeOf(m.dir);
        RunResult r = RunCommandSteps(m, SelectSlot(kLetterSlot) + ChooseFromMenu(kFileMenu, k.entry) + k.keys +
                                             Shot("notice") + (k.notice ? kClickAside : ""));
        ASSERT_EQ(r.exitCode, 0) << k.why << "\n" << r.err;
        const Image before = Picture(r, "before"), notice = Picture(r, "notice");
        ASSERT_GT(notice.width, 0) << k.why;
        if (k.notice) {
            EXPECT_TRUE(MatchesGolden(Crop(notice, kFirstPromptBox.left, kFirstPromptBox.top, k.lowest.right, k.lowest.bottom), k.golden)) << k.why;
        } else {
            EXPECT_TRUE(SamePicture(notice, before)) << k.why << ": no notice, the box gone";
        }
        EXPECT_TRUE(SamePicture(Picture(r, "after"), before)) << k.why;
        EXPECT_EQ(Describe(TreeOf(m.dir)), Describe(tree)) << k.why;
    }
}

namespace {

// The DOS name of the one file of the host folder that matches mask, as the
// DOS services name it now (the drive mapped in this process alone).
std::string DosNameIn(const std::string& folder, const std::string& mask) {
    dos::DosResetDrives();
    DosMapDrive('C', folder, "");
    dos::FileEntry f{};
    std::string found;
    for (dos::findfirst("C:\\" + mask, dos::faAnyFile & ~dos::faVolumeID, f); dos::doserror == 0; dos::findnext(f))
        if (!(f.attr & dos::faDirectory)) found = std::string(f.name.view());
    dos::DosResetDrives();
    return found;
}

// A small memory file system over a fixture's drive folder, for the test's
// life. Mounting needs the right to (root, as here and in CI).
struct SmallDisk {
    std::string point;
    bool ok;
    explicit SmallDisk(const std::string& folder, const char* size)
        : point(folder),
          ok(std::system(("mount -t tmpfs -o size=" + std::string(size) + " qebsmall " + folder + " 2>/dev/null").c_str()) ==
             0) {}
    ~SmallDisk() {
        if (ok) std::system(("umount -l " + point).c_str());
    }
};

}  // namespace

// My Letter.txt is shown by a generated name; a copy under that name into
// another folder or onto another drive is My Letter.txt there too, with
// the same DOS name on the desk.
TEST(FileCommands, ACopyUnderItsOwnNameKeepsTheLongHostName) {
    for (const char* target : {"BIN\\", "A:\\"}) {
        SCOPED_TRACE(target);
        Machine m;
        std::filesystem::create_directories(m.c + "/bin");
        m.AddDrive('A', "a");
        WriteFile(m.c + "/My Letter.txt", "dear me");
        const std::string dosName = DosNameIn(m.c, "*.TXT");
        ASSERT_NE(dosName.find('~'), std::string::npos) << dosName;
        RunResult r = m.Run(ChooseFromMenu(kFileMenu, kCopy) + Enter(dosName) + Enter(target) + Shot("after"));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string there = target[0] == 'A' ? m.dir + "/a" : m.c + "/bin";
        EXPECT_EQ(Contents(there + "/My Letter.txt"), "dear me");
        EXPECT_EQ(Contents(m.c + "/My Letter.txt"), "dear me");
        EXPECT_EQ(DosNameIn(there, "*.*"), dosName);
        EXPECT_TRUE(SamePicture(Picture(r, "after"), FreshDesk(m)));
    }
}

// A read-only file is opened for reading only, so it is copied; the copy
// gets no attributes.
TEST(FileCommands, AReadOnlySourceIsCopied) {
    Machine m;
    m.AddDrive('A', "a");
    WriteFile(m.c + "/ro.txt", "kept");
    chmod((m.c + "/ro.txt").c_str(), 0444);
    RunResult r = m.Run(ChooseFromMenu(kFileMenu, kCopy) + Enter("RO.TXT") + Enter("A:\\") + Shot("after"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Contents(m.dir + "/a/ro.txt"), "kept");
    struct stat st;
    ASSERT_EQ(stat((m.dir + "/a/ro.txt").c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IWUSR) << "the copy is not read-only";
    EXPECT_TRUE(SamePicture(Picture(r, "after"), FreshDesk(m)));
}

// A copy onto a full disk says so once the loop is over, and leaves no
// partial file: the target the copy made goes again.
TEST(FileCommands, ACopyOntoAFullDiskSaysSoAndLeavesNothingHalfDone) {
    Machine m;
    m.AddDrive('D', "d");
    SmallDisk disk(m.dir + "/d", "64k");
    if (!disk.ok) GTEST_SKIP() << "mounting a file system is not permitted here";
    WriteFile(m.c + "/big.b2", std::string(400000, 'b'));
    WriteFile(m.c + "/small.b1", "small");
    RunResult r = m.Run(ChooseFromMenu(kFileMenu, kCopy) + Enter("*.B?") + Enter("D:\\") + Shot("message") +
                        kClickAside + Shot("after"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(std::filesystem::exists(m.dir + "/d/big.b2")) << "no partial copy stays";
    EXPECT_EQ(Contents(m.dir + "/d/small.b1"), "small") << "the loop went on";
    EXPECT_EQ(Contents(m.c + "/big.b2"), std::string(400000, 'b'));
    const Image message = Picture(r, "message");
    EXPECT_TRUE(MatchesGolden(Crop(message, kFirstPromptBox.left, kFirstPromptBox.top, kFirstPromptBox.right,
                                   kFirstPromptBox.bottom), "shell_message_disk_write_error"));
    EXPECT_TRUE(SamePicture(Picture(r, "after"), FreshDesk(m)));
}

// Into a folder the user may not write, the copy says access denied. Root
// may write anywhere, so the shell runs as another user (nobody).
TEST(FileCommands, ACopyIntoAFolderThatMayNotBeWrittenSaysAccessDenied) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the shell as another user";
    if (std::system("command -v setpriv >/dev/null 2>&1") != 0) GTEST_SKIP() << "setpriv is missing";
    Machine m;
    std::filesystem::create_directories(m.c + "/locked");
    WriteFile(m.c + "/a.txt", "a");
    for (const std::string& d : {m.dir, m.c}) chmod(d.c_str(), 0777);
    chmod((m.c + "/a.txt").c_str(), 0644);
    chmod((m.c + "/locked").c_str(), 0555);
    const std::string runDir = MakeTempDir();
    chmod(runDir.c_str(), 0777);
    ProgramRun run;
    run.binary = "/usr/bin/setpriv";
    run.options = {"--reuid=65534", "--regid=65534", "--clear-groups", QEB_BINARY, "--headless", "--drive", "C=" + m.c};
    run.dir = runDir;
    run.env = {{"HOME", runDir}, {"XDG_DATA_HOME", runDir + "/data"}, {"XDG_CONFIG_HOME", runDir + "/config"}};
    run.script = kSettle + ChooseFromMenu(kFileMenu, kCopy) + Enter("A.TXT") + Enter("LOCKED\\") + Shot("message") +
                 kClickAside + "wait 300\nclose\n";
    RunResult r = RunProgram(run);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(std::filesystem::exists(m.c + "/locked/a.txt"));
    Image message;
    ASSERT_TRUE(ReadPng(runDir + "/message.png", message));
    EXPECT_TRUE(MatchesGolden(Crop(message, kFirstPromptBox.left, kFirstPromptBox.top, kFirstPromptBox.right,
                                   kFirstPromptBox.bottom), "shell_message_access_denied"));
}
