// The terminal's side of the DOS services' waits, in force until a host
// installs its own calls: a DOS program run from a shell prompt waits on the
// real clock and reads keys from standard input.
#include "dos/dos_hooks.h"

#include <unistd.h>

#include <cerrno>
#include <ctime>

static void TerminalPoll() {}

static void TerminalDelay(uint32_t ms) {
    timespec left = {time_t(ms / 1000), long(ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

// Redirected input that has ended reads as Ctrl-Z, the end-of-file mark, so
// a key wait never hangs on a closed input.
static int TerminalReadKey() {
    for (;;) {
        unsigned char c;
        ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n == 1) return c;
        if (n == 0 || errno != EINTR) return 0x1A;
    }
}

static void NoHandOver() {}

DosHooks dosHooks = {TerminalPoll, TerminalDelay, TerminalReadKey, NoHandOver, NoHandOver};
