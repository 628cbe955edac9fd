// Probes of the DOS services at their edges: paths of every shape kept on
// their drive, failed operations that leave the disk as it was, names
// reached through their generated forms, and the codes of odd requests.
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>

#include "tests/dos_fixture.h"
#include "dos/dos_exec.h"

using namespace dos;

namespace {

struct ProbeCase {
    const char* name;
    const char* cwd;  // current directory of D: (D: is the current drive)
    const char* op;   // md, rd, ren, del, cd, new, open
    const char* a;
    const char* b;
    int code;
};

class DosReview : public DosTest {
protected:
    // Drive D: is the folder "d" inside C:'s folder, so a path that climbed
    // above D:'s root would land in C:'s folder where the test sees it.
    void Build() {
        Touch("outside.txt", "outside");
        MakeDir("d/sub/deep");
        Touch("d/sub/file.txt", "file");
        Touch("d/with space.txt", "space");
        Touch("d/.secret", "hidden");
        DosMapDrive('D', Host("d"), "");
    }

    // Each case on a fresh D: (with a dangling link "loose" when asked):
    // the operation gives its code and leaves every file as it was.
    template <size_t N>
    void RunProbes(const ProbeCase (&cases)[N], bool danglingLink = false);
};

static void RunOp(const ProbeCase& c) {
    std::string op = c.op;
    if (op == "md") dos::mkdir(c.a);
    else if (op == "rd") dos::rmdir(c.a);
    else if (op == "ren") dos::rename(c.a, c.b);
    else if (op == "del") dos::erase(c.a);
    else if (op == "cd") dos::chdir(c.a);
    else {
        DosFile f;
        assign(f, c.a);
        if (op == "new") rewrite(f, 1);
        else reset(f, 1);
        if (f.handle >= 0) close(f);
    }
}

template <size_t N>
void DosReview::RunProbes(const ProbeCase (&cases)[N], bool danglingLink) {
    for (const ProbeCase& c : cases) {
        TearDown();
        SetUp();
        Build();
        if (danglingLink) {
            ASSERT_EQ(symlink("nowhere", Host("d/loose").c_str()), 0);
        }
        dos::chdir(std::string("D:") + c.cwd);
        ASSERT_EQ(ioresult(), 0) << c.name;
        auto before = Tree();
        RunOp(c);
        EXPECT_EQ(ioresult(), c.code) << c.name;
        EXPECT_EQ(Tree(), before) << c.name;
    }
}

// Every shape of path that tries to leave D: fails with 3 and changes
// nothing anywhere under C:'s folder either.
TEST_F(DosReview, NoShapeOfPathLeavesItsDrive) {
    const ProbeCase cases[] = {
        {"md above root", "\\", "md", "D:\\..\\ESCAPED", "", dePathNotFound},
        {"md slash above root", "\\", "md", "D:/../ESCAPED", "", dePathNotFound},
        {"md mixed separators", "\\SUB", "md", "..\\../ESCAPED", "", dePathNotFound},
        {"md drive-relative", "\\SUB", "md", "D:..\\..\\ESCAPED", "", dePathNotFound},
        {"md climb back down", "\\SUB", "md", "..\\..\\D\\ESCAPED", "", dePathNotFound},
        {"md doubled separators", "\\SUB", "md", "\\\\..\\\\ESCAPED", "", dePathNotFound},
        {"md dot dot dot", "\\", "md", "...\\ESCAPED", "", dePathNotFound},
        {"md dots with trailing dot", "\\", "md", "..\\.\\ESCAPED", "", dePathNotFound},
        {"new above root", "\\SUB", "new", "..\\..\\ESCAPED.TXT", "", dePathNotFound},
        {"open above root", "\\", "open", "..\\OUTSIDE.TXT", "", dePathNotFound},
        {"open drive-relative", "\\", "open", "D:..\\OUTSIDE.TXT", "", dePathNotFound},
        {"del above root", "\\", "del", "\\..\\OUTSIDE.TXT", "", dePathNotFound},
        {"del mixed", "\\SUB\\DEEP", "del", "..\\../..\\OUTSIDE.TXT", "", dePathNotFound},
        {"ren out of the drive", "\\", "ren", "\\SUB\\FILE.TXT", "..\\MOVED.TXT", dePathNotFound},
        {"ren from outside", "\\", "ren", "..\\OUTSIDE.TXT", "MOVED.TXT", dePathNotFound},
        {"rd the drive's folder", "\\", "rd", "..\\D", "", dePathNotFound},
        {"cd above root", "\\", "cd", "D:\\..", "", dePathNotFound},
    };
    RunProbes(cases);
}

// Requests that name nothing: an empty path is an invalid name (3) for
// every service, and nothing changes.
TEST_F(DosReview, EmptyAndOddNamesChangeNothing) {
    const ProbeCase cases[] = {
        {"ren empty source", "\\SUB", "ren", "", "X", dePathNotFound},
        {"ren empty source at root", "\\", "ren", "", "X", dePathNotFound},
        {"ren empty target", "\\SUB", "ren", "FILE.TXT", "", dePathNotFound},
        {"del empty", "\\SUB", "del", "", "", dePathNotFound},
        {"del empty at root", "\\", "del", "", "", dePathNotFound},
        {"md dot", "\\SUB", "md", ".", "", deAccessDenied},
        {"rd parent of current", "\\SUB\\DEEP", "rd", "..", "", deAccessDenied},
        {"del a folder's dot", "\\SUB", "del", ".", "", deAccessDenied},
    };
    RunProbes(cases);
}

}  // namespace

// The DOS name of the only entry matching mask in the folder of D:.
static std::string OnlyName(const std::string& mask) {
    FileEntry f;
    findfirst(mask, faAnyFile & ~faVolumeID, f);
    if (doserror != 0) return "";
    std::string name(f.name.view());
    findnext(f);
    return doserror == deNoMoreFiles ? name : "";
}

// Host names that are not valid DOS names are reached through their
// generated names, typed in any case, with a trailing dot, or from another
// folder; renaming keeps what the entry was (a hidden file stays hidden).
TEST_F(DosReview, GeneratedAndHiddenNamesThroughEveryService) {
    Build();
    Touch("d/caf\xe9 menu.txt", "menu");
    Touch("d/star*.txt", "star");
    dos::chdir("D:\\");
    ASSERT_EQ(ioresult(), 0);
    std::string menu = OnlyName("CA*.TXT"), star = OnlyName("ST*.TXT");
    ASSERT_NE(menu.find('~'), std::string::npos) << menu;
    ASSERT_NE(star.find('~'), std::string::npos) << star;

    std::string lower = menu;
    for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    DosFile f;
    assign(f, "\\SUB\\..\\" + lower + ".");
    reset(f, 1);
    ASSERT_EQ(ioresult(), 0);
    char buf[8];
    uint16_t got = 0;
    blockread(f, buf, sizeof buf, &got);
    close(f);
    EXPECT_EQ(std::string(buf, got), "menu");

    dos::chdir("\\SUB");
    dos::rename("\\" + menu, "MENU.TXT");  // moves into the current folder
    EXPECT_EQ(ioresult(), 0);
    EXPECT_EQ(Read("d/sub/menu.txt"), "menu");
    dos::erase("D:\\" + star);
    EXPECT_EQ(ioresult(), 0);
    EXPECT_FALSE(Exists("d/star*.txt"));

    dos::rename("\\SECRET", "\\PRIVATE.TXT");
    EXPECT_EQ(ioresult(), 0);
    EXPECT_EQ(Read("d/.private.txt"), "hidden");
    FileEntry e;
    findfirst("\\PRIVATE.TXT", faHidden, e);
    ASSERT_EQ(doserror, 0);
    EXPECT_TRUE(e.attr & faHidden);
    findfirst("\\PRIVATE.TXT", 0, e);  // not shown without the hidden bit
    EXPECT_EQ(doserror, deNoMoreFiles);
}

struct CutCase {
    const char* input;
    bool wild;
    const char* result;  // DOS text, or "" when refused with 3
};

TEST_F(DosReview, ATrailingDotIsDroppedAfterAnExtensionToo) {
    const CutCase cases[] = {
        {"readme.txt.", false, "C:\\README.TXT"},
        {"longfilename.text.", false, "C:\\LONGFILE.TEX"},
        {"dir.\\file.", false, "C:\\DIR\\FILE"},
        {"*.txt.", true, "C:\\*.TXT"},
        {"readme.", false, "C:\\README"},
        {"a.b.c.", false, ""},
        {"...", false, ""},
        {".txt.", false, ""},
    };
    for (const CutCase& c : cases) {
        DosPath p;
        int code = ParseDosPath(c.input, c.wild, p);
        EXPECT_EQ(code, *c.result ? 0 : dePathNotFound) << c.input;
        if (code == 0) {
            EXPECT_EQ(DosDirText(p), c.result) << c.input;
        }
    }
}

// A name is taken whatever holds it: a hidden entry, a folder, an entry DOS
// does not show, a name differing only in case. And a drive's own folder,
// seen through another drive, is that drive's current directory.
TEST_F(DosReview, TakenNamesAndDriveFoldersAreNeverReplaced) {
    const ProbeCase cases[] = {
        {"ren onto hidden", "\\SUB", "ren", "FILE.TXT", "\\SECRET", deAccessDenied},
        {"ren onto unshown", "\\SUB", "ren", "FILE.TXT", "\\LOOSE", deAccessDenied},
        {"md onto unshown", "\\", "md", "LOOSE", "", deAccessDenied},
        {"new onto unshown", "\\", "new", "LOOSE", "", deAccessDenied},
        {"ren case only", "\\SUB", "ren", "FILE.TXT", "File.Txt", deAccessDenied},
        {"ren folder onto file", "\\SUB", "ren", "DEEP", "FILE.TXT", deAccessDenied},
        {"ren folder into itself", "\\", "ren", "SUB", "SUB\\DEEP\\X", deAccessDenied},
        {"rd drive folder from C:", "\\", "rd", "C:\\D", "", deCurrentDirectory},
        {"ren drive folder from C:", "\\", "ren", "C:\\D", "C:\\E", deAccessDenied},
        {"del label", "\\", "del", "D", "", deFileNotFound},
    };
    RunProbes(cases, /*danglingLink=*/true);
}

struct ExecProbe {
    const char* name;
    const char* program;
    int code;
    const char* ranIn;  // host folder the child ran in, relative; null: not run
};

// Programs reached in every way a path can name them, and ones that cannot
// start: a missing interpreter, a folder named like the program.
TEST_F(DosReview, ChildProgramsByEveryPath) {
    Build();
    const std::string record = Host("ran.out");
    const std::string script = "#!/bin/sh\npwd -P > '" + record + "'\n";
    Touch("d/sub/tool", script, 0755);
    Touch("d/.hidden", script, 0755);
    Touch("d/broken", "#!/nonexistent/interpreter\n", 0755);
    ASSERT_EQ(symlink("sub/tool", Host("d/linked").c_str()), 0);
    MakeDir("d/twik.exe");
    MakeDir("work");
    DosSetProgramFolder(Host("nothing here"));
    const ExecProbe cases[] = {
        {"on another drive", "D:\\SUB\\TOOL.EXE", 0, "work"},
        {"relative to that drive", "D:SUB\\TOOL.EXE", 0, "work"},
        {"trailing dot", "D:\\SUB\\tool.exe.", 0, "work"},
        {"through a link", "D:\\LINKED.EXE", 0, "work"},
        {"hidden", "D:\\HIDDEN.EXE", 0, "work"},
        {"missing interpreter", "D:\\BROKEN.EXE", deFileNotFound, nullptr},
        {"a folder", "D:\\TWIK.EXE", deFileNotFound, nullptr},
        {"not ready", "A:\\TOOL.EXE", deFileNotFound, nullptr},
    };
    for (const ExecProbe& c : cases) {
        ::unlink(record.c_str());
        dos::chdir("C:\\WORK");
        ASSERT_EQ(ioresult(), 0);
        exec(c.program, "");
        EXPECT_EQ(doserror, c.code) << c.name;
        if (c.ranIn) EXPECT_EQ(Read("ran.out"), Host(c.ranIn) + "\n") << c.name;
        else EXPECT_FALSE(Exists("ran.out")) << c.name;
    }
    DosSetProgramFolder("");
}

// Ctrl-C typed while a child runs reaches the child; the waiting program
// goes on afterwards.
TEST_F(DosReview, CtrlCDuringAChildLeavesTheProgramRunning) {
    Touch("signals", "#!/bin/sh\nkill -INT $PPID\nsleep 0.1\n", 0755);
    pid_t pid = fork();
    if (pid == 0) {
        exec("SIGNALS.EXE", "");
        _exit(doserror == 0 ? 0 : 10 + doserror);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A folder that holds another drive's folder cannot move away under it:
// that drive would name nothing afterwards.
TEST_F(DosReview, AFolderHoldingADriveStaysWhereItIs) {
    MakeDir("x/d/sub");
    MakeDir("x/other");
    DosMapDrive('D', Host("x/d"), "");
    dos::rename("C:\\X", "C:\\Y");
    EXPECT_EQ(ioresult(), deAccessDenied);
    EXPECT_TRUE(Exists("x/d/sub"));
    dos::chdir("D:\\SUB");
    EXPECT_EQ(ioresult(), 0);
    dos::rename("C:\\X\\OTHER", "C:\\X\\MOVED");  // beside the drive: free to move
    EXPECT_EQ(ioresult(), 0);
    EXPECT_TRUE(Exists("x/moved"));
}

struct SearchProbe {
    const char* path;
    uint8_t attr;
    std::vector<std::string> names;
};

// Searches reached through every shape of path: the root by climbing back
// to it (the label first), a subdirectory's "." and ".." before all else
// (also before names that sort below "."), masks with trailing dots.
TEST_F(DosReview, SearchesByEveryPath) {
    Build();
    MakeDir("d/sub/!first");
    Touch("d/sub/#one.txt");
    dos::chdir("D:\\SUB\\DEEP");
    ASSERT_EQ(ioresult(), 0);
    const SearchProbe cases[] = {
        {"..\\..\\*.*", faAnyFile, {"D", "SUB", "SECRET"}},
        {"D:..\\..\\*.*", faVolumeID, {"D"}},
        {"..\\*.*", faAnyFile, {".", "..", "!FIRST", "DEEP", "#ONE.TXT", "FILE.TXT"}},
        {"../*.TXT.", 0, {"#ONE.TXT", "FILE.TXT"}},
        {"..\\file.txt.", 0, {"FILE.TXT"}},
        {"\\SUB\\DEEP\\..\\..\\..\\*.*", faAnyFile, {}},
    };
    for (const SearchProbe& c : cases) {
        std::vector<std::string> got = Names(c.path, c.attr);
        if (c.names.empty()) {
            EXPECT_EQ(doserror, dePathNotFound) << c.path;
        }
        // The generated name of "with space.txt" is left out of the root.
        got.erase(std::remove_if(got.begin(), got.end(),
                                 [](const std::string& n) { return n.find('~') != std::string::npos; }),
                  got.end());
        EXPECT_EQ(got, c.names) << c.path;
    }
}
