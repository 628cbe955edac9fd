// The text console: the machine's text screen (in the window, or in memory
// when headless), each write also copied to standard output as a log; or,
// with --console terminal, the terminal the program was started from, where
// reading a line never waits when standard input is not a terminal. Ctrl-C
// can be kept from ending the program. Also delay and halt.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "console/textscreen.h"
#include "dos/dos.h"
#include "dos/dos_hooks.h"

namespace dos {

void write(std::string_view text) {
    if (dosHooks.textScreen()) TextWrite(textScreen, text);
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void writeln(std::string_view text) {
    write(text);
    write("\n");
}

constexpr int kLineCapacity = 127;  // characters a line read holds, as in DOS

// A line typed on the text screen (or by the script): echoed, Backspace
// takes back the last character, Enter ends it. Extended keys do nothing.
// The text goes to typed when asked for.
static void ReadLineOfKeys(bool onTextScreen, std::string* typed = nullptr) {
    int length = 0;
    for (;;) {
        std::fflush(stdout);
        int key = dosHooks.nextKey();
        if (key == 0) {
            dosHooks.nextKey();  // the scan code
        } else if (key == 13) {
            write("\n");
            return;
        } else if (key == 8) {
            if (length > 0) {
                length--;
                if (typed) typed->pop_back();
                if (onTextScreen) TextWrite(textScreen, "\b \b");
            }
        } else if (key >= 32 && length < kLineCapacity) {
            length++;
            char c = char(key);
            if (typed) typed->push_back(c);
            if (onTextScreen) TextWrite(textScreen, std::string_view(&c, 1));
        }
    }
}

void readln() {
    std::fflush(stdout);
    if (dosHooks.textScreen()) return ReadLineOfKeys(true);
    if (!isatty(STDIN_FILENO)) return;  // nobody can type an Enter
    // On a terminal in a scripted headless run (a child on the text
    // screen of a parent) the script types the line.
    if (dosHooks.scriptTypes()) return ReadLineOfKeys(false);
    for (;;) {
        char c;
        ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n == 1 && c == '\n') return;
        if (n == 0 || (n < 0 && errno != EINTR)) return;  // end of input
    }
}

// Ctrl-C and close requests seen since a program took them (breakpending).
static volatile std::sig_atomic_t breakCount = 0, closeAsked = 0;

// A line with its text: on the text screen as readln reads one; else from
// standard input: from a terminal, which shows what is typed; from a file
// or a pipe (the answers a script or a parent gives), shown here as if
// typed. False at the end of the input with nothing read.
bool readln(ShortString<255>& line) {
    line = ShortString<255>();
    std::fflush(stdout);
    bool terminal = isatty(STDIN_FILENO);
    if (dosHooks.textScreen() || (terminal && dosHooks.scriptTypes())) {
        std::string typed;
        ReadLineOfKeys(dosHooks.textScreen(), &typed);
        line = ShortString<255>(typed);
        return true;
    }
    bool shown = !terminal;
    std::string text;
    bool any = false;
    for (;;) {
        char c;
        ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) {
            if (breakCount == 0 && !closeAsked) continue;
            line = ShortString<255>();  // Ctrl-C gives up the line typed so far
            return true;
        }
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
    if (dosHooks.textScreen()) {
        TextClear(textScreen);
        return;
    }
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

void gettime(uint16_t& hour, uint16_t& minute, uint16_t& second, uint16_t& sec100) {
    // The local time of day at the first call, moved on by the clock since.
    static uint64_t startClock = dosHooks.clockMs();
    static uint64_t startOfDayMs = [] {
        timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        struct tm local;
        time_t t = now.tv_sec;
        localtime_r(&t, &local);
        return uint64_t((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 +
               uint64_t(now.tv_nsec / 1000000);
    }();
    const uint64_t ms = (startOfDayMs + dosHooks.clockMs() - startClock) % (24ull * 3600 * 1000);
    hour = uint16_t(ms / 3600000);
    minute = uint16_t(ms / 60000 % 60);
    second = uint16_t(ms / 1000 % 60);
    sec100 = uint16_t(ms / 10 % 100);
}

void halt(int exitCode) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(exitCode);
}

}  // namespace dos
