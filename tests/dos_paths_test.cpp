// Drives and paths: parsing as DOS does it, confinement to the drive's
// folder, current directories per drive, the start directory, and the
// codes of the directory services.
#include <limits.h>
#include <stdlib.h>

#include <sys/statvfs.h>

#include <random>

#include "tests/dos_fixture.h"
#include "dos/dos_machine.h"

using namespace dos;

namespace {

// Host folders are mapped as drives, then table rows of DOS paths and directory calls run against
// them, comparing each error code and the resulting DOS text or host files. The parsing tests call
// ParseDosPath directly, while the later ones go through the directory services and read
// ioresult() after the call under test. The drive map, the current drive and each drive's
// directory are state shared by the calls within a test, so mapping comes first and the order of
// steps matters wherever the drives are not rebuilt for each row.
struct ParseCase {
    const char* cwd;     // current directory of C: before parsing
    const char* input;
    bool wild;
    const char* result;  // DOS text of the parsed path, or "" on error
    int code;
};

class DosPaths : public DosTest {};

TEST_F(DosPaths, ParsingCutsPartsAndRefusesWhatDosRefuses) {
    MakeDir("A/B");
    // D: is the folder A of C:, and the rows move only C:'s directory. That is why "d:x" parses to
    // D:\X even while C: stands in \A, and why "D:.." is refused although the host folder A does
    // have a parent.
    DosMapDrive('D', Host("A"), "");
    // Only the folders the rows start in have to exist: "FOO" from \A succeeds as C:\A\FOO with no
    // such entry on disk. Letters are raised and names cut to eight and three characters, so
    // "longfilename.text" becomes LONGFILE.TEX. A wildcard passes only when wild is set, and then
    // only in the last part, as "x*\y" is refused either way.
    const ParseCase cases[] = {
        {"\\", "\\", false, "C:\\", 0},
        {"\\", "/", false, "C:\\", 0},
        {"\\A", "FOO", false, "C:\\A\\FOO", 0},
        {"\\A", "\\FOO", false, "C:\\FOO", 0},
        {"\\A", "..\\b", false, "C:\\B", 0},
        {"\\A\\B", "..\\..", false, "C:\\", 0},
        {"\\A", ".\\.\\x", false, "C:\\A\\X", 0},
        {"\\", "c:/a//b/", false, "C:\\A\\B", 0},
        {"\\A", "C:x", false, "C:\\A\\X", 0},
        {"\\A", "d:x", false, "D:\\X", 0},
        {"\\", "longfilename.text", false, "C:\\LONGFILE.TEX", 0},
        {"\\", "foo.", false, "C:\\FOO", 0},
        {"\\", "readme.TxT", false, "C:\\README.TXT", 0},
        {"\\", "~$(x)!{}", false, "C:\\~$(X)!{}", 0},
        {"\\", "*.txt", true, "C:\\*.TXT", 0},
        {"\\", "a?b*.*", true, "C:\\A?B*.*", 0},
        {"\\", "..", false, "", dePathNotFound},
        {"\\A", "..\\..", false, "", dePathNotFound},
        {"\\", "D:..", false, "", dePathNotFound},
        {"\\", "a.b.c", false, "", dePathNotFound},
        {"\\", "...", false, "", dePathNotFound},
        {"\\", ".hidden", false, "", dePathNotFound},
        {"\\", "a b", false, "", dePathNotFound},
        {"\\", "a+b", false, "", dePathNotFound},
        {"\\", "caf\xe9", false, "", dePathNotFound},
        {"\\", "*.txt", false, "", dePathNotFound},
        {"\\", "x*\\y", true, "", dePathNotFound},
        {"\\", "E:\\X", false, "", deInvalidDrive},
        {"\\", "q:", false, "", deInvalidDrive},
        {"\\", "1:X", false, "", deInvalidDrive},
        {"\\", "A:\\X", false, "", deDriveNotReady},
        {"\\", "b:", false, "", deDriveNotReady},
    };
    for (const ParseCase& c : cases) {
        // The std::string argument selects the DOS service, since the POSIX chdir takes a const
        // char*. Relative inputs are parsed against this directory: from \A, "..\b" drops A and
        // appends B, giving C:\B.
        chdir(std::string("C:") + c.cwd);
        ASSERT_EQ(ioresult(), 0) << c.cwd;
        DosPath p;
        int code = ParseDosPath(c.input, c.wild, p);
        EXPECT_EQ(code, c.code) << c.input;
        // The parsed path is read only on success, so the "" in the failing rows is never
        // compared.
        if (code == 0) {
            EXPECT_EQ(DosDirText(p), c.result) << c.input;
        }
    }
}

// Random paths of separators, "." and "..", drive letters and names, on a
// drive mapped to a folder inside another: nothing resolved ever lies
// outside the drive's folder.
TEST_F(DosPaths, NoPathResolvesOutsideItsDrive) {
    // This folder lies beside the drive's own. A ".." let through at the root of D: and followed
    // by "outside" would reach a real folder, which the realpath check below would catch.
    MakeDir("outside");
    MakeDir("drive/A/B/C");
    MakeDir("drive/A/D");
    DosMapDrive('D', Host("drive"), "");
    const std::string folder = Host("drive");
    const char* prefixes[] = {"", "", "D:", "D:\\", "\\", "/"};
    const char* parts[] = {".", "..", "..", "A", "a", "B", "b", "C", "D", "outside", "*", "x.y"};
    const char* separators[] = {"\\", "/", "\\\\"};
    // The fixed seed gives the same sequence of paths on each run, so a failing trial can be
    // repeated.
    std::mt19937 random(12345);
    int resolved = 0;
    for (int trial = 0; trial < 3000; trial++) {
        if (trial % 50 == 0) {
            chdir(trial % 100 ? "D:\\A\\B" : "D:\\");
            ASSERT_EQ(ioresult(), 0);
        }
        std::string path = prefixes[random() % 6];
        int n = 1 + int(random() % 4);
        for (int i = 0; i < n; i++) {
            if (i) path += separators[random() % 3];
            path += parts[random() % (sizeof parts / sizeof *parts)];
        }
        DosPath p;
        // Drives in a DosPath count from zero, so 3 is D:, whereas getdir and diskfree use 4 for
        // it. Refused paths and those on other drives say nothing about D:'s folder and are
        // skipped.
        if (ParseDosPath(path, false, p) != 0 || p.drive != 3) continue;
        std::string host;
        if (ResolveHostDir(p, p.parts.size(), host) != 0) continue;
        resolved++;
        char real[PATH_MAX];
        ASSERT_NE(realpath(host.c_str(), real), nullptr) << path;
        std::string r = real;
        // The slash added to the folder keeps a neighbour whose name merely begins with "drive"
        // from counting as inside. The comparison is on plain text, so the test's root must itself
        // be free of symbolic links, which realpath resolves.
        EXPECT_TRUE(r == folder || r.rfind(folder + "/", 0) == 0) << path << " -> " << r;
    }
    EXPECT_GT(resolved, 100);  // the property is not vacuous
}

struct DirStep {
    const char* op;      // "cd" or "md"
    const char* arg;
    int code;
    const char* dir;     // getdir(0) afterwards
};

TEST_F(DosPaths, CurrentDirectoriesPerDrive) {
    MakeDir("A/B");
    MakeDir("d/X");
    Touch("FILE.TXT");
    DosMapDrive('D', Host("d"), "");
    // Each row starts where the one before it ended. "x" reaches D:\X only because the row before
    // selected D:, and the later "D:\" row is what leaves D: at its root for the getdir(4) check
    // after the loop.
    const DirStep steps[] = {
        {"cd", "a", 0, "C:\\A"},
        {"cd", "D:", 0, "D:\\"},
        {"cd", "x", 0, "D:\\X"},
        {"cd", "C:", 0, "C:\\A"},          // each drive keeps its own
        {"cd", "D:\\", 0, "D:\\"},
        {"cd", "c:b", 0, "C:\\A\\B"},      // relative to C:'s directory, and selects C:
        {"cd", "Q:", deInvalidDrive, "C:\\A\\B"},
        {"cd", "A:", deDriveNotReady, "C:\\A\\B"},
        {"cd", "A:\\", deDriveNotReady, "C:\\A\\B"},
        {"cd", "NOPE", dePathNotFound, "C:\\A\\B"},
        {"cd", "\\FILE.TXT", dePathNotFound, "C:\\A\\B"},
        {"cd", "", dePathNotFound, "C:\\A\\B"},
        {"cd", "D:\\NOPE", dePathNotFound, "C:\\A\\B"},  // a failure selects nothing
        {"cd", "..\\..\\..", dePathNotFound, "C:\\A\\B"},
        {"cd", "\\", 0, "C:\\"},
        {"cd", "..", dePathNotFound, "C:\\"},
        {"md", "new", 0, "C:\\"},
        {"cd", "NEW", 0, "C:\\NEW"},
    };
    for (const DirStep& s : steps) {
        if (std::string(s.op) == "cd") dos::chdir(s.arg);
        else dos::mkdir(s.arg);
        EXPECT_EQ(ioresult(), s.code) << s.op << " " << s.arg;
        EXPECT_EQ(getdir(0).view(), s.dir) << s.op << " " << s.arg;
    }
    // Here 0 means the current drive, 1 is A:, 3 is C: and 4 is D:. Drive 5 is invalid because E:
    // comes after the last mapped letter, while A: exists without being ready.
    EXPECT_EQ(getdir(3).view(), "C:\\NEW");
    EXPECT_EQ(getdir(4).view(), "D:\\");
    EXPECT_EQ(ioresult(), 0);
    getdir(5);
    EXPECT_EQ(ioresult(), deInvalidDrive);
    getdir(1);
    EXPECT_EQ(ioresult(), deDriveNotReady);
}

TEST_F(DosPaths, DirectoryTextsStopAtSixtySixCharacters) {
    // C:\ + six 8-letter names and separators is 3 + 6 * 9 - 1 = 56
    std::string dir = "C:";
    for (int i = 0; i < 6; i++) {
        dir += "\\DIRNAME" + std::to_string(i);
        dos::mkdir(dir);
        ASSERT_EQ(ioresult(), 0) << dir;
    }
    dos::mkdir(dir + "\\ABCDEFGH");  // 65: fits
    EXPECT_EQ(ioresult(), 0);
    dos::mkdir(dir + "\\ABCDEFGHI");  // cut to ABCDEFGH: exists
    EXPECT_EQ(ioresult(), deAccessDenied);
    dos::mkdir(dir + "\\ABCDEFGH\\X");  // 67: too long
    EXPECT_EQ(ioresult(), dePathNotFound);
    // The folder is made on the host because its DOS text would be too long for mkdir: 65
    // characters plus "\XY" is 68. As it really exists, the chdir below fails for its length and
    // not for a missing folder, and the directory stays at 65 characters.
    MakeDir("dirname0/dirname1/dirname2/dirname3/dirname4/dirname5/abcdefgh/xy");
    dos::chdir(dir + "\\ABCDEFGH");
    EXPECT_EQ(ioresult(), 0);
    EXPECT_EQ(getdir(0).size(), 65);
    dos::chdir("XY");
    EXPECT_EQ(ioresult(), dePathNotFound);
    EXPECT_EQ(getdir(0).size(), 65);
}

struct StartCase {
    const char* cwd;      // host working directory, relative to the root
    const char* driveD;   // folder of D:, relative, or null
    const char* dir;      // getdir(0) after DosStart
};

TEST_F(DosPaths, StartsAtTheHostDirectoryOnTheDeepestDrive) {
    MakeDir("work/My Project/src");
    MakeDir("dirname1/dirname2/dirname3/dirname4/dirname5/dirname6/dirname7/dirname8");
    MakeDir("tmpdir");
    // Seven names make 2 + 7 * 9 = 65 characters and an eighth would make 74, so a start eight
    // folders down stops at the seventh. The table keeps a pointer into this string, which must
    // stay unchanged while the rows run.
    std::string deepest = "C:\\DIRNAME1\\DIRNAME2\\DIRNAME3\\DIRNAME4\\DIRNAME5\\DIRNAME6\\DIRNAME7";
    const StartCase cases[] = {
        {"", nullptr, "C:\\"},
        {"work", nullptr, "C:\\WORK"},
        {"work", "work", "D:\\"},
        {"work/My Project/src", "work", nullptr},  // checked below: a generated name
        {"dirname1/dirname2/dirname3/dirname4/dirname5/dirname6/dirname7/dirname8", nullptr, deepest.c_str()},
    };
    // DosStart() looks at the real working directory of the process, so the test has to change it,
    // and puts it back at the end for the tests that follow.
    char saved[PATH_MAX];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    for (const StartCase& c : cases) {
        // Each row maps its own drives after a reset, so the D: of one row does not decide the
        // start of the next. Mapping and the host chdir both come before DosStart().
        DosReset();
        DosMapDrive('C', root, "");
        if (c.driveD) DosMapDrive('D', Host(c.driveD), "");
        ASSERT_EQ(::chdir(Host(c.cwd).c_str()), 0);
        DosStart();
        std::string got(getdir(0).view());
        // "My Project" holds a space and has no DOS name of its own. The row without an expected
        // text therefore checks only the form of the generated one: it begins with MY, contains
        // "~" and is followed by \SRC.
        if (c.dir) EXPECT_EQ(got, c.dir) << c.cwd;
        else EXPECT_TRUE(got.rfind("D:\\MY", 0) == 0 && got.find('~') != std::string::npos &&
                         got.substr(got.size() - 4) == "\\SRC") << got;
    }
    // A working directory on no drive: C: at its root.
    DosReset();
    DosMapDrive('C', Host("tmpdir"), "");
    ASSERT_EQ(::chdir(root.c_str()), 0);
    DosStart();
    EXPECT_EQ(getdir(0).view(), "C:\\");
    ASSERT_EQ(::chdir(saved), 0);
}

struct OpCase {
    const char* name;
    const char* cwd;      // current directory of C: first
    const char* op;       // md, rd, ren, del
    const char* a;
    const char* b;
    int code;
    const char* made = nullptr;  // host path that exists afterwards (success)
    const char* gone = nullptr;  // host path that is gone afterwards (success)
};

class DosDirectoryOps : public DosTest {
protected:
    // Tests call this themselves, after SetUp(), so that the table test can build the tree again
    // for each row. D: lies inside C:'s folder, which lets one host folder be reached under two
    // DOS paths.
    void Build() {
        Touch("file.txt", "hello");
        // The host lets a file be deleted whatever its own mode, given write access to its folder.
        // The refusal to erase RO.TXT is thus a rule of the DOS service, and renaming the file is
        // still allowed.
        Touch("ro.txt", "keep", 0444);
        Touch("dir/inner.txt", "in");
        MakeDir("empty");
        Touch("d/d.txt", "on d");
        MakeDir("d/sub");
        DosMapDrive('D', Host("d"), "");
    }
};

TEST_F(DosDirectoryOps, EveryCodeAndNothingChangedOnFailure) {
    // A missing last name gives deFileNotFound to rename and erase but dePathNotFound to rmdir,
    // and a missing folder on the way gives dePathNotFound to all of them. A new name without a
    // drive or folder is taken in the current directory, so OUT.TXT moves INNER.TXT into \EMPTY,
    // and X.TXT for D:\D.TXT means C: and fails with deNotSameDevice.
    const OpCase cases[] = {
        {"make", "\\", "md", "NEW", "", 0, "new", nullptr},
        {"make nested", "\\", "md", "dir\\Sub", "", 0, "dir/sub", nullptr},
        {"make existing file", "\\", "md", "FILE.TXT", "", deAccessDenied},
        {"make existing dir", "\\", "md", "dir", "", deAccessDenied},
        {"make root", "\\", "md", "\\", "", deAccessDenied},
        {"make in missing", "\\", "md", "NOPE\\X", "", dePathNotFound},
        {"make empty", "\\", "md", "", "", dePathNotFound},
        {"make bad name", "\\", "md", "A B", "", dePathNotFound},
        {"make invalid drive", "\\", "md", "Q:\\X", "", deInvalidDrive},
        {"make floppy", "\\", "md", "A:\\X", "", deDriveNotReady},
        {"remove", "\\", "rd", "EMPTY", "", 0, nullptr, "empty"},
        {"remove non-empty", "\\", "rd", "DIR", "", deAccessDenied},
        {"remove root", "\\", "rd", "\\", "", deAccessDenied},
        {"remove other root", "\\", "rd", "D:\\", "", deAccessDenied},
        {"remove missing", "\\", "rd", "NOPE", "", dePathNotFound},
        {"remove file", "\\", "rd", "FILE.TXT", "", dePathNotFound},
        {"remove current", "\\EMPTY", "rd", "\\EMPTY", "", deCurrentDirectory},
        {"remove dot", "\\EMPTY", "rd", ".", "", deCurrentDirectory},
        {"remove empty path", "\\", "rd", "", "", dePathNotFound},
        {"rename", "\\", "ren", "FILE.TXT", "NEW.TXT", 0, "new.txt", "file.txt"},
        {"rename dir", "\\", "ren", "EMPTY", "VOID", 0, "void", "empty"},
        {"rename read-only", "\\", "ren", "RO.TXT", "RW.TXT", 0, "rw.txt", "ro.txt"},
        {"rename into current", "\\EMPTY", "ren", "\\DIR\\INNER.TXT", "OUT.TXT", 0, "empty/out.txt",
         "dir/inner.txt"},
        {"rename onto existing", "\\", "ren", "FILE.TXT", "RO.TXT", deAccessDenied},
        {"rename onto itself", "\\", "ren", "FILE.TXT", "file.txt", deAccessDenied},
        {"rename missing", "\\", "ren", "NOPE.TXT", "X.TXT", deFileNotFound},
        {"rename missing path", "\\", "ren", "NOPE\\A", "B", dePathNotFound},
        {"rename into missing", "\\", "ren", "FILE.TXT", "NOPE\\B", dePathNotFound},
        {"rename across drives", "\\", "ren", "FILE.TXT", "D:X.TXT", deNotSameDevice},
        {"rename from other drive", "\\", "ren", "D:\\D.TXT", "X.TXT", deNotSameDevice},
        {"rename wildcard", "\\", "ren", "FILE.TXT", "*.BAK", dePathNotFound},
        {"rename root", "\\", "ren", "\\", "X", deAccessDenied},
        {"rename current", "\\EMPTY", "ren", "\\EMPTY", "\\VOID", deAccessDenied},
        {"rename parent of current", "\\DIR", "ren", "\\DIR", "\\VOID", deAccessDenied},
        {"erase", "\\", "del", "FILE.TXT", "", 0, nullptr, "file.txt"},
        {"erase read-only", "\\", "del", "RO.TXT", "", deAccessDenied},
        {"erase dir", "\\", "del", "DIR", "", deAccessDenied},
        {"erase root", "\\", "del", "\\", "", deAccessDenied},
        {"erase missing", "\\", "del", "NOPE.TXT", "", deFileNotFound},
        {"erase missing path", "\\", "del", "NOPE\\X", "", dePathNotFound},
        {"erase wildcard", "\\", "del", "*.TXT", "", dePathNotFound},
    };
    for (const OpCase& c : cases) {
        // The framework sets the fixture up once per test, so each row tears it down and builds it
        // again by hand. The pairs still match: the first TearDown() ends the framework's setup,
        // and the last SetUp() is ended by the framework.
        TearDown();
        SetUp();
        Build();
        dos::chdir(std::string("C:") + c.cwd);
        ASSERT_EQ(ioresult(), 0) << c.name;
        // The snapshot is taken after the chdir and just before the operation, so any difference
        // in a failing row comes from the operation itself.
        auto before = Tree();
        std::string op = c.op;
        if (op == "md") {
            dos::mkdir(c.a);
        } else if (op == "rd") {
            dos::rmdir(c.a);
        } else if (op == "ren") {
            dos::rename(c.a, c.b);
        } else {
            dos::erase(c.a);
        }
        EXPECT_EQ(ioresult(), c.code) << c.name;
        if (c.code != 0) {
            EXPECT_EQ(Tree(), before) << c.name;
        }
        if (c.made) {
            EXPECT_TRUE(Exists(c.made)) << c.name;
        }
        if (c.gone) {
            EXPECT_FALSE(Exists(c.gone)) << c.name;
        }
    }
}

TEST_F(DosDirectoryOps, RemovingTheCurrentDirectoryOfAnotherDrive) {
    Build();
    dos::chdir("D:\\SUB");
    // This selects C: while D: keeps \SUB as its own directory. The removal below must be refused
    // by comparing host folders, since the DOS texts C:\D\SUB and D:\SUB differ.
    dos::chdir("C:");
    ASSERT_EQ(ioresult(), 0);
    dos::rmdir("C:\\D\\SUB");  // the same host folder as D:\SUB
    EXPECT_EQ(ioresult(), deCurrentDirectory);
    EXPECT_TRUE(Exists("d/sub"));
}

TEST_F(DosDirectoryOps, DiskFiguresComeFromTheHost) {
    Build();
    struct statvfs fs;
    ASSERT_EQ(statvfs(root.c_str(), &fs), 0);
    // statvfs counts f_blocks in units of f_frsize. Both are widened before the multiplication so
    // that the product is formed in 64 bits.
    EXPECT_EQ(disksize(3), int64_t(fs.f_blocks) * int64_t(fs.f_frsize));
    EXPECT_EQ(disksize(0), disksize(3));
    // Other processes may write to the disk between two calls, so free space is checked against
    // bounds and not against an exact figure.
    EXPECT_GE(diskfree(0), 0);
    EXPECT_LE(diskfree(0), disksize(0));
    EXPECT_GE(diskfree(4), 0);  // D:
    // 1 and 2 are the floppies, 5 is E: past the last mapped letter, 26 is Z:, and 27 and 200 are
    // beyond the alphabet. The answer is -1 for each, which no real size can be.
    for (uint8_t drive : {1, 2, 5, 26, 27, 200}) {
        EXPECT_EQ(diskfree(drive), -1) << int(drive);
        EXPECT_EQ(disksize(drive), -1) << int(drive);
    }
}

// With C:, D: and F: mapped, E: lies in a gap: a drive that is not ready
// (a free-space query answers -1, a path on them fails with 152), while G:
// and beyond do not exist (15).
TEST_F(DosDirectoryOps, LettersInAGapAreDrivesThatAreNotReady) {
    Build();
    // F: shares its host folder with D:. Mapping it moves the last mapped letter from D: to F:,
    // which turns E: from an invalid drive into one that is not ready.
    DosMapDrive('F', Host("d"), "");
    struct Case { const char* path; int code; };
    const Case cases[] = {
        {"E:\\", deDriveNotReady}, {"E:X", deDriveNotReady}, {"F:\\SUB", 0},
        {"G:\\", deInvalidDrive}, {"H:", deInvalidDrive}, {"B:", deDriveNotReady},
    };
    for (const Case& c : cases) {
        dos::chdir(c.path);
        EXPECT_EQ(ioresult(), c.code) << c.path;
        // The F:\SUB row succeeds and selects F:, so each row goes back to C:. The code of this
        // return is read and dropped so that it is not taken for the next row's.
        dos::chdir("C:\\");
        ioresult();
    }
    // diskfree counts A: as 1, so 5, 6 and 7 are E:, F: and G:. CurrentDrive() counts from zero,
    // where 2 is C:.
    EXPECT_EQ(diskfree(5), -1) << "E:";
    EXPECT_GE(diskfree(6), 0) << "F:";
    EXPECT_EQ(diskfree(7), -1) << "G:";
    EXPECT_EQ(CurrentDrive(), 2) << "a refused letter leaves C: current";
}

}  // namespace
