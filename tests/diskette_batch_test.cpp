// The batch interpreter's fuzzing entry, in-process on a fixture drive: a
// fresh interpreter each call, no host program started, no console read.
#include <algorithm>
#include <filesystem>

#include "diskette/batch.h"
#include "tests/dos_fixture.h"

namespace {

TEST_F(DosTest, RunBatchTextStartsFreshAndNeverWaitsOrStartsPrograms) {
    Touch("keep.txt", "keep");
    Touch("tool", "#!/bin/sh\ntouch ran\n", 0755);  // TOOL.EXE, which must not run
    const std::string text =
        "@ECHO OFF\r\nPAUSE\r\nDEL *.*\r\nTOOL\r\nSET X=1\r\nECHO %X%> OUT.TXT\r\nIF ERRORLEVEL 1 ECHO one>> OUT.TXT\r\nEXIT\r\n";
    EXPECT_EQ(RunBatchText(text, {"T.BAT"}), 1) << "the program that cannot run leaves 1";
    EXPECT_EQ(Read("out.txt"), "1\r\none\r\n");
    EXPECT_EQ(Read("keep.txt"), "keep") << "DEL *.* asked, and no one said yes";
    EXPECT_FALSE(Exists("ran"));
    // A second call: EXIT, ECHO OFF and SET of the first are gone (an
    // empty ECHO tells its state, as in DOS).
    EXPECT_EQ(RunBatchText("ECHO %X%> OUT.TXT\r\n", {}), 0);
    EXPECT_EQ(Read("out.txt"), "ECHO is on\r\n");
    // Odd texts end quietly.
    for (std::string odd : {std::string(), std::string("\x1a"), std::string(300, '%'), std::string("GOTO\r\n"),
                            std::string("FOR %%A IN (*.*) DO FOR %%B IN (*.*) DO ECHO\r\n"),
                            std::string("IF\r\nIF NOT\r\nIF EXIST\r\nIF ERRORLEVEL x ECHO\r\nIF ==\r\n"),
                            std::string(">\r\n<\r\n|\r\n>>\r\n@\r\n:\r\n%\r\n")}) {
        RunBatchText(odd, {"ODD.BAT"});
        EXPECT_EQ(Read("keep.txt"), "keep");
    }
}

// COPY onto another name of one of its sources (a hard link, a link to it)
// refuses, as onto the same name: the target, emptied first, would have been
// read back empty.
TEST_F(DosTest, CopyOntoAnotherNameOfItsSourceKeepsTheFile) {
    Touch("a.txt", "alpha");
    Touch("c.txt", "gamma");
    std::filesystem::create_directories(Host("sub"));
    std::filesystem::create_hard_link(Host("a.txt"), Host("sub/hard.txt"));
    std::filesystem::create_symlink("a.txt", Host("link.txt"));
    for (const char* line : {"COPY SUB\\HARD.TXT A.TXT", "COPY A.TXT SUB\\HARD.TXT", "COPY LINK.TXT A.TXT",
                             "COPY A.TXT LINK.TXT", "COPY C.TXT+SUB\\HARD.TXT A.TXT", "COPY *.TXT SUB\\HARD.TXT",
                             "COPY A.TXT+SUB\\HARD.TXT"}) {
        RunBatchText(std::string(line) + "\r\n", {"T.BAT"});
        EXPECT_EQ(Read("a.txt"), "alpha") << line;
        EXPECT_EQ(Read("c.txt"), "gamma") << line;
    }
    // A plain copy onto a hard-linked target still writes it.
    RunBatchText("COPY C.TXT SUB\\HARD.TXT\r\n", {"T.BAT"});
    EXPECT_EQ(Read("sub/hard.txt"), "gamma");
}

}  // namespace

namespace {

// A bound on the steps (a batch line, or one run of FOR's command) ends an
// endless GOTO loop and a FOR over many files as Ctrl-C would, without "^C";
// the interpreter itself has no bound, so a long loop a person wrote runs
// to its end.
TEST_F(DosTest, AStepLimitEndsEndlessRunsAndTheInterpreterHasNone) {
    struct Case {
        const char* what;
        std::string text;
        size_t limit;
        size_t listed;  // lines in LIST.TXT
    };
    for (int i = 0; i < 120; i++) Touch("f" + std::to_string(i) + ".dat");
    const Case cases[] = {
        {"an endless GOTO", "@ECHO OFF\r\n:A\r\nECHO x>> LIST.TXT\r\nGOTO A\r\nECHO after> AFTER.TXT\r\n", 50, 24},
        {"a FOR over many files", "FOR %%F IN (*.DAT) DO ECHO %%F>> LIST.TXT\r\nECHO after> AFTER.TXT\r\n", 30, 29},
        {"a CALL of itself", "ECHO x>> LIST.TXT\r\nCALL SELF\r\n", 20, 10},
    };
    Touch("self.bat", "ECHO x>> LIST.TXT\r\nCALL SELF\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(Host("list.txt"));
        testing::internal::CaptureStdout();
        EXPECT_EQ(RunBatchText(c.text, {"T.BAT"}, c.limit), 255);
        const std::string shown = testing::internal::GetCapturedStdout();
        EXPECT_EQ(shown.find("^C"), std::string::npos) << shown;
        EXPECT_EQ(command.steps, c.limit);
        EXPECT_TRUE(command.batches.empty());
        EXPECT_FALSE(command.inFor);
        const std::string list = Read("list.txt");
        EXPECT_EQ(size_t(std::count(list.begin(), list.end(), '\n')), c.listed) << list;
        EXPECT_FALSE(Exists("after.txt"));
    }
    // The bound reached exactly by the last line is no Ctrl-C.
    EXPECT_EQ(RunBatchText("ECHO a> A.TXT\r\nECHO b> B.TXT\r\n", {}, 2), 0);
    EXPECT_TRUE(Exists("b.txt"));

    // 20 rounds of an inner loop of 20, about 900 lines, with no bound: as
    // the fuzzing entry runs it and as COMMAND.COM runs a typed line.
    const std::string counting =
        "@ECHO OFF\r\n:OUTER\r\nSET B=%B%x\r\nSET A=\r\n:INNER\r\nSET A=%A%x\r\n"
        "IF NOT \"%A%\"==\"xxxxxxxxxxxxxxxxxxxx\" GOTO INNER\r\n"
        "IF NOT \"%B%\"==\"xxxxxxxxxxxxxxxxxxxx\" GOTO OUTER\r\nECHO done> DONE.TXT\r\n";
    EXPECT_EQ(RunBatchText(counting, {}), 0);
    EXPECT_EQ(Read("done.txt"), "done\r\n");
    std::filesystem::remove(Host("done.txt"));
    Touch("count.bat", counting);
    command = CommandState();
    EXPECT_EQ(command.stepLimit, 0u);
    RunCommandLine("COUNT");
    RunBatches();
    EXPECT_EQ(Read("done.txt"), "done\r\n");
    EXPECT_EQ(command.errorLevel, 0);
}

}  // namespace
