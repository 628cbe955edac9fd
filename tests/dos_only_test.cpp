// A DOS utility over the DOS services and the mask operations alone
// (tests/dosprogram/dosfiles.cpp, linked without the host): it reads the
// drive options as the programs do, works on the drives, waits on the
// terminal's clock, and as a parent's direct child takes its whole command
// line as the DOS one.
#include <unistd.h>

#include <filesystem>

#include "tests/harness.h"

namespace {

namespace fs = std::filesystem;

RunResult RunDosFiles(const std::string& dir, std::vector<std::string> dosWords) {
    ProgramRun run;
    run.binary = DOSFILES_BINARY;
    run.options = {"--drive", "C=" + dir};
    run.dosWords = std::move(dosWords);
    run.dir = dir;
    return RunProgram(run);
}

struct DosFilesCase {
    const char* what;
    std::vector<std::string> words;
    const char* listed;  // DIR afterwards
};

TEST(DosUtility, RunsTheMaskOperationsOnTheDrivesWithoutTheHost) {
    const DosFilesCase cases[] = {
        {"copy into a folder", {"COPY", "*.TXT", "SUB"}, "SUB\nA.TXT\nB.TXT\nC.DAT\n"},
        {"rename under a mask", {"REN", "*.DAT", "*.OLD"}, "SUB\nA.TXT\nB.TXT\nC.OLD\n"},
        {"delete one file", {"DEL", "A.TXT"}, "SUB\nB.TXT\nC.DAT\n"},
    };
    for (const DosFilesCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = MakeTempDir();
        WriteFile(dir + "/a.txt", "first");
        WriteFile(dir + "/b.txt", "second");
        WriteFile(dir + "/c.dat", "third");
        fs::create_directory(dir + "/sub");
        RunResult op = RunDosFiles(dir, c.words);
        EXPECT_EQ(op.exitCode, 0) << op.err;
        RunResult dirList = RunDosFiles(dir, {"DIR"});
        EXPECT_EQ(dirList.exitCode, 0) << dirList.err;
        EXPECT_EQ(dirList.out, c.listed);  // C:'s root: no "." and ".."
    }
    std::string dir = MakeTempDir();
    WriteFile(dir + "/a.txt", "first");
    fs::create_directory(dir + "/sub");
    ASSERT_EQ(RunDosFiles(dir, {"COPY", "A.TXT", "SUB"}).exitCode, 0);
    RunResult inSub = RunDosFiles(dir, {"DIR", "SUB\\*.*"});
    EXPECT_EQ(inSub.out, ".\n..\nA.TXT\n");
    bool copied = false;
    for (const fs::directory_entry& e : fs::directory_iterator(dir + "/sub"))
        copied = copied || ReadFile(e.path().string()) == "first";
    EXPECT_TRUE(copied);
}

TEST(DosUtility, RefusesOptionsAsTheProgramsDo) {
    std::string dir = MakeTempDir();
    ProgramRun run;
    run.binary = DOSFILES_BINARY;
    run.dir = dir;
    run.options = {"--drive", "C=" + dir + "/missing"};
    RunResult bad = RunProgram(run);
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_EQ(bad.err, "dosfiles: --drive C=" + dir + "/missing: no such folder " + dir + "/missing\n");
    run.options = {"DIR"};
    bad = RunProgram(run);
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_EQ(bad.err, "dosfiles: DIR: unexpected word (the DOS command line goes after --)\n");
}

// The shell starts a DOS utility as its direct child: the machine comes in
// the variable (with the host's words, which it passes over) and the whole
// command line is the DOS one.
TEST(DosUtility, AsADirectChildTakesItsWholeCommandLine) {
    std::string dir = MakeTempDir();
    WriteFile(dir + "/a.txt", "first");
    WriteFile(dir + "/b.dat", "second");
    std::string machine = std::string("--drive\x1f") + "C=" + dir + "\x1f--adapter\x1fvga\x1f--headless" +
                          "\x1f--child\x1f" + std::to_string(long(getpid()));
    ProgramRun run;
    run.binary = DOSFILES_BINARY;
    run.dir = dir;
    run.options = {"DIR", "*.TXT"};
    run.env = {{"QEB_MACHINE", machine}};
    RunResult child = RunProgram(run);
    EXPECT_EQ(child.exitCode, 0) << child.err;
    EXPECT_EQ(child.out, "A.TXT\n");
}

}  // namespace
