// The terminal's side of the DOS services' waits, in force until a host
// installs its own calls: a DOS program run from a shell prompt waits on the
// real clock and reads keys from standard input.
#include "dos/dos_hooks.h"

#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "console/termkeys.h"

static void TerminalPoll() {}

static void TerminalDelay(uint32_t ms) {
    timespec left = {time_t(ms / 1000), long(ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

static int pendingScan = -1;  // of an extended key read from a terminal

// On a terminal a key is read as the terminal sends it (raw, an extended
// key as 0 and then its scan code). Redirected input that has ended reads
// as Ctrl-Z, the end-of-file mark, so a key wait never hangs on a closed
// input.
static int TerminalReadKey() {
    pendingScan = -1;  // the type-ahead is emptied first
    if (isatty(STDIN_FILENO)) {
        int key = TermReadKey(STDIN_FILENO, nullptr);
        if (key < 0) return 0x1A;
        if (key & kTermExtended) {
            pendingScan = key & 0xFF;
            return 0;
        }
        return key;
    }
    for (;;) {
        unsigned char c;
        ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n == 1) return c;
        if (n == 0 || errno != EINTR) return 0x1A;
    }
}

static int TerminalNextKey() {
    if (pendingScan < 0) return TerminalReadKey();
    int scan = pendingScan;
    pendingScan = -1;
    return scan;
}

static uint64_t TerminalClockMs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000 + uint64_t(now.tv_nsec / 1000000);
}

static void NoHandOver() {}
static bool No() { return false; }
static bool NoWindow(WindowPlace&) { return false; }

DosHooks dosHooks = {TerminalPoll, TerminalDelay, TerminalReadKey, NoHandOver, NoHandOver,
                     No, TerminalNextKey, No, NoHandOver, NoWindow, NoHandOver, TerminalClockMs};
