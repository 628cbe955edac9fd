// Running programs from their icons on the real qeb: the command-tail box,
// the child in the folder the grid shows, the pause on the text screen and
// the desktop back at its first row; Esc and programs that cannot start.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "kit/geometry.h"
#include "settings_support.h"
#include "tests/desk_probes.h"

namespace {

const std::string kPause = "  press return to continue.";

// The folder WORK holds A1.TXT ... A7.TXT, then the programs, so the first
// program is the eighth entry: the first icon after one scroll.
struct Fixture {
    std::string dir = MakeTempDir();
    std::string work = dir + "/c/work", record = dir + "/record.txt";
    Fixture() {
        std::filesystem::create_directories(work);
        for (int i = 1; i <= 7; ++i) WriteFile(work + "/a" + std::to_string(i) + ".txt", "text");
        // A Linux script without extension: it is listed as RUN.EXE.
        WriteFile(work + "/run", "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"[$a]\"; done; pwd; } > '" +
                                     record + "'\n");
        chmod((work + "/run").c_str(), 0755);
    }
    RunResult Run(const std::string& script) const {
        ProgramRun run;
        run.options.push_back("--drive");
        run.options.push_back("C=" + dir + "/c");
        run.script = script;
        return RunProgram(run);
    }
};

Image Picture(const RunResult& r, const std::string& name) {
    Image pic;
    ReadPng(r.dir + "/" + name, pic);
    return pic;
}

// Opens WORK, takes a picture of its first page, scrolls one row (another
// picture) and double-clicks the icon in the slot, then does what follows
// and takes a picture after it.
std::string LaunchScript(int slot, const std::string& then) {
    int x = SlotX(slot) + 15;
    return kSettle + "dblclick 44 69\nwait 700\nscreenshot before.png\nclick 623 445\nwait 200\n" +
           "screenshot scrolled.png\ndblclick " + std::to_string(x) + " 69\nwait 700\n" + then +
           "wait 500\nscreenshot after.png\nclose\n";
}

}  // namespace

TEST(ShellLaunch, ProgramRunsWithItsTailInTheGridsFolder) {
    Fixture f;
    RunResult r = f.Run(LaunchScript(0, "type one  two\nkey enter\nkey enter\n"));  // the tail, the pause
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string record = ReadFile(f.record);
    std::string workDir = std::filesystem::canonical(f.work).string();
    EXPECT_EQ(record, "2\n[one]\n[two]\n" + workDir + "\n") << "the tail split at blanks, run in WORK";
    EXPECT_NE(r.out.find(kPause), std::string::npos) << r.out;
    Image before = Picture(r, "before.png");
    ASSERT_GT(before.width, 0);
    EXPECT_TRUE(SamePicture(Picture(r, "after.png"), before)) << "back at the first row with nothing selected";
}

// What a program started from its icon made or removed is on the desk when
// the pause ends: the folder is listed again, as a fresh start shows it.
TEST(ShellLaunch, WhatAProgramChangedIsOnTheDeskAfterThePause) {
    Fixture f;
    // MAKE.EXE sorts before RUN.EXE: the first icon after one scroll.
    WriteFile(f.work + "/make", "#!/bin/sh\necho made > made.txt\nrm a1.txt\n");
    chmod((f.work + "/make").c_str(), 0755);
    RunResult r = f.Run(LaunchScript(0, "key enter\nkey enter\n"));  // the tail, the pause
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(std::filesystem::exists(f.work + "/made.txt"));
    RunResult fresh = f.Run(kSettle + "dblclick 44 69\nwait 700\nscreenshot fresh.png\nclose\n");
    ASSERT_EQ(fresh.exitCode, 0) << fresh.err;
    EXPECT_FALSE(SamePicture(Picture(r, "before.png"), Picture(fresh, "fresh.png")));
    EXPECT_TRUE(SamePicture(Picture(r, "after.png"), Picture(fresh, "fresh.png")))
        << "MADE.TXT shows and A1.TXT is gone";
}

// A batch file runs through COMMAND.COM of the DOS directory (A:\\ unless the
// settings name another, with or without its closing backslash), which gets
// "/C", the batch file's name and the tail.
TEST(ShellLaunch, BatchFilesRunThroughTheCommandInterpreter) {
    struct Case {
        const char* dosPath;  // in twik.rec, or null for no settings file
        const char* interpreterAt;  // folder of A: holding COMMAND.COM
        std::string tail;
        std::string args;  // as the interpreter got them
    } cases[] = {
        {nullptr, "", "x  y", "4\n[/C]\n[GO.BAT]\n[x]\n[y]\n"},
        {"A:\\BIN", "/bin", "", "2\n[/C]\n[GO.BAT]\n"},
        {"A:\\BIN\\", "/bin", "z", "3\n[/C]\n[GO.BAT]\n[z]\n"},
    };
    for (const Case& c : cases) {
        Fixture f;
        WriteFile(f.work + "/go.bat", "echo batch");
        const std::string a = f.dir + "/a", interpreter = a + c.interpreterAt + "/command.com";
        std::filesystem::create_directories(a + c.interpreterAt);
        WriteFile(interpreter, "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"[$a]\"; done; pwd; } > '" +
                                   f.record + "'\n");
        chmod(interpreter.c_str(), 0755);
        if (c.dosPath) WriteFile(f.dir + "/c/twik.rec", RecordBytes(TestRecord(0, 9, 1, 15, 4, 9, "A:", c.dosPath)));
        ProgramRun run;
        run.options.insert(run.options.end(), {"--drive", "C=" + f.dir + "/c", "--drive", "A=" + a});
        // GO.BAT is the eighth entry of WORK, the first icon after one scroll.
        run.script = LaunchScript(0, (c.tail.empty() ? "key enter\n" : "type " + c.tail + "\nkey enter\n") + "key enter\n");
        RunResult r = RunProgram(run);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string workDir = std::filesystem::canonical(f.work).string();
        EXPECT_EQ(ReadFile(f.record), c.args + workDir + "\n") << (c.dosPath ? c.dosPath : "no settings");
        EXPECT_NE(r.out.find(kPause), std::string::npos);
    }
}

// A utility directory so long that "COMMAND.COM" would not fit in 80
// characters after it: the interpreter's path is kept whole, never cut to
// the name of another program in that folder (here COMMAND.C).
TEST(ShellLaunch, ALongUtilityDirectoryStillNamesTheCommandInterpreter) {
    Fixture f;
    WriteFile(f.work + "/go.bat", "echo batch");
    const std::string a = f.dir + "/a";
    std::filesystem::create_directories(a + "/x");
    std::filesystem::create_directories(a + "/tool");
    std::string dosPath = "A:\\X\\..\\";
    while (dosPath.size() < 66) dosPath += ".\\";
    dosPath += "TOOL\\";
    ASSERT_EQ(dosPath.size(), 71u);  // + "COMMAND.COM" is 82
    for (const char* name : {"command.com", "command.c"}) {
        WriteFile(a + "/tool/" + name, std::string("#!/bin/sh\necho ") + name + " \"$@\" >> '" + f.record + "'\n");
        chmod((a + "/tool/" + name).c_str(), 0755);
    }
    WriteFile(f.dir + "/c/twik.rec", RecordBytes(TestRecord(0, 9, 1, 15, 4, 9, "A:", dosPath)));
    ProgramRun run;
    run.options.insert(run.options.end(), {"--drive", "C=" + f.dir + "/c", "--drive", "A=" + a});
    run.script = LaunchScript(0, "key enter\nkey enter\n");
    RunResult r = RunProgram(run);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(f.record), "command.com /C GO.BAT\n");
}

// Nothing runs: Esc takes the box away and the icon's highlight with it; a
// program that cannot be started leaves the pause and the desk as before.
TEST(ShellLaunch, EscAndProgramsThatCannotStartChangeNothing) {
    struct Case {
        std::string file;  // a second program besides RUN.EXE, or none
        int slot;
        std::string then;
        bool pause;
        const char* why;
    } cases[] = {
        {"", 0, "key esc\n", false, "Esc in the tail box"},
        {"bad.exe", 0, "type x\nkey enter\nkey enter\n", true, "a file named EXE the host cannot run"},
        {"go.bat", 0, "key enter\nkey enter\n", true, "a batch file without a command interpreter"},
        {"", 0, "type " + std::string(253, 'a') + " b\nkey enter\nkey enter\n", true,
         "a tail of 255 characters, which does not fit after the blank before it"},
    };
    for (const Case& c : cases) {
        Fixture f;
        if (!c.file.empty()) WriteFile(f.work + "/" + c.file, "not a program");
        RunResult r = f.Run(LaunchScript(c.slot, c.then));
        ASSERT_EQ(r.exitCode, 0) << c.why << "\n" << r.err;
        EXPECT_FALSE(std::filesystem::exists(f.record)) << c.why;
        EXPECT_EQ(r.out.find(kPause) != std::string::npos, c.pause) << c.why;
        if (!c.file.empty()) {
            EXPECT_EQ(ReadFile(f.work + "/" + c.file), "not a program") << c.why;
        }
        Image after = Picture(r, "after.png");
        if (c.pause) {
            EXPECT_TRUE(SamePicture(after, Picture(r, "before.png"))) << c.why;
        } else {
            // Still scrolled one row, the box gone and no icon highlighted.
            EXPECT_TRUE(SamePicture(after, Picture(r, "scrolled.png"))) << c.why;
        }
    }
}

// On the 256-colour screen the box covers more bytes; what it covered comes
// back as it was.
TEST(ShellLaunch, EscOnTheLargeScreenRestoresTheDesk) {
    Fixture f;
    ProgramRun run;
    run.options.insert(run.options.end(), {"--adapter", "8514", "--drive", "C=" + f.dir + "/c"});
    // RUN.EXE is the eighth entry: the first icon of the second row.
    run.script = kSettle + "dblclick 44 69\nwait 700\nscreenshot before.png\ndblclick 44 127\nwait 700\n" +
                 "screenshot box.png\nkey esc\nwait 500\nscreenshot after.png\nclose\n";
    RunResult r = RunProgram(run);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Image before = Picture(r, "before.png");
    ASSERT_EQ(before.width, 1024);
    EXPECT_FALSE(SamePicture(Picture(r, "box.png"), before)) << "the box was shown";
    EXPECT_TRUE(SamePicture(Picture(r, "after.png"), before));
    EXPECT_FALSE(std::filesystem::exists(f.record));
}

// A child that is not one of ours may write anything into the file where
// our own children leave the script's position: numbers out of range or no
// numbers at all are not taken, and the script goes on where it stood.
TEST(ShellLaunch, AChildsJunkInTheHandbackFileIsNotTaken) {
    const char* const junk[] = {
        "99999999999999999999,0,0,0,0,0",
        "1,18446744073709551615,9223372036854775808,0,0,0",
        "1,0,0,99999999999,-5,3",
        "three,four",
        "1,2,3,4,5,6,7",
    };
    for (const char* j : junk) {
        SCOPED_TRACE(j);
        Fixture f;
        WriteFile(f.work + "/run",
                  std::string("#!/bin/sh\nh=$(printf '%s' \"$QEB_MACHINE\" | tr '\\037' '\\n' | sed -n "
                              "'/^--handback$/{n;p;}')\nprintf '%s\\n' '") + j + "' > \"$h\"\n");
        RunResult r = f.Run(LaunchScript(0, "key enter\n"));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_GT(Picture(r, "after.png").width, 0) << "the script went on to its end";
    }
}

// Control sequences with 17 or more arguments, which the terminal library
// mishandles (a mode change with 17 crashed it, also when an escape is followed by an intermediate or a high byte before its "["), are drawn without a crash,
// whole or cut across the child's writes.
TEST(ShellLaunch, AChildsSequenceOfManyArgumentsDoesNotCrashTheShell) {
    const char* const outputs[] = {
        "\\033[;;;;;;;;;;;;;;;;4h",
        "\\033\\000[;;;;;;;;;;;;;;;;;;2l",
        "\\033[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20m",
        "\\033[20::::::::::::::::::::h",         // sub-arguments count too
        "\\033\\250[20::::::::::::::::::::h",   // a byte above 7Eh after the escape
        "\\033 [2;;;;;;;;;;;;;;;;;;;;h",          // an intermediate after the escape
    };
    for (const char* out : outputs) {
        SCOPED_TRACE(out);
        Fixture f;
        WriteFile(f.work + "/run", std::string("#!/bin/sh\nprintf 'before '\nprintf '") + out +
                                       "'\nsleep 0.1\nprintf '\\033[;;;;;;;;'\nsleep 0.1\nprintf ';;;;;;;;4h after\\n'\n");
        RunResult r = f.Run(LaunchScript(0, "key enter\nwait 1000\nkey enter\n"));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_GT(Picture(r, "after.png").width, 0) << "the script went on to its end";
    }
}

// The machine's options reach a child in the variable: each given option
// is written back from the one table the command line was read by.
TEST(ShellLaunch, AChildGetsTheMachinesOptionsInTheVariable) {
    Fixture f;
    WriteFile(f.work + "/run", "#!/bin/sh\nprintf '%s' \"$QEB_MACHINE\" | tr '\\037' '\\n' > '" + f.record + "'\n");
    ProgramRun run;
    run.options.insert(run.options.end(), {"--drive", "C=" + f.dir + "/c", "--scale", "3", "--dos-limit", "7",
                                           "--floppies", "2"});
    run.script = LaunchScript(0, "key enter\nkey enter\n");
    RunResult r = RunProgram(run);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string words = "\n" + ReadFile(f.record) + "\n";
    for (const char* given : {"--scale\n3\n", "--dos-limit\n7\n", "--floppies\n2\n", "--headless\n", "--adapter\nvga\n",
                              "--script\n", "--child\n"})
        EXPECT_NE(words.find(std::string("\n") + given), std::string::npos) << given << " in" << words;
    EXPECT_EQ(words.find("--no-mouse"), std::string::npos) << words;
}
