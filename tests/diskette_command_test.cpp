// COMMAND.COM of the system diskette, run as the shell runs it ("/C" and a
// batch file) and as a prompt: the batch language on a fixture drive, the
// default A:, write protection, and bad input (random bytes, endless loops,
// long lines).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness.h"

namespace {

// The build must define QEB_DISKETTE_DIR as a string. The interpreter under test is started from
// this folder, and the write-protection test compares the same folder before and after its run.
const std::string kDiskette = QEB_DISKETTE_DIR;

// Every host entry under folder with its contents, to show what changed.
std::map<std::string, std::string> Tree(const std::string& folder) {
    // Keys are paths relative to the folder and the map is ordered, so two trees compare with a
    // plain == whatever order the directory iterator visits the entries in.
    std::map<std::string, std::string> tree;
    for (auto& e : std::filesystem::recursive_directory_iterator(folder)) {
        // The extra 1 drops the slash after the folder, so folder must come without a trailing
        // one: with "/tmp/r", the entry "/tmp/r/SUB/in.txt" gets the key "SUB/in.txt".
        std::string rel = e.path().string().substr(folder.size() + 1);
        tree[rel] = e.is_regular_file() ? ReadFile(e.path().string()) : "<dir>";
    }
    return tree;
}

// COMMAND.COM on drive C: = root, started in the host folder dir.
ProgramRun Interpreter(const std::string& root, const std::string& dir) {
    ProgramRun run;
    run.binary = kDiskette + "/COMMAND.COM";
    // The drive mapping has to stay the last option here: callers append ":FIXTURE" to
    // options.back() to give the drive a volume label, which makes "C=<root>:FIXTURE".
    run.options = {"--drive", "C=" + root};
    run.dir = dir;
    // The home and configuration folders point into the temporary drive, so settings of the person
    // running the tests are not picked up through these variables.
    run.env = {{"HOME", root}, {"XDG_CONFIG_HOME", root + "/.config"}};
    return run;
}

// The fixture of a batch run: C:\WORK with A1.TXT ... A3.TXT, a program
// that ends with exit code 3, the main batch file and the one it calls.
struct BatchFixture {
    // Members are initialised in the order declared, so root must stay before work, which is built
    // from it.
    std::string root = MakeTempDir(), work = root + "/work";
    BatchFixture() {
        std::filesystem::create_directories(work);
        for (int i = 1; i <= 3; ++i) WriteFile(work + "/a" + std::to_string(i) + ".txt", "text " + std::to_string(i));
        // A host script without an extension stands for the DOS program SETERR; the mode set below
        // makes it executable. Its code 3 must satisfy IF ERRORLEVEL 3 and fail IF ERRORLEVEL 4,
        // since the test means "this level or higher".
        WriteFile(work + "/seterr", "#!/bin/sh\nexit 3\n");
        chmod((work + "/seterr").c_str(), 0755);
        // The order of lines matters: FOR lists A2.TXT before DEL removes it, and THIRD comes last
        // because a batch started without CALL does not return. GOTO skip against :SKIP shows that
        // labels ignore case. The Ctrl-Z is a string literal of its own because a hex escape takes
        // every hex digit that follows, and the E and C of ECHO would be read into it.
        WriteFile(work + "/main.bat",
                  "@ECHO OFF\r\n"
                  "REM the fixture batch\r\n"
                  "SET GREETING=hello\r\n"
                  "ECHO %GREETING% %1\r\n"
                  "IF EXIST A1.TXT ECHO a1 is there\r\n"
                  "IF NOT EXIST NONE.TXT ECHO none is not\r\n"
                  "IF \"%1\"==\"world\" ECHO the first word is world\r\n"
                  "SETERR\r\n"
                  "IF ERRORLEVEL 3 ECHO level three\r\n"
                  "IF ERRORLEVEL 4 ECHO level four\r\n"
                  "GOTO skip\r\n"
                  "ECHO not shown\r\n"
                  ":SKIP\r\n"
                  "CALL SECOND.BAT %GREETING% two\r\n"
                  "ECHO back from second\r\n"
                  "FOR %%F IN (A?.TXT) DO ECHO found %%F\r\n"
                  "COPY A1.TXT COPY1.TXT\r\n"
                  "DEL A2.TXT\r\n"
                  "ECHO %GREETING%> OUT.TXT\r\n"
                  "ECHO more>> OUT.TXT\r\n"
                  "FROBNICATE\r\n"
                  "ECHO after the bad command\r\n"
                  "THIRD\r\n"
                  "ECHO not after third\r\n"
                  "\x1a"
                  "ECHO after the end of the file\r\n");
        WriteFile(work + "/third.bat", "ECHO in third, which ends the caller\r\n");
        // This file has bare line feeds where main.bat has CR LF, so both line ends are covered.
        // It is called with "hello two"; SHIFT moves the second word down, so %1 is then "two".
        WriteFile(work + "/second.bat",
                  "ECHO second got %1 and %2\n"
                  "SHIFT\n"
                  "ECHO shifted %1\n"
                  "ECHO second>SECOND.OUT\n");
    }
};

// The lines of standard output, line ends removed.
std::vector<std::string> Lines(const std::string& out) {
    std::vector<std::string> lines;
    size_t i = 0;
    while (i < out.size()) {
        size_t nl = out.find('\n', i);
        // A last line without a newline is kept: the end of the text stands in for the newline,
        // and i then passes the end and stops the loop. Text that does end in a newline adds no
        // empty line after it, so "a\r\n\r\nb" gives "a", "" and "b", and empty text gives
        // nothing.
        if (nl == std::string::npos) nl = out.size();
        std::string line = out.substr(i, nl - i);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        i = nl + 1;
    }
    return lines;
}

// Lines that must appear whole and in this order; others may stand between them. The leading
// blanks of the copy count are part of the match. The same list is checked against a 25-row text
// screen, so additions to the fixture's output must still leave these lines on one screen.
const std::vector<std::string> kBatchOutput = {
    "hello world", "a1 is there", "none is not", "the first word is world", "level three",
    "second got hello and two", "shifted two", "back from second",
    "found A1.TXT", "found A2.TXT", "found A3.TXT", "        1 file(s) copied",
    "Bad command or file name", "after the bad command", "in third, which ends the caller",
};

// Checks a run of main.bat from its output text and the files it leaves, for the interpreter run
// directly and for the one started by the shell. A failed ASSERT returns from this function but
// not from the test that called it.
void ExpectBatchResult(const BatchFixture& f, const std::string& out) {
    std::vector<std::string> lines = Lines(out);
    size_t at = 0;
    for (const std::string& want : kBatchOutput) {
        // The search starts one past the previous match, so one output line cannot satisfy two
        // expected lines: after a match at index 6, the next search begins at 7.
        auto it = std::find(lines.begin() + long(at), lines.end(), want);
        ASSERT_NE(it, lines.end()) << "missing, or out of order: \"" << want << "\" in\n" << out;
        at = size_t(it - lines.begin()) + 1;
    }
    // These are looked for as substrings of the whole text, not as lines, so an echoed command
    // line containing one would fail as well. "ECHO is" is how a bare ECHO reports its state,
    // which no line of the fixture asks for.
    for (const char* never : {"not shown", "level four", "after the end of the file", "ECHO is", "not after third"})
        EXPECT_EQ(out.find(never), std::string::npos) << never;
    // Names typed in capitals reach the host in lower case: COPY1.TXT is copy1.txt on disk.
    EXPECT_EQ(ReadFile(f.work + "/copy1.txt"), "text 1");
    EXPECT_FALSE(std::filesystem::exists(f.work + "/a2.txt"));
    EXPECT_EQ(ReadFile(f.work + "/a3.txt"), "text 3");
    // The > redirection creates the file with "hello" and >> adds "more"; the digitless names
    // before them leave no blank in front of the line end.
    EXPECT_EQ(ReadFile(f.work + "/out.txt"), "hello\r\nmore\r\n");
    // ECHO writes CR LF into the file even though the batch line that ran it ended in a bare line
    // feed.
    EXPECT_EQ(ReadFile(f.work + "/second.out"), "second\r\n");
}

TEST(DisketteCommand, ABatchFileDoesWhatDosWould) {
    BatchFixture f;
    ProgramRun run = Interpreter(f.root, f.work);
    // The word after the batch name becomes %1, which both the greeting and the IF comparison in
    // main.bat use.
    run.dosWords = {"/C", "MAIN.BAT", "world"};
    RunResult r = RunProgram(run);
    ASSERT_FALSE(r.timedOut);
    // SETERR is the one host program that main.bat runs. The internal commands after it, and the
    // unknown FROBNICATE, must leave its code 3 in place for the interpreter to return.
    EXPECT_EQ(r.exitCode, 3) << "the last program's exit code\n" << r.err;
    ExpectBatchResult(f, r.out);
}

// The internal commands on a fixture: what they print and leave on disk.
TEST(DisketteCommand, InternalCommandsWorkOnTheDrive) {
    std::string root = MakeTempDir();
    WriteFile(root + "/a.txt", "alpha");
    WriteFile(root + "/b.txt", "beta");
    // The steps build on each other. The first RD SUB must fail because the renamed copies are
    // still in it, and the second succeeds after DEL. AB.TXT becomes "alphabeta"; COPY
    // AB.TXT+B.TXT, having no target, then writes into its first source and makes it
    // "alphabetabeta". Echo stays on until ECHO OFF, so the first bare ECHO says on and the next
    // says off.
    WriteFile(root + "/go.bat",
              "MD SUB\r\nIF EXIST SUB\\NUL ECHO sub is a directory\r\nIF NOT EXIST A.TXT\\NUL ECHO a file is not\r\n"
              "ECHO quiet > NUL\r\nCOPY *.TXT SUB\r\nCD SUB\r\nDIR\r\nREN *.TXT *.BAK\r\nCD ..\r\nTYPE A.TXT\r\n"
              "ECHO\r\nECHO OFF\r\nECHO\r\nVER\r\nVOL\r\nSET ONE=1\r\nSET TWO=2\r\nSET\r\nSET ONE=\r\n"
              "ECHO one is [%ONE%] two is [%TWO%]\r\nRD SUB\r\nDEL SUB\\*.BAK\r\nRD SUB\r\n"
              "COPY A.TXT+B.TXT AB.TXT\r\nCOPY AB.TXT+B.TXT\r\nCOPY NONE1+NONE2 X.TXT\r\nCOPY A.TXT A.TXT\r\nCD NOWHERE\r\nTYPE NONE.TXT\r\nDEL NONE.TXT\r\n"
              "ECHO.\r\nECHO.dot\r\nCD\\\r\nCD\r\nQ:\r\n");
    ProgramRun run = Interpreter(root, root);
    run.options.back() += ":FIXTURE";
    run.dosWords = {"/C", "GO.BAT"};
    RunResult r = RunProgram(run);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> want = {
        "sub is a directory", "a file is not", "A.TXT", "B.TXT", "        2 file(s) copied", " Volume in drive C is FIXTURE",
        " Directory of  C:\\SUB", "alpha", "ECHO is on", "ECHO is off", "QEB DOS version 2.0",
        "ONE=1", "TWO=2", "one is [] two is [2]", "Invalid path, not a directory, or directory not empty",
        "File cannot be copied onto itself", "Invalid directory", "Invalid filename or file not found",
        "File not found", "", "dot", "C:\\", "Invalid drive name",
    };
    // As in the main batch check, the wanted lines must be found whole and in order, while echoed
    // commands and directory details may come between them.
    std::vector<std::string> lines = Lines(r.out);
    size_t at = 0;
    for (const std::string& w : want) {
        auto it = std::find(lines.begin() + long(at), lines.end(), w);
        ASSERT_NE(it, lines.end()) << "missing, or out of order: \"" << w << "\" in\n" << r.out;
        at = size_t(it - lines.begin()) + 1;
    }
    // Equal first and last positions mean the word occurs at most once. With echo on, the command
    // line itself shows it; a second occurrence would be the text that should have gone to NUL.
    EXPECT_EQ(r.out.find("quiet"), r.out.rfind("quiet")) << "only the echoed line shows it";
    // The whole tree is compared, which also proves what must not exist: SUB and its .BAK files
    // are gone, and copying two missing sources left no X.TXT behind.
    EXPECT_EQ(Tree(root), (std::map<std::string, std::string>{
                              {"a.txt", "alpha"}, {"b.txt", "beta"}, {"ab.txt", "alphabetabeta"}, {"go.bat", ReadFile(root + "/go.bat")}}));
}

// One row per command: the batch lines (after "@ECHO OFF", with the
// parameters "one two"), every line the run says, and the tree it leaves.
// The fixture is A.TXT, B.TXT and SUB\IN.TXT; a row's tree names what
// changed (kGone: removed). An expected line ending in "*" is a prefix.
TEST(DisketteCommand, EveryCommandByATableOfLines) {
    // A marker in the place of a file's contents, so no row may expect a file that holds exactly
    // this text.
    const std::string kGone = "(gone)";
    using Files = std::map<std::string, std::string>;
    // One row gives a complete result: said lists every output line, not a selection, and changed
    // lists differences from the fixture, so an empty one requires the files to be untouched.
    struct Case {
        std::string lines;
        std::vector<std::string> said;
        Files changed;
    };
    // Long enough to be refused; the row that uses it has a second command, to show that one
    // refused line does not end the batch.
    const std::string tooLong = "ECHO " + std::string(300, 'x');
    // Rows start with echo off, which is why a bare ECHO says so. T.BAT lies in the drive's root
    // next to SUB, A.TXT and B.TXT, hence the 4 entries of DIR /W; another fixture file would
    // change that row and the wildcard ones. In FOR, *.TXT becomes the matching names, while the
    // plain word X passes through without being a file. A doubled %% in a batch line yields one %,
    // so ECHO called %%1 writes a file containing %1.
    const Case cases[] = {
        {"ECHO hello", {"hello"}, {}},
        {"ECHO.", {""}, {}},
        {"ECHO.dot", {"dot"}, {}},
        {"ECHO", {"ECHO is off"}, {}},
        {"ECHOX hi", {"Bad command or file name"}, {}},
        {"REM ECHO nothing", {}, {}},
        {"SET X=1\r\nECHO [%X%]\r\nSET X=\r\nECHO [%X%]", {"[1]", "[]"}, {}},
        {"SET", {"COMSPEC=A:\\COMMAND.COM", "PATH=A:\\", "PROMPT=$P$G"}, {}},
        {"SET =1", {"Syntax error"}, {}},
        {"PAUSE", {"Press any key to continue . . ."}, {}},
        {"CLS", {}, {}},
        {"VER", {"QEB DOS version 2.0"}, {}},
        {"VOL", {" Volume in drive C is FIXTURE"}, {}},
        {"VOL Q:", {"Invalid drive name"}, {}},
        {"CD SUB\r\nCD", {"C:\\SUB"}, {}},
        {"CHDIR SUB\r\nCD\\\r\nCD", {"C:\\"}, {}},
        {"CD NOWHERE", {"Invalid directory"}, {}},
        {"MD NEW", {}, {{"new", "<dir>"}}},
        {"MKDIR NEW\r\nRMDIR NEW", {}, {}},
        {"MD", {"Required parameter missing"}, {}},
        {"MD SUB", {"Unable to create directory"}, {}},
        {"RD SUB", {"Invalid path, not a directory, or directory not empty"}, {}},
        {"DEL A.TXT", {}, {{"a.txt", kGone}}},
        {"ERASE SUB\\IN.TXT", {}, {{"SUB/in.txt", kGone}}},
        {"DEL NONE.TXT", {"File not found"}, {}},
        // Asked, and nobody can say yes.
        {"DEL *.*", {"All files in the directory will be deleted. Are you sure (Y/N)? "}, {}},
        {"REN A.TXT C.TXT", {}, {{"a.txt", kGone}, {"c.txt", "alpha"}}},
        {"RENAME *.TXT *.BAK", {}, {{"a.txt", kGone}, {"b.txt", kGone}, {"a.bak", "alpha"}, {"b.bak", "beta"}}},
        {"REN NONE.TXT X.TXT", {"Duplicate file name or file not found"}, {}},
        {"COPY A.TXT C.TXT", {"        1 file(s) copied"}, {{"c.txt", "alpha"}}},
        {"COPY *.TXT SUB", {"A.TXT", "B.TXT", "        2 file(s) copied"},
         {{"SUB/a.txt", "alpha"}, {"SUB/b.txt", "beta"}}},
        {"COPY A.TXT+B.TXT AB.TXT", {"A.TXT", "B.TXT", "        1 file(s) copied"}, {{"ab.txt", "alphabeta"}}},
        {"COPY A.TXT+B.TXT", {"B.TXT", "        1 file(s) copied"}, {{"a.txt", "alphabeta"}}},
        {"COPY *.TXT *.OLD", {"A.TXT", "B.TXT", "        2 file(s) copied"}, {{"a.old", "alpha"}, {"b.old", "beta"}}},
        {"COPY A.TXT A.TXT", {"File cannot be copied onto itself", "        0 file(s) copied"}, {}},
        {"COPY NONE.TXT X.TXT", {"File not found - NONE.TXT", "        0 file(s) copied"}, {}},
        {"COPY", {"Required parameter missing"}, {}},
        {"TYPE A.TXT", {"alpha"}, {}},
        {"TYPE NONE.TXT", {"Invalid filename or file not found"}, {}},
        {"DIR /W", {" Volume in drive C is FIXTURE", " Directory of  C:\\", "",
                    "SUB             A        TXT    B        TXT    T        BAT    ", "        4 File(s) *"}, {}},
        {"DIR NONE", {" Volume in drive C is FIXTURE", " Directory of  C:\\", "", "File not found"}, {}},
        {"IF EXIST A.TXT ECHO yes\r\nIF NOT EXIST A.TXT ECHO no", {"yes"}, {}},
        {"IF EXIST SUB\\NUL ECHO dir\r\nIF EXIST A.TXT\\NUL ECHO file", {"dir"}, {}},
        {"IF \"%1\"==\"one\" ECHO same\r\nIF NOT %2==two ECHO other", {"same"}, {}},
        {"IF ERRORLEVEL 0 ECHO zero\r\nIF ERRORLEVEL 1 ECHO one", {"zero"}, {}},
        {"IF EXIST", {"Syntax error"}, {}},
        {"FOR %%F IN (*.TXT X) DO ECHO %%F", {"A.TXT", "B.TXT", "X"}, {}},
        {"FOR %%F IN (A.TXT) DO FOR %%G IN (B) DO ECHO", {"FOR cannot be nested"}, {}},
        {"FOR %%F (A) DO ECHO", {"Syntax error"}, {}},
        {"GOTO END\r\nECHO skipped\r\n:END\r\nECHO end", {"end"}, {}},
        {"GOTO nowhere\r\nECHO after", {"Label not found"}, {}},
        {"ECHO ECHO called %%1> C.BAT\r\nCALL C.BAT %2\r\nECHO back", {"called two", "back"},
         {{"c.bat", "ECHO called %1\r\n"}}},
        {"ECHO ECHO chained> C.BAT\r\nC\r\nECHO not back", {"chained"}, {{"c.bat", "ECHO chained\r\n"}}},
        {"SHIFT\r\nECHO %0 %1 %2", {"one two"}, {}},
        {"EXIT\r\nECHO after", {}, {}},
        {"ECHO x> OUT.TXT\r\nECHO y>> OUT.TXT\r\nECHO z > NUL", {}, {{"out.txt", "x\r\ny\r\n"}}},
        {"TYPE < A.TXT\r\nECHO x | MORE", {"Required parameter missing", "Pipes are not available"}, {}},
        {"Q:", {"Invalid drive name"}, {}},
        {"FROBNICATE", {"Bad command or file name"}, {}},
        {tooLong + "\r\nECHO after", {"Line too long", "after"}, {}},
        // The batch file read a line at a time: a line it adds to itself
        // runs, one that erases itself ends, and a file of any size runs to
        // its end.
        {"ECHO ECHO added>> T.BAT", {"added"}, {}},
        {"DEL T.BAT\r\nECHO after", {"Batch file missing"}, {}},
        {"REM " + std::string(5 << 20, 'x') + "\r\nECHO end", {"Line too long", "end"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        // A new drive for each row keeps files removed or created by one row from reaching the
        // next.
        std::string root = MakeTempDir();
        std::filesystem::create_directories(root + "/SUB");
        WriteFile(root + "/a.txt", "alpha");
        WriteFile(root + "/b.txt", "beta");
        WriteFile(root + "/SUB/in.txt", "in");
        // The expected tree starts from the fixture as it is before t.bat is written, then takes
        // the row's changes: the row DEL A.TXT drops the key "a.txt", and COPY A.TXT C.TXT adds
        // "c.txt" with "alpha".
        Files want = Tree(root);
        for (auto& [path, text] : c.changed) {
            if (text == kGone) want.erase(path);
            else want[path] = text;
        }
        WriteFile(root + "/t.bat", "@ECHO OFF\r\n" + c.lines + "\r\n");
        ProgramRun run = Interpreter(root, root);
        run.options.back() += ":FIXTURE";
        run.dosWords = {"/C", "T.BAT", "one", "two"};
        RunResult r = RunProgram(run);
        ASSERT_FALSE(r.timedOut);
        std::vector<std::string> said = Lines(r.out);
        // Sizes are compared first, so the loop never indexes past the end of c.said.
        bool same = said.size() == c.said.size();
        for (size_t i = 0; same && i < said.size(); i++) {
            const std::string& w = c.said[i];
            // A trailing * compares just the characters before it: "        4 File(s) *" has 19
            // characters, so the first 18 must agree and the rest may vary. A shorter output line
            // simply differs. The empty() test comes first because back() on an empty string is
            // undefined, and ECHO. expects an empty line.
            same = !w.empty() && w.back() == '*' ? said[i].compare(0, w.size() - 1, w, 0, w.size() - 1) == 0
                                                 : said[i] == w;
        }
        EXPECT_TRUE(same) << r.out;
        Files left = Tree(root);
        // The batch file is left out of the comparison because one row appends to it and another
        // deletes it; erasing a key that is not there does nothing.
        left.erase("t.bat");
        EXPECT_EQ(left, want);
    }
    // A read-only batch file runs too: it is only read.
    std::string root = MakeTempDir();
    WriteFile(root + "/t.bat", "@ECHO OFF\r\nECHO read-only runs\r\n");
    // With mode 0444 an ordinary user's open for writing fails, so an interpreter that asked for
    // write access to its batch file would not get to run this one.
    chmod((root + "/t.bat").c_str(), 0444);
    ProgramRun run = Interpreter(root, root);
    run.dosWords = {"/C", "T.BAT"};
    EXPECT_EQ(Lines(RunProgram(run).out), std::vector<std::string>{"read-only runs"});
}

// The shell's default DOS path "A:\" finds the interpreter on the system
// diskette: a double click on MAIN.BAT (the fourth entry of WORK) runs it.
// COPY goes through the same DOS services as the shell's: a copy under its
// own name keeps a long host name, and a read-only file is copied.
TEST(DisketteCommand, CopyKeepsALongNameAndCopiesAReadOnlyFile) {
    std::string root = MakeTempDir();
    std::filesystem::create_directories(root + "/sub");
    WriteFile(root + "/My Letter.txt", "dear me");
    WriteFile(root + "/ro.txt", "kept");
    chmod((root + "/ro.txt").c_str(), 0444);
    ProgramRun run = Interpreter(root, root);
    // /C also takes an internal command with its words, not just a batch file. The pattern has to
    // match the long name "My Letter.txt" as well as "ro.txt", which gives the count of 2.
    run.dosWords = {"/C", "COPY", "*.TXT", "SUB"};
    RunResult r = RunProgram(run);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("2 file(s) copied"), std::string::npos) << r.out;
    // The copy carries the full host name, not a shortened eight-and-three one.
    EXPECT_EQ(ReadFile(root + "/sub/My Letter.txt"), "dear me");
    EXPECT_EQ(ReadFile(root + "/sub/ro.txt"), "kept");
}

TEST(DisketteCommand, ABatchIconInTheShellRunsThroughTheSystemDiskette) {
    BatchFixture f;
    ProgramRun run;
    // No DOS path is given, so the shell has to find COMMAND.COM through its default one.
    run.options = {"--headless", "--drive", "C=" + f.root};
    run.env = {{"HOME", f.root}, {"XDG_CONFIG_HOME", f.root + "/.config"}};
    // The text screen is read during the pause, before the Enter that ends it.
    run.script = "wait 4000\ndblclick 44 69\nwait 700\ndblclick " + std::to_string(29 + 82 * 3 + 15) +
                 " 69\nwait 700\ntype world\nkey enter\nwait 500\nscreenshot text.png\nkey enter\nwait 500\n"
                 "screenshot after.png\nclose\n";
    RunResult r = RunProgram(run);
    ASSERT_FALSE(r.timedOut);
    // This is the shell's own exit code after the close, so it is 0 although the batch itself ends
    // with 3.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    Image text;
    ASSERT_TRUE(ReadPng(r.dir + "/text.png", text));
    // The 25 rows are read back from the screenshot's pixels and joined with newlines, so the
    // check used for piped output works on the screen too.
    std::string screen;
    for (int row = 0; row < 25; row++) screen += TextRow(text, row) + "\n";
    ExpectBatchResult(f, screen);
    EXPECT_NE(screen.find("press return to continue."), std::string::npos) << screen;
}

// The same endless loop run from its icon in the shell: Ctrl-C typed on the
// text screen ends the batch (the pause follows), and a close ends both.
TEST(DisketteCommand, AnEndlessBatchFromTheShellEndsOnCtrlCOrClose) {
    struct Case {
        const char* keys;
        const char* why;
    } cases[] = {{"key ctrl-C\nwait 500\nscreenshot text.png\nkey enter\nwait 500\nclose\n", "Ctrl-C"},
                 {"close\n", "the window's close"}};
    for (const Case& c : cases) {
        std::string root = MakeTempDir();
        std::filesystem::create_directories(root + "/work");
        // With echo off the loop prints nothing, so "looping" is still on the screen when the
        // screenshot is taken instead of having scrolled away.
        WriteFile(root + "/work/loop.bat", "@ECHO OFF\r\nECHO looping\r\n:AGAIN\r\nGOTO AGAIN\r\n");
        ProgramRun run;
        run.options = {"--headless", "--drive", "C=" + root};
        // Both double clicks hit the first slot: WORK is the drive's first icon, and LOOP.BAT is
        // the sole entry inside it. The Enter accepts the start without parameters, and the row's
        // keys follow while the batch is looping.
        run.script = "wait 4000\ndblclick 44 69\nwait 700\ndblclick 44 69\nwait 700\nkey enter\n" + std::string(c.keys);
        RunResult r = RunProgram(run);
        ASSERT_FALSE(r.timedOut) << c.why;
        EXPECT_EQ(r.exitCode, 0) << c.why << "\n" << r.err;
        // The screenshot exists in the Ctrl-C case alone. The conversion to std::string compares
        // the text; two char pointers would compare addresses.
        if (std::string(c.why) == "Ctrl-C") {
            Image text;
            ASSERT_TRUE(ReadPng(r.dir + "/text.png", text));
            std::string screen;
            for (int row = 0; row < 25; row++) screen += TextRow(text, row) + "\n";
            EXPECT_NE(screen.find("looping"), std::string::npos) << screen;
            EXPECT_NE(screen.find("^C"), std::string::npos) << screen;
            EXPECT_NE(screen.find("press return to continue."), std::string::npos) << screen;
        }
    }
}

TEST(DisketteCommand, TheDefaultAIsTheWriteProtectedSystemDiskette) {
    std::string root = MakeTempDir();
    WriteFile(root + "/x.txt", "x");
    // VOL and DIR only read and must work; the five commands after them, COPY, the redirected
    // ECHO, MD, DEL and REN, each try to change A: in a different way.
    WriteFile(root + "/go.bat",
              "VOL A:\r\nDIR A:\\\r\nCOPY X.TXT A:\\\r\nECHO x > A:\\NEW.TXT\r\nMD A:\\NEW\r\n"
              "DEL A:\\CHKDSK.COM\r\nREN A:\\LABEL.COM L.COM\r\n");
    const auto before = Tree(kDiskette);
    ProgramRun run = Interpreter(root, root);
    run.dosWords = {"/C", "GO.BAT"};
    RunResult r = RunProgram(run);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find(" Volume in drive A is QEB SYSTEM"), std::string::npos) << r.out;
    // DIR pads the name to eight characters before a blank and the extension, so COMMAND is
    // followed by two blanks and DISKCOPY by one.
    for (const char* program : {"COMMAND  COM", "CHKDSK   COM", "LABEL    COM", "FORMAT   COM", "DISKCOPY COM"})
        EXPECT_NE(r.out.find(program), std::string::npos) << program;
    size_t refusals = 0;
    // Counts the message by restarting the search one character past each match; without the at++
    // the same match would be found for ever.
    for (size_t at = 0; (at = r.out.find("DISK IS WRITE-PROTECTED", at)) != std::string::npos; at++) refusals++;
    // One refusal for each of the five writing commands; the batch goes on after each of them.
    EXPECT_EQ(refusals, 5u) << r.out;
    EXPECT_EQ(Tree(kDiskette), before) << "A: is as it was";

    // No disk in A:, or A: mapped elsewhere.
    run.options.push_back("--no-diskette");
    WriteFile(root + "/go.bat", "DIR A:\\\r\n");
    r = RunProgram(run);
    EXPECT_NE(r.out.find("DRIVE NOT READY"), std::string::npos) << r.out;
    std::string other = MakeTempDir();
    WriteFile(other + "/mine.txt", "m");
    // The options are replaced, not extended, which also drops --no-diskette. X.TXT is still in
    // the root of C: from the first part.
    run.options = {"--drive", "C=" + root, "--drive", "A=" + other};
    WriteFile(root + "/go.bat", "COPY X.TXT A:\\\r\nDIR A:\\\r\n");
    r = RunProgram(run);
    EXPECT_NE(r.out.find("MINE     TXT"), std::string::npos) << r.out;
    EXPECT_EQ(ReadFile(other + "/x.txt"), "x") << "a mapped A: is writable";
}

TEST(DisketteCommand, ThePromptRunsTypedCommandsUntilExit) {
    std::string root = MakeTempDir();
    std::filesystem::create_directories(root + "/c/sub");
    std::filesystem::create_directories(root + "/d");
    WriteFile(root + "/c/sub/inner.txt", "inner");
    WriteFile(root + "/d/other.txt", "other");
    ProgramRun run = Interpreter(root + "/c", root + "/c");
    // A second drive shows that each keeps its own directory: after CD SUB on C:, changing to D:
    // gives the prompt "D:\>", not a SUB there.
    run.options.insert(run.options.end(), {"--drive", "D=" + root + "/d"});
    // Without /C words the interpreter reads commands from its input. The prompt is the current
    // directory and ">", so the same DIR appears after "C:\>", "C:\SUB>" and "D:\>" in turn; EXIT
    // ends the run with code 0.
    run.input = "DIR\nCD SUB\nDIR\nD:\nDIR\nCD\nEXIT\n";
    RunResult r = RunProgram(run);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.err << r.out;
    for (const char* want : {"C:\\>DIR", "SUB      ", "<DIR>", "C:\\>CD SUB", "C:\\SUB>DIR", "INNER    TXT",
                             "C:\\SUB>D:", "D:\\>DIR", "OTHER    TXT", "D:\\>CD", "D:\\>EXIT"})
        EXPECT_NE(r.out.find(want), std::string::npos) << want << " in\n" << r.out;
}

// Bad input: 1 MB of random bytes, a line of 10,000 characters, a batch
// file calling itself without end. No crash, a message, nothing written
// outside the drive.
TEST(DisketteCommand, BadBatchFilesEndWithAMessage) {
    // The drive is a folder inside the temporary one, so a file written beside the drive would
    // show up in outer, which is listed at the end.
    std::string outer = MakeTempDir(), root = outer + "/c";
    std::filesystem::create_directories(root);
    // A fixed seed gives the same bytes on every run, because the standard defines this
    // generator's sequence; a failure can therefore be repeated.
    std::mt19937 random(13);
    std::string noise(1 << 20, '\0');
    for (char& c : noise) {
        c = char(random());
        if (c == '\x1a') c = 'z';  // a Ctrl-Z would end the file at once
    }
    WriteFile(root + "/noise.bat", noise);
    WriteFile(root + "/long.bat", "ECHO " + std::string(10000, 'x') + "\r\nECHO after the long line\r\n");
    // The @ keeps the calls from being echoed. Each CALL opens the file one level deeper until the
    // interpreter refuses another.
    WriteFile(root + "/self.bat", "@CALL SELF.BAT\r\n");
    struct Case {
        const char* batch;
        const char* message;
    } cases[] = {
        {"NOISE.BAT", "Bad command or file name"},
        {"LONG.BAT", "Line too long"},
        {"SELF.BAT", "Too many batch files open at once"},
    };
    for (const Case& c : cases) {
        ProgramRun run = Interpreter(root, root);
        run.dosWords = {"/C", c.batch};
        RunResult r = RunProgram(run);
        ASSERT_FALSE(r.timedOut) << c.batch;
        // By the usual convention a process ended by a signal reports 128 plus its number, 139 for
        // a segmentation fault. The exact code below that is left open, as the three files end
        // differently.
        EXPECT_LT(r.exitCode, 128) << c.batch << ": no crash";
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.batch;
    }
    // LONG.BAT runs once more to check its second line, since the loop above looks for just one
    // message per file.
    ProgramRun run = Interpreter(root, root);
    run.dosWords = {"/C", "LONG.BAT"};
    EXPECT_NE(RunProgram(run).out.find("after the long line"), std::string::npos) << "the batch goes on";
    std::vector<std::string> outside;
    // Random bytes can include redirections and path characters, so the listing checks that none
    // of them created anything next to the drive.
    for (auto& e : std::filesystem::directory_iterator(outer)) outside.push_back(e.path().filename().string());
    EXPECT_EQ(outside, std::vector<std::string>{"c"}) << "nothing beside the drive's folder";
}

// An endless GOTO loop ends on Ctrl-C (SIGINT, as the text screen sends it)
// with "^C", on a close request (SIGTERM), and when the window's terminal
// goes (SIGHUP).
TEST(DisketteCommand, CtrlCAndCloseEndAnEndlessLoop) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        std::string outer = MakeTempDir(), root = outer + "/c";
        std::filesystem::create_directories(root);
        // STARTED.TXT tells the test that the interpreter is up and running the batch, so the
        // signal does not arrive while the program is still starting.
        WriteFile(root + "/loop.bat", "@ECHO OFF\r\nECHO started> STARTED.TXT\r\n:AGAIN\r\nGOTO AGAIN\r\n");
        // The process is started by hand because the test needs its pid to signal it in the middle
        // of the run.
        pid_t pid = fork();
        if (pid == 0) {
            // The child leaves with _exit, which skips the exit handlers and stream buffers it
            // inherited from the test program.
            if (chdir(root.c_str()) != 0) _exit(125);
            // The output file lies outside the drive's folder, so the batch run does not see it
            // among its own files.
            int out = open((outer + "/out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            unsetenv("QEB_MACHINE");
            std::string binary = kDiskette + "/COMMAND.COM", drive = "C=" + root;
            // The "--" separates the program's own options from the DOS words. The cast matters:
            // execl takes a variable argument list that must end in a null of pointer type.
            execl(binary.c_str(), binary.c_str(), "--drive", drive.c_str(), "--", "/C", "LOOP.BAT", (char*)nullptr);
            _exit(127);
        }
        // One deadline of 20 seconds covers both waits, for the start and for the end, so a slow
        // start leaves less time for the second.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!std::filesystem::exists(root + "/started.txt") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The file appears while its ECHO line is still being carried out; this short wait lets
        // the batch reach the GOTO loop.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        kill(pid, signal);
        int status = 0;
        pid_t done = 0;
        // With WNOHANG waitpid returns 0 while the child runs and its pid once it has ended, so
        // the test can give up at the deadline instead of blocking.
        while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // SIGKILL cannot be caught, so the blocking wait after it returns and no looping process
        // outlives the test. done stays 0, which makes the check below report the failure.
        if (done == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        ASSERT_EQ(done, pid) << "signal " << signal << " did not end the loop";
        // True if the process exited by itself. Had the signal's default action ended it,
        // WIFSIGNALED would hold instead, so this shows that the interpreter handles all three
        // signals.
        EXPECT_TRUE(WIFEXITED(status)) << "ended by the interpreter itself, signal " << signal;
        if (signal == SIGINT) {
            EXPECT_NE(ReadFile(outer + "/out.txt").find("^C"), std::string::npos);
        }
    }
}

}  // namespace
