// Child programs: started directly (no shell) with the tail split at
// blanks, in the host folder of the DOS current directory, waited for;
// what cannot be started gives 2; the twik beside the program stands in for
// a missing TWIK.EXE; Ctrl-C belongs to the child while it runs.
#include <signal.h>

#include "tests/dos_fixture.h"
#include "dos/dos_exec.h"

using namespace dos;

namespace {

class DosExec : public DosTest {
protected:
    std::string record;  // where the fixture program writes what it saw

    void SetUp() override {
        DosTest::SetUp();
        record = Host("record.out");
    }
    void TearDown() override {
        DosSetProgramFolder("");
        DosTest::TearDown();
    }
    // A script that writes its working directory, its arguments one per
    // line in brackets, and whether it ignores SIGINT.
    void Recorder(const std::string& rel, const std::string& tag, mode_t mode = 0755) {
        Touch(rel,
              "#!/bin/sh\n"
              "{ echo " + tag + "; pwd -P; for a in \"$@\"; do echo \"[$a]\"; done;\n"
              "  grep SigIgn /proc/$$/status; } > '" + record + "'\n",
              mode);
    }
    std::vector<std::string> Recorded() const {
        std::vector<std::string> lines;
        std::ifstream in(record);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("SigIgn", 0) != 0) lines.push_back(line);
        return lines;
    }
    // Bit 1 of SigIgn is SIGINT (signal 2).
    bool ChildIgnoredInterrupt() const {
        std::ifstream in(record);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("SigIgn:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (SIGINT - 1)) & 1;
        return true;
    }
};

struct ExecCase {
    const char* name;
    const char* cwd;      // DOS current directory
    const char* program;
    const char* tail;
    int code;
    std::vector<std::string> seen;  // tag, working directory, arguments
};

TEST_F(DosExec, ChildProgramsRunDirectly) {
    Recorder("record", "recorder");
    Recorder("sub/tool.com", "tool");
    Recorder("noexec", "noexec", 0644);
    Touch("noheader", "echo not a program > '" + record + "'\n", 0755);
    MakeDir("work dir");
    const std::string work = Host("work dir");
    const ExecCase cases[] = {
        {"tail split at blanks", "\\", "RECORD.EXE", " a  b\tc ", 0, {"recorder", root, "[a]", "[b]", "[c]"}},
        {"empty tail", "\\", "record.exe", " ", 0, {"recorder", root, }},
        {"no shell", "\\", "C:\\RECORD.EXE", " $(touch x); *", 0,
         {"recorder", root, "[$(touch]", "[x);]", "[*]"}},
        {"working directory", "\\SUB", "TOOL.COM", " /C GO.BAT", 0, {"tool", Host("sub"), "[/C]", "[GO.BAT]"}},
        {"generated folder", "\\", "SUB\\TOOL.COM", "", 0, {"tool", root}},
        {"missing", "\\", "NOPE.EXE", " x", deFileNotFound, {}},
        {"missing folder", "\\", "NOPE\\X.EXE", "", deFileNotFound, {}},
        {"a folder", "\\", "SUB", "", deFileNotFound, {}},
        {"no execute permission", "\\", "NOEXEC", "", deFileNotFound, {}},
        {"no program header", "\\", "NOHEADER.EXE", "", deFileNotFound, {}},
        {"no program header", "\\", "NOHEADER", "", deFileNotFound, {}},
        {"invalid drive", "\\", "Q:\\RECORD.EXE", "", deFileNotFound, {}},
    };
    for (const ExecCase& c : cases) {
        ::unlink(record.c_str());
        dos::chdir(std::string("C:") + c.cwd);
        ASSERT_EQ(ioresult(), 0) << c.name;
        exec(c.program, c.tail);
        EXPECT_EQ(doserror, c.code) << c.name;
        EXPECT_EQ(Recorded(), c.seen) << c.name;
        EXPECT_FALSE(Exists("x")) << c.name;
    }
    // A working directory whose DOS name is generated.
    FileEntry f;
    findfirst("WO*", faDirectory, f);
    ASSERT_EQ(doserror, 0);
    dos::chdir(f.name.view());
    exec("\\RECORD.EXE", "");
    EXPECT_EQ(Recorded(), (std::vector<std::string>{"recorder", work}));
}

TEST_F(DosExec, TheInstalledTwikStandsInForAMissingTwikExe) {
    Recorder("bin/twik", "installed");
    DosSetProgramFolder(Host("bin"));
    MakeDir("shell");
    dos::chdir("\\SHELL");
    exec("TWIK.EXE", "C:\\SHELL");
    EXPECT_EQ(doserror, 0);
    EXPECT_EQ(Recorded(), (std::vector<std::string>{"installed", Host("shell"), "[C:\\SHELL]"}));
    exec("NOPE\\TWIK.EXE", "");
    EXPECT_EQ(doserror, 0);
    exec("TWIK.COM", "");
    EXPECT_EQ(doserror, deFileNotFound);

    // A TWIK.EXE of the folder named is what runs.
    Recorder("shell/twik.exe", "local");
    exec("TWIK.EXE", "");
    EXPECT_EQ(Recorded(), (std::vector<std::string>{"local", Host("shell")}));

    DosSetProgramFolder(Host("nothing here"));
    exec("\\TWIK.EXE", "");
    EXPECT_EQ(doserror, deFileNotFound);
}

TEST_F(DosExec, CtrlCBelongsToTheChild) {
    Recorder("record", "recorder");
    for (bool checkBreak : {true, false}) {
        setcheckbreak(checkBreak);
        struct sigaction before;
        sigaction(SIGINT, nullptr, &before);
        exec("RECORD.EXE", "");
        ASSERT_EQ(doserror, 0);
        EXPECT_FALSE(ChildIgnoredInterrupt()) << checkBreak;
        struct sigaction after;
        sigaction(SIGINT, nullptr, &after);
        EXPECT_EQ(after.sa_handler, before.sa_handler) << checkBreak;
    }
    setcheckbreak(true);
}

TEST(DosCommandLine, WordsAreSplitAtBlanks) {
    DosSetCommandLine({"C:\\SHELL", "two  words", ""});
    EXPECT_EQ(paramcount(), 3);
    EXPECT_EQ(paramstr(1).view(), "C:\\SHELL");
    EXPECT_EQ(paramstr(2).view(), "two");
    EXPECT_EQ(paramstr(3).view(), "words");
    EXPECT_EQ(paramstr(4).view(), "");
    EXPECT_EQ(paramstr(-1).view(), "");
    EXPECT_EQ(paramstr(0).view(), "QEB_TESTS.EXE");
    DosSetCommandLine({});
    EXPECT_EQ(paramcount(), 0);
}

}  // namespace
