// The text console: the machine's text screen (in the window, or in memory
// when headless), each write also copied to standard output as a log; or,
// with --console terminal, the terminal the program was started from, where
// reading a line never waits when standard input is not a terminal. Ctrl-C
// can be kept from ending the program. Also delay and halt.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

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
static void ReadLineOfKeys(bool onTextScreen) {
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
                if (onTextScreen) TextWrite(textScreen, "\b \b");
            }
        } else if (key >= 32 && length < kLineCapacity) {
            length++;
            char c = char(key);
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
