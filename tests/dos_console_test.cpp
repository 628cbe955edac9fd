// The text console and the BIOS side: output order and flushing, a line
// read that never waits when nobody can type, Ctrl-C switched off, halt's
// exit code, the equipment word, the video-mode byte and the interrupt calls.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "host/host.h"
#include "tests/dos_fixture.h"
#include "tests/harness.h"

using namespace dos;

namespace {

// Runs body in a child process with its standard input and output as given;
// returns its exit status, or -1 when it did not end within five seconds.
static int InChild(int stdinFd, int stdoutFd, void (*body)()) {
    pid_t pid = fork();
    if (pid == 0) {
        if (stdinFd >= 0) dup2(stdinFd, STDIN_FILENO);
        if (stdoutFd >= 0) dup2(stdoutFd, STDOUT_FILENO);
        body();
        std::fflush(stdout);
        _exit(0);
    }
    for (int i = 0; i < 500; i++) {
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

static std::string ReadAll(int fd) {
    std::string out;
    char buf[256];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
    return out;
}

TEST(DosConsole, ReadingALineNeverWaitsWhenNobodyCanType) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);  // the write end stays open: a read would wait
    EXPECT_EQ(InChild(pipeFds[0], -1, [] { readln(); }), 0);
    int devNull = ::open("/dev/null", O_RDONLY);
    EXPECT_EQ(InChild(devNull, -1, [] { readln(); readln(); }), 0);
    ::close(devNull);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

TEST(DosConsole, TextGoesToStandardOutputAndHaltFlushesIt) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    int status = InChild(-1, out[1], [] {
        clrscr();  // not a terminal: nothing
        write("QEB DOS Shell ");
        writeln("ver 2.0");
        writeln("");
        write("  press return to continue.");
        halt(7);
    });
    ::close(out[1]);
    EXPECT_EQ(status, 7);
    EXPECT_EQ(ReadAll(out[0]), "QEB DOS Shell ver 2.0\n\n  press return to continue.");
    ::close(out[0]);
}

// Each child starts from a program's own Ctrl-C handling: a test before
// this one in the same process may have had breaks caught for polling.
static void DefaultBreak() {
    setcheckbreak(true);
    signal(SIGINT, SIG_DFL);
}

TEST(DosConsole, CtrlCEndsTheProgramOnlyWhileBreakCheckingIsOn) {
    EXPECT_EQ(InChild(-1, -1, [] {
                  DefaultBreak();
                  setcheckbreak(false);
                  raise(SIGINT);
                  setcheckbreak(true);
                  raise(SIGINT);
                  _exit(5);
              }),
              128 + SIGINT);
    EXPECT_EQ(InChild(-1, -1, [] {
                  DefaultBreak();
                  setcheckbreak(false);
                  raise(SIGINT);
                  _exit(5);
              }),
              5);
}

// A program whose console is the terminal it runs in (a child on another
// program's text screen) reads its keys there: a character, an extended
// key as 0 and its scan code, then a line.
TEST(DosConsole, OnATerminalKeysAndLinesAreReadThere) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    static char slaveName[128];
    ASSERT_EQ(ptsname_r(master, slaveName, sizeof slaveName), 0);
    int slave = ::open(slaveName, O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(slave, STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        auto mark = [](const char* what) {
            std::fputs(what, stdout);
            std::fflush(stdout);
        };
        mark("1");
        int a = HostReadKey();
        mark("2");
        int zero = HostReadKey(), scan = HostNextKey();
        mark("3");
        readln();
        std::printf("[%d %d %d]", a, zero, scan);
        std::fflush(stdout);
        _exit(0);
    }
    ::close(out[1]);
    auto waitFor = [&](char c) {
        char got = 0;
        while (::read(out[0], &got, 1) == 1 && got != c) {
        }
        return got == c;
    };
    ASSERT_TRUE(waitFor('1'));
    ASSERT_EQ(::write(master, "a", 1), 1);
    ASSERT_TRUE(waitFor('2'));
    ASSERT_EQ(::write(master, "\x1b[A", 3), 3);
    ASSERT_TRUE(waitFor('3'));
    ASSERT_EQ(::write(master, "typed\r", 6), 6);
    EXPECT_EQ(ReadAll(out[0]), "[97 0 72]");
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(out[0]);
    ::close(slave);
    ::close(master);
}

TEST(DosBios, EquipmentWordCountsTheFloppies) {
    for (int floppies : {1, 2, 3, 4}) {
        DosSetFloppies(floppies);
        Registers r = {};
        intr(0x11, r);
        EXPECT_EQ((r.ax & 0xC0) >> 6, floppies - 1) << floppies;
        EXPECT_EQ(r.ax & 0x01, 1);  // diskettes present
        EXPECT_EQ(r.ax & 0x02, 0);  // no maths coprocessor
        EXPECT_EQ(mem(0x40, 0x10) | mem(0x40, 0x11) << 8, r.ax);
    }
    DosSetFloppies(9);
    Registers r = {};
    intr(0x11, r);
    EXPECT_EQ((r.ax & 0xC0) >> 6, 3);
    DosSetFloppies(1);
}

TEST(DosBios, TheVideoModeByteAndOtherMemory) {
    EXPECT_EQ(mem(0x40, 0x49), 3);
    mem(0x40, 0x49) = 6;
    EXPECT_EQ(mem(0x40, 0x49), 6);
    mem(0x40, 0x49) = 3;
    mem(0xB800, 0) = 0x55;  // any other memory is a scratch byte
    EXPECT_EQ(mem(0x40, 0x49), 3);
}

class DosInterrupts : public DosTest {};

TEST_F(DosInterrupts, DriveFunctionsAndUnknownInterrupts) {
    MakeDir("d");
    DosMapDrive('D', Host("d"), "");
    Registers r = {};
    r.ax = 0x1900;
    intr(0x21, r);
    EXPECT_EQ(r.ax & 0xFF, 2);  // C:
    r.ax = 0x0E00;
    r.dx = 3;  // D:
    intr(0x21, r);
    EXPECT_EQ(getdir(0).view(), "D:\\");
    r.ax = 0x0E00;
    r.dx = 17;  // no such drive: nothing changes
    intr(0x21, r);
    r.ax = 0x1900;
    intr(0x21, r);
    EXPECT_EQ(r.ax & 0xFF, 3);

    const Registers before = {0x1234, 0x5678, 0x9ABC, 0xDEF0, 1, 2, 3, 4, 5, 6};
    for (uint8_t intno : {0x10, 0x13, 0x16, 0x2F}) {
        Registers same = before;
        intr(intno, same);
        EXPECT_EQ(std::memcmp(&same, &before, sizeof before), 0) << int(intno);
    }
}

}  // namespace

namespace {

// A line with its text: from a file of answers (each shown as if typed, the
// end of the input as false), and typed on the text screen by the script,
// Backspace taking a character back.
TEST(DosConsole, ALineWithItsTextFromAFileOrTheTextScreen) {
    std::string dir = MakeTempDir();
    WriteFile(dir + "/answers.txt", "first\r\nsecond\n");
    int in = ::open((dir + "/answers.txt").c_str(), O_RDONLY);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    int status = InChild(in, out[1], [] {
        ShortString<255> a, b, c;
        bool more = readln(a) && readln(b);
        bool ended = !readln(c);
        halt(more && ended && a == "first" && b == "second" && c.empty() ? 0 : 1);
    });
    ::close(out[1]);
    ::close(in);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadAll(out[0]), "first\nsecond\n") << "each answer shown as if typed";
    ::close(out[0]);

    EXPECT_EXIT(RunEntryOnMachine(dir, {"--headless"}, "type abx\nkey backspace\ntype c\nkey enter\n",
                                  [] {
                                      ShortString<255> line;
                                      bool got = readln(line);
                                      halt(got && line == "abc" ? 0 : 1);
                                  }),
                ::testing::ExitedWithCode(0), "");
}

}  // namespace
