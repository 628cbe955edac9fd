// The text console is the terminal the program was started from: writes go
// to standard output (flushed before every wait and child), reading a line
// never waits when standard input is not a terminal, and Ctrl-C can be kept
// from ending the program. Also delay and halt.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dos/dos.h"
#include "dos/dos_hooks.h"

namespace dos {

void write(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void writeln(std::string_view text) {
    write(text);
    std::fputc('\n', stdout);
}

void readln() {
    std::fflush(stdout);
    if (!isatty(STDIN_FILENO)) return;  // nobody can type an Enter
    for (;;) {
        char c;
        ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n == 1 && c == '\n') return;
        if (n == 0 || (n < 0 && errno != EINTR)) return;  // end of input
    }
}

// A line from standard input: from a terminal, which shows what is typed;
// from a file or a pipe (the answers a script or a parent gives), shown
// here as if typed. False at the end of the input with nothing read.
bool readln(ShortString<255>& line) {
    line = ShortString<255>();
    std::fflush(stdout);
    bool shown = !isatty(STDIN_FILENO);
    std::string text;
    bool any = false;
    for (;;) {
        char c;
        ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        any = true;
        if (c == '\n') break;
        if (c != '\r' && text.size() < 255) text += c;
    }
    line = ShortString<255>(text);
    if (shown && any) writeln(text);
    return any;
}

void clrscr() {
    if (!isatty(STDOUT_FILENO)) return;
    std::fputs("\x1b[H\x1b[2J", stdout);
    std::fflush(stdout);
}

static bool breakIgnored = false;
static struct sigaction savedBreak;

void setcheckbreak(bool on) {
    if (!on && !breakIgnored) {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGINT, &ignore, &savedBreak);
        breakIgnored = true;
    } else if (on && breakIgnored) {
        sigaction(SIGINT, &savedBreak, nullptr);
        breakIgnored = false;
    }
}

static volatile std::sig_atomic_t breakCount = 0, closeAsked = 0;
static bool breakCaught = false;

static void OnBreak(int) { breakCount = breakCount + 1; }
static void OnClose(int) { closeAsked = 1; }

// A close (SIGTERM, or SIGHUP when the terminal goes) is taken here too,
// unless the program has a handler of its own for it.
static void CatchClose(int signal) {
    struct sigaction now = {};
    if (sigaction(signal, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) return;
    struct sigaction sa = {};
    sa.sa_handler = OnClose;
    sigemptyset(&sa.sa_mask);
    sigaction(signal, &sa, nullptr);
}

bool breakpending() {
    if (!breakCaught) {
        struct sigaction sa = {};
        sa.sa_handler = OnBreak;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, nullptr);
        CatchClose(SIGTERM);
        CatchClose(SIGHUP);
        breakCaught = true;
    }
    if (closeAsked) halt(0);  // a close request ends the program
    if (breakCount == 0) return false;
    breakCount = breakCount - 1;
    return true;
}

void delay(uint32_t ms) {
    std::fflush(stdout);
    dosHooks.delay(ms);
}

void halt(int exitCode) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(exitCode);
}

}  // namespace dos
