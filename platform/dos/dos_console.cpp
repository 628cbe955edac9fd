// The text console is the terminal the program was started from: writes go
// to standard output (flushed before every wait and child), reading a line
// never waits when standard input is not a terminal, and Ctrl-C can be kept
// from ending the program. Also delay and halt.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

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
