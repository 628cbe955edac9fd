// A child on the text screen from its start to its end: started on the
// terminal (console/terminal.h), kept going in the window or headless (the
// script paced by its reads) while its output is drawn and the keys typed
// reach it, hung up on a close, finished. Start at HostRunChild.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "console/terminal.h"
#include "host/host.h"
#include "host_state.h"

extern char** environ;

static uint64_t RealMs() {
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch()).count());
}

// Keys typed go to the child, an extended key as one.
static bool KeysToChild() {
    bool any = host.typeAheadCount > 0;
    while (host.typeAheadCount > 0) {
        int key = HostPopKey();
        if (key == 0 && host.typeAheadCount > 0) key = kTermExtended | HostPopKey();
        TerminalKey(key);
    }
    return any;
}

// A close while the child runs hangs its terminal up first, so the child
// ends with the program instead of outliving it.
static void ServiceCloseWithChild() {
    if (host.closeRequested || hostTerminateSignal) TerminalHangUp();
    HostServiceClose();
}

// In the window: the child runs on the real clock; the window takes keys
// and shows the text screen (the cursor blinking) as output comes.
static void WaitForChildInWindow() {
    while (!TerminalEnded()) {
        TerminalPump(size_t(1) << 18);
        HostTakeInput();
        if (!HostChildHoldsScript()) HostRunScript(WaitKind::readKey);
        KeysToChild();
        ServiceCloseWithChild();
        HostPresentIfChanged(true);
        // Until the child writes or ends (its SIGCHLD cuts the wait short),
        // input comes, or the host is due to show something.
        uint64_t now = host.backend->now();
        uint64_t ms = std::max<uint64_t>(1, std::min<uint64_t>(host.scriptActive ? kScriptSleepMs : kStillSleepMs,
                                                               HostDueInMs(now)));
        host.backend->waitFor(TerminalFd(), uint32_t(ms));
    }
}

static void WaitOnTerminal(uint32_t ms) {
    pollfd p = {TerminalFd(), POLLIN, 0};
    poll(&p, 1, int(ms));
}

// --- is the child waiting for input? ---------------------------------------

// Reads /proc/PID/stat: state and session.
static bool ProcStat(const char* pid, char& state, long& session) {
    char path[320];
    std::snprintf(path, sizeof path, "/proc/%s/stat", pid);
    FILE* f = std::fopen(path, "r");
    if (!f) return false;
    char buf[512];
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = '\0';
    const char* close = std::strrchr(buf, ')');
    if (!close) return false;
    long ppid, pgrp;
    return std::sscanf(close + 1, " %c %ld %ld %ld", &state, &ppid, &pgrp, &session) == 4;
}

constexpr long kLongWaitMs = 1000;  // a shorter timed wait is a program still at work

// The timeout, in ms, that a wait's time structure at addr in the process
// holds (seconds, then micro- or nanoseconds); -1 for none (for ever).
static long TimeoutAt(const char* pid, unsigned long addr, bool nanoseconds) {
    if (addr == 0) return -1;
    char path[320];
    std::snprintf(path, sizeof path, "/proc/%s/mem", pid);
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    long t[2] = {0, 0};
    ssize_t n = pread(fd, t, sizeof t, off_t(addr));
    ::close(fd);
    if (n != ssize_t(sizeof t)) return -1;
    return t[0] * 1000 + t[1] / (nanoseconds ? 1000000 : 1000);
}

// Whether the process sits in a read of our terminal, or waits for input
// on descriptors (poll, select and their kin, whose descriptors /proc does
// not show) for a long time or for ever: a short timed wait is part of
// its work (a program about to end often waits a moment for replies).
// -1 when /proc does not tell. The system call numbers are the host
// architecture's own, from <sys/syscall.h>; a call it lacks is no case.
static int WaitsForInput(const char* pid) {
    char path[320];
    std::snprintf(path, sizeof path, "/proc/%s/syscall", pid);
    FILE* f = std::fopen(path, "r");
    if (!f) return -1;
    long number = -1;
    unsigned long a[6] = {};
    int got = std::fscanf(f, "%ld %lx %lx %lx %lx %lx %lx", &number, &a[0], &a[1], &a[2], &a[3], &a[4], &a[5]);
    std::fclose(f);
    if (got < 1) return -1;
    long timeoutMs = -1;
    switch (number) {
#ifdef SYS_read
    case SYS_read:
#endif
#ifdef SYS_readv
    case SYS_readv:
#endif
    {  // of the terminal?
        std::snprintf(path, sizeof path, "/proc/%s/fd/%lu", pid, a[0]);
        char target[256];
        ssize_t len = readlink(path, target, sizeof target - 1);
        if (len <= 0) return 0;
        target[len] = '\0';
        return TerminalName() == target ? 1 : 0;
    }
#ifdef SYS_poll
    case SYS_poll: timeoutMs = int(a[2]); break;
#endif
#ifdef SYS_epoll_wait
    case SYS_epoll_wait: timeoutMs = int(a[3]); break;
#endif
#ifdef SYS_epoll_pwait
    case SYS_epoll_pwait: timeoutMs = int(a[3]); break;
#endif
#ifdef SYS_select
    case SYS_select: timeoutMs = TimeoutAt(pid, a[4], false); break;
#endif
#ifdef SYS_pselect6
    case SYS_pselect6: timeoutMs = TimeoutAt(pid, a[4], true); break;
#endif
#ifdef SYS_ppoll
    case SYS_ppoll: timeoutMs = TimeoutAt(pid, a[2], true); break;
#endif
#ifdef SYS_epoll_pwait2
    case SYS_epoll_pwait2: timeoutMs = TimeoutAt(pid, a[3], true); break;
#endif
    default: return 0;
    }
    return timeoutMs < 0 || timeoutMs >= kLongWaitMs ? 1 : 0;
}

// Whether the child on the terminal waits for input now: every process of
// its session is asleep, one of them reads the terminal (or waits for
// input), and the keys sent so far are taken. Paces a scripted run's keys.
static bool ChildWaitsForInput() {
    const long child = TerminalSession();
    if (child == 0 || TerminalKeysPending()) return false;
    DIR* proc = opendir("/proc");
    if (!proc) return false;
    bool anyAwake = false, anyReads = false, unknown = false;
    while (dirent* e = readdir(proc)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        char state;
        long session;
        if (!ProcStat(e->d_name, state, session) || session != child) continue;
        if (state == 'R' || state == 'D') {
            anyAwake = true;
            break;
        }
        if (state != 'S') continue;  // stopped, traced, zombie
        int w = WaitsForInput(e->d_name);
        if (w < 0) unknown = true;
        if (w > 0) anyReads = true;
    }
    closedir(proc);
    return !anyAwake && (anyReads || unknown);
}

// Headless: the child runs on the real clock while the virtual one stands
// still; the script goes on only while the child waits for input (every
// process of it asleep, one reading the terminal), so each key reaches it
// when it reads, as a person's would, and every run sees the same screens.
// A child that never waits (it runs on and on) gets the next step after a
// few seconds all the same, so a script can still interrupt it or end.
static void WaitForChildHeadless() {
    constexpr uint64_t kQuietMs = 10;    // no output this long before asking whether it waits
    constexpr uint64_t kBusyMs = 3000;   // a child that never waits gets the next step after this
    uint64_t lastOutput = RealMs(), lastStep = RealMs();
    bool waits = false;
    while (!TerminalEnded()) {
        bool busyTooLong = RealMs() - lastStep > kBusyMs;
        if (TerminalPump(size_t(1) << 20) && !busyTooLong) {
            lastOutput = RealMs();
            waits = false;
            continue;
        }
        if (HostChildHoldsScript()) {  // one of our programs goes on with the script itself
            WaitOnTerminal(10);
            lastStep = RealMs();
            continue;
        }
        uint64_t quiet = RealMs() - lastOutput;
        if (!busyTooLong && quiet < kQuietMs) {
            WaitOnTerminal(uint32_t(kQuietMs - quiet));
            continue;
        }
        if (!busyTooLong && !waits && !(waits = ChildWaitsForInput())) {
            WaitOnTerminal(5);
            continue;
        }
        bool ran = HostRunScript(WaitKind::readKey);
        ServiceCloseWithChild();
        if (ran) lastStep = RealMs();
        if (KeysToChild()) {
            lastOutput = RealMs();  // give it time to take the key
            waits = false;
            continue;
        }
        if (ran) continue;
        int64_t due = 0;
        uint64_t now = host.backend->now();
        // A key with a wait before it, for a child that waits: the clock
        // goes on to it at once rather than a millisecond per look.
        if (waits && HostNextTimedKey(due) && due > int64_t(now)) {
            host.backend->wait(uint32_t(due - int64_t(now)));
            continue;
        }
        HostCheckScriptStall(true);
        host.backend->wait(HostNextTimedStep(due) && due > int64_t(now) ? uint32_t(due - int64_t(now)) : 1);
        WaitOnTerminal(1);
    }
}

static void OnChildSignal(int) {}

int HostRunChild(const std::string& program, const std::vector<std::string>& args, const std::string& folder) {
    std::vector<std::string> env;
    for (char** e = environ; *e; e++) env.emplace_back(*e);
    if (!TerminalStart(program, args, folder, env, &textScreen)) return -1;
    // The child's end cuts a wait on the terminal short.
    struct sigaction wake = {}, saved;
    wake.sa_handler = OnChildSignal;
    sigemptyset(&wake.sa_mask);
    sigaction(SIGCHLD, &wake, &saved);
    if (host.backend->virtualTime) WaitForChildHeadless();
    else WaitForChildInWindow();
    sigaction(SIGCHLD, &saved, nullptr);
    TerminalFinish();
    host.presentedTextCount = ~0ull;
    HostPresentIfChanged(false);
    return TerminalExitCode();
}
