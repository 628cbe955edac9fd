// The batch interpreter's fuzzing entry, in-process on a fixture drive: a
// fresh interpreter each call, no host program started, no console read.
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
