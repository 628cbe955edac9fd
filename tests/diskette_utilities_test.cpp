// The disk utilities of the system diskette, run with the machine options
// as the shell runs them: CHKDSK's figures against a count of our own,
// LABEL's label in the shell's status box and the next run, FORMAT and
// DISKCOPY with the desktop trash, and the folders they refuse.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/harness.h"
#include "tests/trash_support.h"

namespace fs = std::filesystem;

namespace {

// Runs each utility as a separate process on throwaway folders and judges it by its output text,
// its exit code and the host files it leaves behind. Utility builds a run from a program name and
// a Home, RunProgram carries it out, and Tree snapshots taken before and after show what moved,
// was copied or stayed. Trash records and the label store are read straight from the Home's
// folders, so runs whose effects are followed together must share one Home. Later steps in a test
// often build on the disk, label or trash left by earlier ones, so their order matters.
const std::string kDiskette = QEB_DISKETTE_DIR;

// A home of its own for each run, so the trash and the label store land in
// the fixture.
struct Home {
    // The members are initialised in the order they are declared, so dir must stay first and data
    // must come before trash. The paths are plain strings: changing data afterwards does not move
    // trash with it.
    std::string dir = MakeTempDir();
    std::string data = dir + "/data", config = dir + "/config";
    std::string trash = data + "/Trash";
};

// Options configure the machine, such as the drive mappings, while words are what would be typed
// after the program's name. The run is returned unstarted, so a test can still set its input or
// directory and can run it again with other answers.
ProgramRun Utility(const std::string& program, const Home& home, std::vector<std::string> options,
                   std::vector<std::string> words) {
    ProgramRun run;
    run.binary = kDiskette + "/" + program;
    run.options = options;
    run.dosWords = std::move(words);
    // Without these the utilities would use the label store and trash of whoever runs the tests.
    run.env = {{"HOME", home.dir}, {"XDG_DATA_HOME", home.data}, {"XDG_CONFIG_HOME", home.config}};
    return run;
}

// Every entry under folder (links not followed) with its contents.
std::map<std::string, std::string> Tree(const std::string& folder) {
    // Keys are paths relative to folder, so trees under different roots can be compared directly.
    // This is how a copy is held against its source and the trash against the former disk.
    std::map<std::string, std::string> tree;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        // The extra one drops the slash after the folder, so folder must be given without a
        // trailing slash.
        std::string rel = it->path().string().substr(folder.size() + 1);
        // The link test has to come first, because the file and folder tests follow links. A link
        // is recorded by its target text, which also works for a dangling one.
        if (it->is_symlink()) tree[rel] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_regular_file()) tree[rel] = ReadFile(it->path().string());
        else tree[rel] = "<dir>";
    }
    return tree;
}

// A tree of files with contents from a seed: folders, hidden files and a
// hidden folder.
void MakeTree(const std::string& root, unsigned seed, int files) {
    // The generator's sequence is fixed by the standard, so the same seed and count give the same
    // tree on each run.
    std::mt19937 random(seed);
    for (int i = 0; i < files; ++i) {
        // The three remainders spread the files over plain folders, nested folders and hidden
        // names. File 91, for example, is divisible by both 7 and 13 and becomes
        // dir1/deep/.hidden91.dat.
        std::string dir = root + "/dir" + std::to_string(i % 10) + (i % 7 == 0 ? "/deep" : "");
        fs::create_directories(dir);
        std::string name = (i % 13 == 0 ? ".hidden" : "file") + std::to_string(i) + ".dat";
        // Lengths run from 0 to 2999, so empty files can occur, and the contents take any byte
        // value, including zeros and line ends. A copy that treated them as text would show up.
        std::string content(size_t(random() % 3000), '\0');
        for (char& c : content) c = char(random());
        WriteFile(dir + "/" + name, content);
    }
    fs::create_directories(root + "/.secret");
    WriteFile(root + "/.secret/inside.txt", "inside");
    WriteFile(root + "/top.txt", "top");
}

// The original paths the trash records, by the name of the trashed entry.
std::map<std::string, std::string> TrashRecords(const Home& home) { return ::TrashRecords(home.trash); }

// Returns the line holding the first match, from its start to the end of words, or an empty string
// when the words are missing.
std::string FigureLine(const std::string& out, const std::string& words) {
    size_t at = out.find(words);
    if (at == std::string::npos) return {};
    size_t start = out.rfind('\n', at);
    // On the first line start is npos. The unsigned arithmetic then wraps so that "- start - 1"
    // adds nothing, and the length is simply at + words.size().
    return out.substr(start == std::string::npos ? 0 : start + 1, at + words.size() - start - 1);
}

// Reads the number that opens the line; stoll skips leading blanks and stops at the first
// character that is not a digit. A missing line gives -1, which no real figure can equal, so
// checks for zero or more fail as well.
int64_t Figure(const std::string& line) { return line.empty() ? -1 : std::stoll(line); }

TEST(DisketteChkdsk, FiguresMatchTheTree) {
    Home home;
    std::string root = MakeTempDir();
    MakeTree(root, 7, 120);
    std::string elsewhere = MakeTempDir();
    WriteFile(elsewhere + "/far.txt", std::string(5000, 'f'));
    fs::create_symlink(elsewhere, root + "/linked");             // a folder link: not entered
    fs::create_symlink(root + "/top.txt", root + "/alias.txt");  // a file link: the file
    fs::create_symlink(root + "/missing", root + "/dangling");   // not shown
    fs::create_symlink("..", root + "/dir1/up");                 // a loop: not entered
    mkfifo((root + "/pipe").c_str(), 0644);                      // not shown

    // Our own count by the same rules.
    int64_t files = 0, bytes = 0, hidden = 0, hiddenBytes = 0, dirs = 0, dirBytes = 0;
    // The iterator does not enter linked folders, so neither far.txt nor the loop is walked. For
    // this tree the count comes to 10 hidden files, 113 user files and 23 directories, the last
    // including the two folder links.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        // Only the entry's own name decides: .secret/inside.txt counts as a user file, and .secret
        // itself as a directory.
        bool dot = it->path().filename().string()[0] == '.';
        if (it->is_symlink()) {
            std::error_code ec;
            // Status follows the link. A dangling one is neither a folder nor a file and so adds
            // nothing, while a linked folder adds to the count but not to the bytes.
            auto target = fs::status(it->path(), ec);
            if (fs::is_directory(target)) dirs++;
            else if (fs::is_regular_file(target)) files++, bytes += int64_t(fs::file_size(it->path()));
        } else if (it->is_directory()) {
            // A folder's bytes are the size the host reports for the folder itself, which
            // std::filesystem's file_size does not portably give.
            struct stat st;
            stat(it->path().c_str(), &st);
            dirs++, dirBytes += st.st_size;
        } else if (it->is_regular_file()) {
            if (dot) hidden++, hiddenBytes += int64_t(it->file_size());
            else files++, bytes += int64_t(it->file_size());
        }
    }
    RunResult r = RunProgram(Utility("CHKDSK.COM", home, {"--drive", "D=" + root + ":FIXTURE"}, {"D:", "/F"}));
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    EXPECT_NE(r.out.find("Volume FIXTURE"), std::string::npos) << r.out;
    std::string hiddenLine = FigureLine(r.out, " hidden files"), dirLine = FigureLine(r.out, " directories"),
                userLine = FigureLine(r.out, " user files");
    EXPECT_EQ(Figure(hiddenLine), hiddenBytes) << r.out;
    // The leading figure is bytes, so the number of files is looked for separately, further along
    // the same line.
    EXPECT_NE(hiddenLine.find("in " + std::to_string(hidden) + " hidden"), std::string::npos) << hiddenLine;
    EXPECT_EQ(Figure(dirLine), dirBytes) << r.out;
    EXPECT_NE(dirLine.find("in " + std::to_string(dirs) + " directories"), std::string::npos) << dirLine;
    EXPECT_EQ(Figure(userLine), bytes) << r.out;
    EXPECT_NE(userLine.find("in " + std::to_string(files) + " user files"), std::string::npos) << userLine;
    EXPECT_GT(Figure(FigureLine(r.out, " bytes total disk space")), 0);
    EXPECT_GE(Figure(FigureLine(r.out, " bytes available on disk")), 0);
    EXPECT_NE(r.out.find("Nothing to fix"), std::string::npos) << "/F repairs nothing";

    r = RunProgram(Utility("CHKDSK.COM", home, {"--no-diskette"}, {"A:"}));
    EXPECT_NE(r.out.find("DRIVE NOT READY"), std::string::npos) << r.out;
    EXPECT_NE(r.exitCode, 0);
    r = RunProgram(Utility("CHKDSK.COM", home, {}, {"Q:"}));
    EXPECT_NE(r.out.find("Invalid drive name"), std::string::npos) << r.out;
}

// The label box of the status row on the 640 x 480 desk.
bool SameLabelBox(const Image& a, const Image& b) {
    // The coordinates below hold only for a desk 640 pixels wide, so any other width counts as
    // different. Both ranges are inclusive, which makes the box 181 by 18 pixels.
    if (a.width != 640 || b.width != 640) return false;
    for (int y = 456; y <= 473; y++)
        for (int x = 221; x <= 401; x++)
            if (a.At(x, y) != b.At(x, y)) return false;
    return true;
}

// Starts the shell without a screen, lets it settle and takes its picture. Only EXPECT checks can
// be used here, since gtest's ASSERT macros need a function returning void, so a failed run still
// returns a picture.
Image DeskPicture(const Home& home, const std::string& driveC) {
    ProgramRun run;
    run.options = {"--headless", "--drive", driveC};
    run.env = {{"HOME", home.dir}, {"XDG_CONFIG_HOME", home.config}};
    run.script = "wait 4000\nscreenshot desk.png\nclose\n";
    RunResult r = RunProgram(run);
    Image pic;
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(ReadPng(r.dir + "/desk.png", pic));
    return pic;
}

TEST(DisketteLabel, TheLabelShowsOnTheDeskAndLasts) {
    // The second home never gets a stored label, so its picture can show MY WORK only because the
    // drive option gives it.
    Home home, empty;
    std::string disk = MakeTempDir();
    Image before = DeskPicture(home, "C=" + disk);
    RunResult r = RunProgram(Utility("LABEL.COM", home, {"--drive", "C=" + disk}, {"C:", "my", "work"}));
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    // The words are joined with a blank and put in capitals, then stored with the real path of the
    // folder. The label belongs to the folder and not to the drive letter, which is why the same
    // disk mapped as D: below still carries it.
    EXPECT_NE(ReadFile(home.config + "/qeb/labels").find("MY WORK\t" + fs::canonical(disk).string()),
              std::string::npos);
    Image after = DeskPicture(home, "C=" + disk);
    Image given = DeskPicture(empty, "C=" + disk + ":MY WORK");
    EXPECT_FALSE(SameLabelBox(after, before)) << "the status box shows the new label";
    EXPECT_TRUE(SameLabelBox(after, given)) << "as a label given with the drive";
    EXPECT_TRUE(fs::is_empty(disk)) << "nothing written into the drive's folder";

    // Asked: a label of 40 characters is refused and asked again, then one
    // that fits is kept; Enter alone keeps the label as it is.
    ProgramRun ask = Utility("LABEL.COM", home, {"--drive", "D=" + disk}, {"D:"});
    ask.input = std::string(40, 'L') + "\nSECOND\n";
    r = RunProgram(ask);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find(" Volume in drive D is MY WORK"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Too long"), std::string::npos) << r.out;
    // This run shows SECOND as the current label, which proves that the previous answer was
    // stored.
    ask.input = "\n";
    r = RunProgram(ask);
    EXPECT_NE(r.out.find(" Volume in drive D is SECOND"), std::string::npos) << r.out;

    // Refused: too long on the command line, bad characters, the system
    // diskette. The store keeps SECOND.
    struct Refusal {
        std::vector<std::string> words;
        const char* message;
    } refusals[] = {
        {{"C:", std::string(40, 'x')}, "Too long"},
        {{"C:", "a*b"}, "Invalid characters"},
        {{"A:", "MINE"}, "DISK IS WRITE-PROTECTED"},
    };
    for (const Refusal& c : refusals) {
        // None of these runs is given any input, so a label that is too long on the command line
        // must end the program with a failure.
        r = RunProgram(Utility("LABEL.COM", home, {"--drive", "C=" + disk}, c.words));
        EXPECT_NE(r.exitCode, 0) << c.message;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    }
    EXPECT_NE(ReadFile(home.config + "/qeb/labels").find("SECOND\t"), std::string::npos);
    EXPECT_EQ(ReadFile(home.config + "/qeb/labels").find("MINE"), std::string::npos);
}

TEST(DisketteFormat, AskedYesMovesEverythingToTheTrash) {
    Home home;
    std::string disk = MakeTempDir();
    MakeTree(disk, 3, 40);
    const auto before = Tree(disk);
    std::vector<std::string> top;
    // FORMAT moves the top entries whole, so only these get a trash record. Here there are 12: ten
    // dir folders, .secret and top.txt. The files inside them are found by the tree comparison
    // further down.
    for (auto& e : fs::directory_iterator(disk)) top.push_back(e.path().filename().string());

    // N changes nothing.
    ProgramRun run = Utility("FORMAT.COM", home, {"--drive", "D=" + disk}, {"D:"});
    run.input = "n\n";
    RunResult r = RunProgram(run);
    EXPECT_NE(r.out.find("WARNING: ALL DATA ON DRIVE D: WILL BE LOST"), std::string::npos) << r.out;
    // Exit code 5 is the user's No, apart from the 4 given when a drive is refused outright.
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_EQ(Tree(disk), before);
    EXPECT_FALSE(fs::exists(home.trash));

    run.input = "Y\n";
    r = RunProgram(run);
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    EXPECT_NE(r.out.find("Format complete"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(disk)) << "the drive is empty";
    auto records = TrashRecords(home);
    // The trash records resolved paths, and the temporary folder may itself be reached through a
    // link.
    std::string real = fs::canonical(disk).string();
    for (const std::string& name : top) EXPECT_EQ(records[name], real + "/" + name) << name;
    // A missing name already fails above, where the lookup gives an empty path; the count catches
    // entries that should not be there.
    EXPECT_EQ(records.size(), top.size());
    // Every former file is in the trash, whole.
    auto trashed = Tree(home.trash + "/files");
    // Names can be compared directly because the trash was empty before, so nothing had to be
    // renamed to avoid a clash.
    for (auto& [rel, content] : before) EXPECT_EQ(trashed[rel], content) << rel;

    // /S: the interpreter goes on the empty disk and runs from there.
    run.dosWords = {"/S", "D:"};
    run.input = "y\n";
    r = RunProgram(run);
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    EXPECT_NE(r.out.find("System transferred"), std::string::npos);
    EXPECT_EQ(ReadFile(disk + "/COMMAND.COM"), ReadFile(kDiskette + "/COMMAND.COM"));
    EXPECT_EQ(access((disk + "/COMMAND.COM").c_str(), X_OK), 0);
}

TEST(DisketteFormat, FoldersThatMustStayAreRefused) {
    Home home;
    // The runs start in work, one level below the folder mapped as D:, so the refusal has to cover
    // a drive that merely contains the start directory.
    std::string start = MakeTempDir(), inStart = start + "/work";
    fs::create_directories(inStart);
    WriteFile(start + "/keep.txt", "keep");
    WriteFile(home.dir + "/mine.txt", "mine");
    const auto diskette = Tree(kDiskette), startTree = Tree(start), homeTree = Tree(home.dir);
    struct Case {
        std::vector<std::string> options, words;
        const char* message;
    } cases[] = {
        {{}, {"A:"}, "SYSTEM DISKETTE"},
        {{}, {"/S", "A:"}, "SYSTEM DISKETTE"},
        {{}, {"C:"}, "HOST'S ROOT FOLDER"},
        {{"--drive", "D=" + home.dir}, {"D:"}, "HOME FOLDER"},
        {{"--drive", "D=" + start}, {"D:"}, "START DIRECTORY"},
        {{"--drive", "D=/usr"}, {"D:"}, "SYSTEM FOLDER"},
        {{}, {}, "Required parameter missing"},
        {{}, {"E:"}, "Invalid drive name"},
    };
    for (const Case& c : cases) {
        ProgramRun run = Utility("FORMAT.COM", home, c.options, c.words);
        run.dir = inStart;  // the start directory
        // A yes is waiting in each case, so a program that did ask would go ahead and be caught by
        // the checks.
        run.input = "y\n";
        RunResult r = RunProgram(run);
        EXPECT_EQ(r.exitCode, 4) << c.message << "\n" << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Proceed"), std::string::npos) << "refused before it asks: " << c.message;
    }
    EXPECT_EQ(Tree(kDiskette), diskette);
    auto startAfter = Tree(start);
    // The snapshot was taken before the harness put this file in the start directory. Erasing a
    // key that is absent does nothing.
    startAfter.erase("work/script.txt");  // the runs' own script
    EXPECT_EQ(startAfter, startTree);
    EXPECT_EQ(Tree(home.dir), homeTree);
}

// The desktop trash kept in a drive's folder (the data folder set apart from
// the home): emptying that drive would move its files into itself, and
// DISKCOPY from it would put the target's old files in the source.
TEST(DisketteFormat, ADriveHoldingTheTrashIsRefused) {
    Home home;
    std::string disk = MakeTempDir(), other = MakeTempDir();
    home.data = disk + "/store/data";
    // Has to be set again, since it was built from the old data path.
    home.trash = home.data + "/Trash";
    // Only the data folder is made. The drive must be refused even though no Trash folder exists
    // in it yet, and the tree comparisons show that none gets created.
    fs::create_directories(home.data);
    WriteFile(disk + "/a.txt", "a");
    WriteFile(other + "/old.txt", "old");
    const auto diskTree = Tree(disk), otherTree = Tree(other);
    struct Case {
        const char* program;
        std::vector<std::string> words;
        const char* message;
    } cases[] = {
        {"FORMAT.COM", {"D:"}, "D: HOLDS THE DESKTOP TRASH"},
        {"DISKCOPY.COM", {"E:", "D:"}, "D: HOLDS THE DESKTOP TRASH"},
        {"DISKCOPY.COM", {"D:", "E:"}, "the source holds the desktop trash"},
    };
    // DISKCOPY takes the source first and the target second, so D: is tried in both roles.
    for (const Case& c : cases) {
        ProgramRun run = Utility(c.program, home, {"--drive", "D=" + disk, "--drive", "E=" + other}, c.words);
        run.input = "y\n";
        RunResult r = RunProgram(run);
        EXPECT_EQ(r.exitCode, 4) << c.message << "\n" << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Proceed"), std::string::npos) << "refused before it asks: " << c.message;
        EXPECT_EQ(Tree(disk), diskTree) << c.message;
        EXPECT_EQ(Tree(other), otherTree) << c.message;
    }
}

// A file system mounted at a fresh folder for the test's life: a loop
// device over an ext2 image (with its lost+found), else a small memory file
// system, else a bind mount of from. Mounting needs the right to (root, as
// here and in CI): without it the test is skipped.
struct Mounted {
    std::string point = MakeTempDir() + "/mnt";
    bool ok = false;
    Mounted() { fs::create_directories(point); }
    bool Disk() {
        const std::string image = point + ".img";
        ok = std::system(("truncate -s 16M " + image + " && mkfs.ext2 -q -F " + image + " >/dev/null 2>&1 && mount -o loop " +
                          image + " " + point + " 2>/dev/null").c_str()) == 0 ||
             std::system(("mount -t tmpfs -o size=16m qebtest " + point + " 2>/dev/null").c_str()) == 0;
        return ok;
    }
    bool Bind(const std::string& from, bool readOnly = false) {
        ok = std::system(("mount --bind " + from + " " + point + " 2>/dev/null").c_str()) == 0;
        if (ok && readOnly && std::system(("mount -o remount,bind,ro " + point + " 2>/dev/null").c_str()) != 0) {
            std::system(("umount -l " + point).c_str());
            ok = false;
        }
        return ok;
    }
    ~Mounted() {
        if (ok) std::system(("umount -l " + point).c_str());
    }
};

int64_t FreeBytes(const std::string& folder) {
    struct statvfs fs;
    return statvfs(folder.c_str(), &fs) == 0 ? int64_t(fs.f_bavail) * int64_t(fs.f_frsize) : -1;
}

// A drive that is a file system of its own (a USB stick) keeps its only
// trash inside: FORMAT says so and asks a second time whether to erase for
// good. N leaves every file; Y leaves it empty but for lost+found, with its
// space free again.
TEST(DisketteFormat, ADriveOfItsOwnIsErasedOnlyAfterASecondQuestion) {
    Home home;
    Mounted disk;
    if (!disk.Disk()) GTEST_SKIP() << "mounting a file system is not permitted here";
    MakeTree(disk.point, 5, 30);
    WriteFile(disk.point + "/big.dat", std::string(4 << 20, 'b'));
    const auto before = Tree(disk.point);
    const int64_t freeBefore = FreeBytes(disk.point);

    ProgramRun run = Utility("FORMAT.COM", home, {"--drive", "D=" + disk.point}, {"D:"});
    for (const char* answers : {"n\n", "y\nn\n"}) {
        run.input = answers;
        RunResult r = RunProgram(run);
        EXPECT_EQ(r.exitCode, 5) << answers << r.out;
        EXPECT_NE(r.out.find("file system of its own"), std::string::npos) << r.out;
        EXPECT_EQ(Tree(disk.point), before) << answers;
        EXPECT_EQ(r.out.find("Format complete"), std::string::npos) << r.out;
    }
    RunResult r = RunProgram(run);  // the last answers again: y, n
    EXPECT_NE(r.out.find("Erase them for good"), std::string::npos) << r.out;

    run.input = "y\ny\n";
    r = RunProgram(run);
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    EXPECT_NE(r.out.find("Format complete"), std::string::npos) << r.out;
    for (auto& e : fs::directory_iterator(disk.point))
        EXPECT_EQ(e.path().filename(), "lost+found") << "left on the drive";
    EXPECT_GE(FreeBytes(disk.point), freeBefore + (4 << 20)) << "its space is free again";
    EXPECT_FALSE(fs::exists(home.trash)) << "nothing went to the desktop trash";

    // Formatted again, the empty drive stays so.
    r = RunProgram(run);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("Format complete"), std::string::npos) << r.out;
}

// DISKCOPY onto a drive of its own: its old files could only go to its own
// trash, so they are erased for good after a second question.
TEST(DisketteDiskcopy, OntoADriveOfItsOwnTheOldFilesGoOnlyAfterASecondQuestion) {
    Home home;
    Mounted disk;
    if (!disk.Disk()) GTEST_SKIP() << "mounting a file system is not permitted here";
    std::string source = MakeTempDir();
    MakeTree(source, 9, 20);
    WriteFile(disk.point + "/old.txt", "old");
    const auto targetBefore = Tree(disk.point);
    ProgramRun run = Utility("DISKCOPY.COM", home, {"--drive", "D=" + source, "--drive", "E=" + disk.point}, {"D:", "E:"});
    run.input = "y\nn\n";
    RunResult r = RunProgram(run);
    EXPECT_EQ(r.exitCode, 3) << r.out;
    EXPECT_NE(r.out.find("file system of its own"), std::string::npos) << r.out;
    EXPECT_EQ(Tree(disk.point), targetBefore);
    run.input = "y\ny\n";
    r = RunProgram(run);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    auto copied = Tree(disk.point);
    copied.erase("lost+found");
    EXPECT_EQ(copied, Tree(source));
    EXPECT_FALSE(fs::exists(home.trash));
}

// Folders are compared as files: a bind mount of the start folder or of the
// home is refused as they are. A read-only one is refused too.
TEST(DisketteFormat, ABindMountOfARefusedFolderIsRefused) {
    Home home;
    std::string start = MakeTempDir(), inStart = start + "/work";
    fs::create_directories(inStart);
    WriteFile(start + "/keep.txt", "keep");
    WriteFile(home.dir + "/mine.txt", "mine");
    std::string other = MakeTempDir();
    WriteFile(other + "/kept.txt", "kept");
    struct Case {
        std::string folder;
        const char* message;
        bool readOnly = false;
    } cases[] = {
        {start, "START DIRECTORY"},
        {home.dir, "HOME FOLDER"},
        {other, "D: IS READ-ONLY", true},  // nothing can leave a read-only file system
    };
    for (const Case& c : cases) {
        Mounted bound;
        if (!bound.Bind(c.folder, c.readOnly)) GTEST_SKIP() << "mounting a file system is not permitted here";
        const auto before = Tree(c.folder);
        ProgramRun run = Utility("FORMAT.COM", home, {"--drive", "D=" + bound.point}, {"D:"});
        run.dir = inStart;  // the start directory
        run.input = "y\ny\n";
        RunResult r = RunProgram(run);
        EXPECT_EQ(r.exitCode, 4) << c.message << "\n" << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Proceed"), std::string::npos) << "refused before it asks: " << c.message;
        auto after = Tree(c.folder);
        after.erase("work/script.txt");
        EXPECT_EQ(after, before) << c.message;
    }
}

TEST(DisketteDiskcopy, ATreeIsCopiedByteForByte) {
    Home home;
    std::string source = MakeTempDir(), target = MakeTempDir();
    MakeTree(source, 11, 1000);
    // A relative link reads the same in both trees and, once copied, points to the target's own
    // top.txt.
    fs::create_symlink("top.txt", source + "/link.txt");
    const auto sourceTree = Tree(source);
    // Guards the comparisons below against passing on a nearly empty tree; the generated one has
    // 1024 entries with its folders and the link.
    ASSERT_GE(sourceTree.size(), 1000u);
    // No input is set for the first copy, as an empty target needs no answer. The same run is used
    // again below with answers.
    ProgramRun run = Utility("DISKCOPY.COM", home, {"--drive", "D=" + source, "--drive", "E=" + target}, {"D:", "E:"});
    RunResult r = RunProgram(run);
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    EXPECT_NE(r.out.find("Copy complete"), std::string::npos);
    EXPECT_EQ(r.out.find("Proceed"), std::string::npos) << "an empty target is not asked about";
    EXPECT_EQ(Tree(target), sourceTree) << "byte for byte, host names and links";
    EXPECT_EQ(Tree(source), sourceTree) << "the source untouched";

    // A target that is not empty: N keeps it, Y sends its old contents to
    // the trash first.
    WriteFile(target + "/old.txt", "old");
    const auto targetTree = Tree(target);
    run.input = "N\n";
    r = RunProgram(run);
    EXPECT_NE(r.out.find("Proceed with copy"), std::string::npos) << r.out;
    EXPECT_EQ(Tree(target), targetTree);
    run.input = "y\n";
    r = RunProgram(run);
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    // Equality also shows that old.txt is gone: the target is emptied before the copy, not merged
    // with it.
    EXPECT_EQ(Tree(target), sourceTree);
    EXPECT_EQ(TrashRecords(home)["old.txt"], fs::canonical(target).string() + "/old.txt");
    EXPECT_EQ(Tree(source), sourceTree);
}

TEST(DisketteDiskcopy, RefusalsCopyNothing) {
    Home home;
    // Mapping this folder and its parent in both directions tests nesting each way round: a target
    // within the source and a source within the target.
    std::string source = MakeTempDir(), inside = source + "/in";
    fs::create_directories(inside);
    WriteFile(source + "/s.txt", "s");
    const auto sourceTree = Tree(source), diskette = Tree(kDiskette);
    struct Case {
        std::vector<std::string> options, words;
        const char* message;
    } cases[] = {
        {{"--drive", "D=" + source}, {"D:", "D:"}, "same drive"},
        {{"--drive", "D=" + source}, {"D:", "F:"}, "Invalid drive name"},
        {{"--drive", "D=" + source}, {"D:"}, "Give the two drives"},
        {{"--drive", "D=" + source, "--drive", "E=" + inside}, {"D:", "E:"}, "inside the source"},
        {{"--drive", "D=" + inside, "--drive", "E=" + source}, {"D:", "E:"}, "inside the target"},
        {{"--drive", "D=" + source}, {"D:", "A:"}, "DISK IS WRITE-PROTECTED"},
        {{"--drive", "D=" + source}, {"D:", "C:"}, "root folder"},
        {{"--drive", "D=" + source}, {"C:", "D:"}, "root folder"},
        {{"--drive", "D=" + source, "--drive", "E=" + home.dir}, {"D:", "E:"}, "home folder"},
        {{"--drive", "D=" + source, "--no-diskette"}, {"D:", "A:"}, "DRIVE NOT READY"},
    };
    for (const Case& c : cases) {
        ProgramRun run = Utility("DISKCOPY.COM", home, c.options, c.words);
        run.input = "y\n";
        RunResult r = RunProgram(run);
        EXPECT_EQ(r.exitCode, 4) << c.message << "\n" << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    }
    EXPECT_EQ(Tree(source), sourceTree);
    EXPECT_EQ(Tree(kDiskette), diskette);
    // A refusal must come before anything is moved, so not even an empty trash may appear.
    EXPECT_FALSE(fs::exists(home.trash));
}

}  // namespace
