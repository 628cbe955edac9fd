// The text console is the terminal the program was started from: writes go
// to standard output (flushed before every wait and child), reading a line
// never waits when standard input is not a terminal, and Ctrl-C can be kept
// from ending the program. Also delay and halt.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/dos.h"
#include "platform/host.h"
#include "platform/hostbackend.h"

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

bool readln(ShortString<255>& line) {
    line = ShortString<255>();
    std::fflush(stdout);
    if (HostScriptActive()) {  // the script's keys, echoed as typed
        for (;;) {
            int key = HostReadKey();
            if (key == 13) break;
            if (key == 8) {
                if (!line.empty()) {
                    line = ShortString<255>(line.view().substr(0, size_t(line.size() - 1)));
                    write("\b \b");
                }
            } else if (key >= 32 && key != 127 && line.size() < 255) {
                char c = char(key);
                line.append(c);
                write(std::string_view(&c, 1));
            }
            std::fflush(stdout);
        }
        writeln("");
        return true;
    }
    if (!isatty(STDIN_FILENO)) return false;  // nobody can type
    std::string text;
    for (;;) {
        char c;
        ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n == 1 && c == '\n') break;
        if (n == 0 || (n < 0 && errno != EINTR)) {
            line = ShortString<255>(text);
            return !text.empty();
        }
        if (n == 1 && c != '\r' && text.size() < 255) text += c;
    }
    line = ShortString<255>(text);
    return true;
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

static volatile std::sig_atomic_t breakCount = 0;
static bool breakCaught = false;

static void OnBreak(int) { breakCount = breakCount + 1; }

bool breakpending() {
    if (!breakCaught) {
        struct sigaction sa = {};
        sa.sa_handler = OnBreak;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, nullptr);
        breakCaught = true;
    }
    if (hostTerminateSignal) halt(0);  // a close request ends the program
    if (breakCount == 0) return false;
    breakCount = breakCount - 1;
    return true;
}

void delay(uint32_t ms) {
    std::fflush(stdout);
    HostDelay(ms);
}

void halt(int exitCode) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(exitCode);
}

}  // namespace dos
