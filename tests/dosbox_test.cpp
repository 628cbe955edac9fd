// Real DOS programs (tests/dosprograms/*.asm) run in DOSBox from the desk,
// from RUN and from batch files, driven through the real qeb headless: the
// tail byte for byte, the files they write on the host under the shell's
// names, exit codes through ERRORLEVEL, write protection, what a run leaves
// behind (nothing), and the messages when DOSBox or FUSE is missing.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "command_support.h"
#include "harness.h"
#include "settings_support.h"
#include "dosbox/drive_export.h"

using namespace commands;
namespace fs = std::filesystem;

namespace {

constexpr int kDrawersMenu = 5, kRunEntry = 5;
const std::string kPause = "  press return to continue.";

std::string DosProgram(const std::string& name) { return std::string(QEB_DOS_PROGRAMS_DIR) + "/" + name; }

bool HaveDosBox() { return access("/usr/bin/dosbox", X_OK) == 0 || system("command -v dosbox >/dev/null") == 0; }

// Whether this machine lets the shell mount its drives (a test run of the
// export on an empty folder); why not, when it does not.
std::string fuseReason;
bool HaveFuse() {
    static int have = -1;
    if (have < 0) {
        std::string mount = MakeTempDir();
        have = DriveExportStart(mount, fuseReason) ? 1 : 0;
        if (have) DriveExportStop();
    }
    return have == 1;
}

// The machine of these tests: C: and D: in a fresh folder, with a home,
// configuration, trash and runtime folder of its own.
struct DosMachine : Machine {
    std::string home = dir + "/home", run = dir + "/run";
    std::string games = c + "/Games/Commander X";
    std::vector<std::pair<std::string, std::string>> env;
    DosMachine() {
        fs::create_directories(games);
        fs::create_directories(home);
        fs::create_directories(run);
        chmod(run.c_str(), 0700);
        AddDrive('D', "d");
        env = {{"HOME", home}, {"XDG_CONFIG_HOME", home + "/.config"}, {"XDG_DATA_HOME", home + "/.local/share"},
               {"XDG_RUNTIME_DIR", run}};
    }
    void Put(const std::string& program, const std::string& folder) const {
        fs::copy_file(DosProgram(program), folder + "/" + program, fs::copy_options::overwrite_existing);
    }
    RunResult Run(const std::string& script) const {
        ProgramRun r;
        r.options = options;
        r.script = kSettle + script + "wait 300\nclose\n";
        r.env = env;
        r.timeoutSec = 100;
        return RunProgram(r);
    }
};

// RUN with a path and a tail, and the Enter that ends the pause after it.
std::string RunPath(const std::string& path, const std::string& tail = "") {
    return ChooseFromMenu(kDrawersMenu, kRunEntry) + Enter(path) + Enter(tail) + kPauseEnter + "wait 300\n";
}

// Opens GAMES and COMMANDER X from C:'s root, then starts the program in
// the slot with the tail.
std::string FromItsIcon(int slot, const std::string& tail) {
    return OpenSlot(0) + OpenSlot(0) + OpenSlot(slot) + Enter(tail) + kPauseEnter + "wait 300\n";
}

// Whether any mount lies under the folder (from this process's view).
bool MountedUnder(const std::string& folder) {
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line))
        if (line.find(" " + folder) != std::string::npos) return true;
    return false;
}

// A file of /proc, read with plain reads: its process may end meanwhile
// (a stream would throw), and then it reads as empty.
std::string ProcText(const std::string& path) {
    std::string text;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, size_t(n));
    close(fd);
    return text;
}

// The processes whose command line mentions text.
std::vector<pid_t> ProcessesMentioning(const std::string& text) {
    std::vector<pid_t> found;
    DIR* d = opendir("/proc");
    while (dirent* e = d ? readdir(d) : nullptr) {
        pid_t pid = pid_t(std::atoi(e->d_name));
        if (pid <= 0 || pid == getpid()) continue;
        std::string cmd = ProcText("/proc/" + std::string(e->d_name) + "/cmdline");
        if (cmd.find(text) != std::string::npos) found.push_back(pid);
    }
    if (d) closedir(d);
    return found;
}

// Everything under a folder, as relative paths.
// A folder that cannot be entered (a dead mount left by a killed run) is
// listed itself, without its contents.
static void TreeInto(const fs::path& top, const fs::path& folder, std::vector<std::string>& paths) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        paths.push_back(it->path().lexically_relative(top));
        std::error_code kind;
        if (it->is_directory(kind) && !it->is_symlink(kind)) TreeInto(top, it->path(), paths);
    }
}

std::vector<std::string> Tree(const std::string& folder) {
    std::vector<std::string> paths;
    TreeInto(folder, folder, paths);
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Waits up to 30 s for a process whose command line mentions text.
pid_t AwaitProcess(const std::string& text) {
    for (int i = 0; i < 3000; ++i) {
        std::vector<pid_t> p = ProcessesMentioning(text);
        if (!p.empty()) return p.front();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

}  // namespace

// The fixture of the desk tests: the programs in "Games/Commander X" with a
// long-named file and two names that differ only in case. On the desk:
// GAME.EXE, HELLO.COM, LO3E26~1.TXT, NODFDF~1.TXT (notes.txt), NOTES.TXT
// (Notes.txt), OPENER.COM, TAIL.COM, WRITE.COM.
TEST(DosPrograms, RunFromTheirIconsInTheirFolderOverTheShellsNames) {
    if (!HaveDosBox()) GTEST_SKIP() << "dosbox is not installed";
    if (!HaveFuse()) GTEST_SKIP() << "no FUSE (" << fuseReason << "): the drives cannot be shown under the shell's names";
    struct Case {
        int slot;
        std::string tail;
        std::vector<std::pair<std::string, std::string>> files;  // written (from the machine's folder), contents
        const char* why;
    } cases[] = {
        {6, "a>b 100% x|y", {{"c/Games/Commander X/tail.txt", "\x0d a>b 100% x|y"}},
         "the tail byte for byte, a new file named as the shell names new files"},
        {0, "", {{"c/Games/Commander X/game.txt", "loaded as an EXE"}}, "an MZ executable with a relocation"},
        {1, "", {{"c/Games/Commander X/hello.txt", "Hello from DOS\r\n"}, {"d/hello.txt", "Hello from DOS\r\n"}},
         "the folder the desk shows is current, and the current directory of D: too"},
        {5, "LO3E26~1.TXT", {{"c/Games/Commander X/opened.txt", "long\n"}}, "a long name as the desk shows it"},
        {5, "NOTES.TXT", {{"c/Games/Commander X/opened.txt", "upper\n"}}, "NOTES.TXT is Notes.txt, as on the desk"},
        {5, "NODFDF~1.TXT", {{"c/Games/Commander X/opened.txt", "lower\n"}}, "notes.txt has its generated name"},
        {7, "LO3E26~1.TXT", {{"c/Games/Commander X/Long File Name.txt", "written by a DOS program\r\n"}},
         "an existing long-named file is written in place"},
    };
    for (const Case& k : cases) {
        DosMachine m;
        for (const char* p : {"GAME.EXE", "HELLO.COM", "OPENER.COM", "TAIL.COM", "WRITE.COM"}) m.Put(p, m.games);
        WriteFile(m.games + "/Long File Name.txt", "long\n");
        WriteFile(m.games + "/Notes.txt", "upper\n");
        WriteFile(m.games + "/notes.txt", "lower\n");
        std::vector<std::string> before = Tree(m.dir);
        RunResult r = m.Run(FromItsIcon(k.slot, k.tail));
        ASSERT_EQ(r.exitCode, 0) << k.why << "\n" << r.err;
        EXPECT_NE(r.out.find(kPause), std::string::npos) << k.why << "\n" << r.out;
        EXPECT_EQ(r.out.find("No FUSE"), std::string::npos) << r.out;
        for (const auto& [file, contents] : k.files) EXPECT_EQ(Contents(m.dir + "/" + file), contents) << k.why;
        // Nothing else appeared: no upper-case twin, no name of DOSBox's own.
        for (const std::string& p : Tree(m.dir)) {
            if (std::find(before.begin(), before.end(), p) != before.end() || p.starts_with("run/") ||
                p.starts_with("script") || p == "run")
                continue;
            bool expected = false;
            for (const auto& f : k.files) expected = expected || f.first == p;
            EXPECT_TRUE(expected) << k.why << ": also made " << p;
        }
        EXPECT_TRUE(Tree(m.home).empty()) << k.why << ": nothing under HOME";
        EXPECT_FALSE(MountedUnder(m.run)) << k.why;
        EXPECT_TRUE(ProcessesMentioning(m.run).empty()) << k.why << ": DOSBox is gone";
    }
}

// A batch file runs a DOS program and sees its exit code; the shell's nice
// value stays as it was.
TEST(DosPrograms, BatchFilesSeeTheExitCodeThroughErrorlevel) {
    if (!HaveDosBox()) GTEST_SKIP() << "dosbox is not installed";
    DosMachine m;
    m.Put("EXITCODE.COM", m.c);
    WriteFile(m.c + "/codes.bat",
              "@ECHO OFF\r\n"
              "EXITCODE 0\r\nIF NOT ERRORLEVEL 1 ECHO zero>>RESULT.TXT\r\n"
              "EXITCODE 7\r\nIF ERRORLEVEL 8 ECHO wrong>>RESULT.TXT\r\nIF ERRORLEVEL 7 ECHO seven>>RESULT.TXT\r\n"
              "EXITCODE 42\r\nIF ERRORLEVEL 43 ECHO wrong>>RESULT.TXT\r\nIF ERRORLEVEL 42 ECHO 42>>RESULT.TXT\r\n"
              "NICEREC\r\n");
    WriteFile(m.c + "/nicerec", "#!/bin/sh\nnice > nice.txt\n");
    chmod((m.c + "/nicerec").c_str(), 0755);
    RunResult r = m.Run(RunPath("C:\\CODES.BAT"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Contents(m.c + "/result.txt"), "zero\r\nseven\r\n42\r\n");
    EXPECT_EQ(Contents(m.c + "/nice.txt"), std::to_string(getpriority(PRIO_PROCESS, 0)) + "\n")
        << "the shell's nice value is its own";
    EXPECT_TRUE(Tree(m.home).empty());
}

// The DOS path may name a folder of real DOS utilities: the DISK menu's
// LABEL runs one in DOSBox with the tail the shell builds for it.
TEST(DosPrograms, ADiskUtilitySlotRunsARealDosUtility) {
    if (!HaveDosBox()) GTEST_SKIP() << "dosbox is not installed";
    if (!HaveFuse()) GTEST_SKIP() << "no FUSE (" << fuseReason << "): the utility would run in its own folder";
    DosMachine m;
    fs::create_directories(m.c + "/utils");
    fs::copy_file(DosProgram("TAIL.COM"), m.c + "/utils/LABEL.COM");
    WriteFile(m.c + "/twik.rec", RecordBytes(TestRecord(0, 9, 1, 15, 4, 9, "C:", "C:\\UTILS")));
    RunResult r = m.Run(ChooseFromMenu(4, 1) + Enter("d:") + "wait 500\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string tail = Contents(m.c + "/tail.txt");
    ASSERT_FALSE(tail.empty());
    EXPECT_EQ(tail.substr(1), " d:") << "the drive typed, after the count byte";
}

// A create on the system diskette (which the emulator never sees) or on a
// read-only mount fails with a DOS error, and nothing changes there.
TEST(DosPrograms, WritesOnProtectedDrivesFail) {
    if (!HaveDosBox()) GTEST_SKIP() << "dosbox is not installed";
    if (!HaveFuse()) GTEST_SKIP() << "no FUSE (" << fuseReason << ")";
    DosMachine m;
    m.Put("WRITE.COM", m.c);
    std::string ro = m.dir + "/ro", source = m.dir + "/source";
    fs::create_directories(ro);
    fs::create_directories(source);
    WriteFile(source + "/keep.txt", "kept\n");
    bool bound = mount(source.c_str(), ro.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                 mount(nullptr, ro.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    if (bound) m.options.insert(m.options.end(), {"--drive", "E=" + ro});
    WriteFile(m.c + "/protect.bat",
              "@ECHO OFF\r\n"
              "WRITE A:\\NEW.TXT\r\nIF ERRORLEVEL 1 ECHO a refused>>RESULT.TXT\r\n"
              "WRITE E:\\NEW.TXT\r\nIF ERRORLEVEL 1 ECHO e refused>>RESULT.TXT\r\n"
              "WRITE E:\\KEEP.TXT\r\nIF ERRORLEVEL 1 ECHO e kept>>RESULT.TXT\r\n");
    std::vector<std::string> diskette = Tree(QEB_DISKETTE_DIR);
    RunResult r = m.Run(RunPath("C:\\PROTECT.BAT"));
    if (bound) umount2(ro.c_str(), MNT_DETACH);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Tree(QEB_DISKETTE_DIR), diskette);
    if (!bound) {
        EXPECT_EQ(Contents(m.c + "/result.txt").substr(0, 11), "a refused\r\n");
        GTEST_SKIP() << "a read-only bind mount cannot be made here";
    }
    EXPECT_EQ(Contents(m.c + "/result.txt"), "a refused\r\ne refused\r\ne kept\r\n");
    EXPECT_EQ(Tree(source), std::vector<std::string>{"keep.txt"});
    EXPECT_EQ(Contents(source + "/keep.txt"), "kept\n");
}

// Without a window a program that waits for a key is stopped after the
// limit, and reads as ended by Ctrl-C (255).
TEST(DosPrograms, WithoutAWindowAWaitingProgramIsStopped) {
    if (!HaveDosBox()) GTEST_SKIP() << "dosbox is not installed";
    DosMachine m;
    m.options.insert(m.options.end(), {"--dos-limit", "2"});
    m.Put("READKEY.COM", m.c);
    WriteFile(m.c + "/wait.bat", "@ECHO OFF\r\nREADKEY\r\nIF ERRORLEVEL 255 ECHO stopped>RESULT.TXT\r\n");
    RunResult r = m.Run(RunPath("C:\\WAIT.BAT"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Contents(m.c + "/result.txt"), "stopped\r\n");
    EXPECT_FALSE(fs::exists(m.dir + "/d/key.txt"));
    EXPECT_FALSE(MountedUnder(m.run));
}

// DOSBox killed while the program waits: the shell comes back (255), and
// nothing is left mounted.
TEST(DosPrograms, DosBoxKilledLeavesNothing) {
    if (!HaveDosBox()) GTEST_SKIP() << "dosbox is not installed";
    DosMachine m;
    m.Put("READKEY.COM", m.c);
    WriteFile(m.c + "/wait.bat", "@ECHO OFF\r\nREADKEY\r\nIF ERRORLEVEL 255 ECHO ended>RESULT.TXT\r\n");
    RunResult r;
    std::thread shell([&] { r = m.Run(RunPath("C:\\WAIT.BAT")); });
    pid_t dosbox = AwaitProcess(m.run + "/");
    EXPECT_GT(dosbox, 0) << "DOSBox started";
    if (dosbox > 0) kill(dosbox, SIGKILL);
    shell.join();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Contents(m.c + "/result.txt"), "ended\r\n");
    EXPECT_FALSE(MountedUnder(m.run));
    EXPECT_TRUE(ProcessesMentioning(m.run + "/").empty());
}

// The shell killed while DOSBox runs: DOSBox ends with it, and the next start
// clears the mount and the folder the killed run left.
TEST(DosPrograms, AKilledShellsRunIsClearedAtTheNextStart) {
    if (!HaveDosBox()) GTEST_SKIP() << "dosbox is not installed";
    DosMachine m;
    m.Put("READKEY.COM", m.c);
    RunResult r;
    std::thread shell([&] { r = m.Run(RunPath("C:\\READKEY.COM")); });
    pid_t dosbox = AwaitProcess(m.run + "/");
    ASSERT_GT(dosbox, 0) << "DOSBox started";
    std::istringstream stat(ProcText("/proc/" + std::to_string(dosbox) + "/stat"));
    std::string word;
    for (int i = 0; i < 4 && stat >> word; ++i) {
    }
    pid_t qeb = pid_t(std::atoi(word.c_str()));  // the fourth field: the parent
    ASSERT_GT(qeb, 1);
    kill(qeb, SIGKILL);
    shell.join();
    for (int i = 0; i < 500 && !ProcessesMentioning(m.run + "/").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(ProcessesMentioning(m.run + "/").empty()) << "DOSBox ended with the shell";
    EXPECT_FALSE(Tree(m.run + "/qeb").empty()) << "the killed run's folder is still there";
    RunResult next = m.Run("");
    EXPECT_EQ(next.exitCode, 0) << next.err;
    EXPECT_FALSE(MountedUnder(m.run));
    EXPECT_TRUE(Tree(m.run + "/qeb").empty());
}

// DOSBox missing: one line saying what to install, the pause, nothing
// started. FUSE unusable: a warning, and the program still runs in its own
// folder with its tail. A tail longer than DOS carries: refused.
TEST(DosPrograms, MissingPiecesAreSaid) {
    if (!HaveDosBox()) GTEST_SKIP() << "dosbox is not installed";
    {
        DosMachine m;
        m.Put("TAIL.COM", m.games);
        m.env.push_back({"PATH", "/nonexistent"});
        RunResult r = m.Run(FromItsIcon(0, "x"));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find("install the package dosbox.\n" + kPause), std::string::npos) << r.out;
        EXPECT_FALSE(fs::exists(m.games + "/tail.txt") || fs::exists(m.games + "/TAIL.TXT"));
        EXPECT_TRUE(Tree(m.run + "/qeb").empty()) << "nothing started";
    }
    {
        DosMachine m;
        m.Put("TAIL.COM", m.games);
        m.env.push_back({"QEB_TEST_NO_FUSE", "1"});
        RunResult r = m.Run(FromItsIcon(0, "a>b 100%"));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find("No FUSE (FUSE turned off for a test): the program sees its own folder only"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(Contents(m.games + "/TAIL.TXT"), "\x09 a>b 100%") << "DOSBox's own name for the new file";
    }
    {
        DosMachine m;
        m.Put("TAIL.COM", m.c);
        WriteFile(m.c + "/long.bat", "@TAIL " + std::string(126, 'x') + "\r\n@TAIL " + std::string(125, 'y') + "\r\n");
        RunResult r = m.Run(RunPath("C:\\LONG.BAT"));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(Contents(m.c + "/tail.txt"), "\x7e " + std::string(125, 'y'))
            << "the longer tail was refused, the longest that fits was carried";
    }
}
