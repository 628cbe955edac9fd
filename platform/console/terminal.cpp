// The child on a pseudo-terminal: started directly (posix_spawn, a session
// of its own with the terminal as its controlling one), its output read in
// large pieces and handed to the feed (terminal_feed.cpp), which draws it
// through libvterm onto the cells (terminal_cells.cpp); keys go back
// through libvterm's keyboard, which knows the modes the child asked for.
// Start at TerminalStart.
#include "console/terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/pcchars.h"
#include "terminal_layers.h"

static struct {
    int master = -1;
    int slave = -1;           // kept open: its input queue tells what the child took
    std::string slaveName;
    pid_t pid = -1;
    bool ended = false;
    int exitCode = 0;         // of the child that ended
    char buf[65536];          // one piece of the child's output
} term;

// What libvterm answers (cursor reports, keys) goes to the child; what the
// terminal cannot take at once is dropped rather than stalling the window.
static void OnOutput(const char* s, size_t len, void*) {
    while (len > 0 && term.master >= 0) {
        ssize_t n = ::write(term.master, s, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        s += n, len -= size_t(n);
    }
}


// --- the child ------------------------------------------------------------

static bool OpenPty() {
    term.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (term.master < 0) return false;
    char name[128];
    if (grantpt(term.master) != 0 || unlockpt(term.master) != 0 ||
        ptsname_r(term.master, name, sizeof name) != 0) {
        ::close(term.master);
        term.master = -1;
        return false;
    }
    term.slaveName = name;
    term.slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    winsize ws = {};
    ws.ws_row = kTextRows;
    ws.ws_col = kTextColumns;
    ws.ws_xpixel = kTextWidth;
    ws.ws_ypixel = kTextHeight;
    ioctl(term.master, TIOCSWINSZ, &ws);
    fcntl(term.master, F_SETFL, fcntl(term.master, F_GETFL) | O_NONBLOCK);
    return term.slave >= 0;
}

static void ClosePty() {
    if (term.master >= 0) ::close(term.master);
    if (term.slave >= 0) ::close(term.slave);
    term.master = term.slave = -1;
}

bool TerminalStart(const std::string& program, const std::vector<std::string>& args,
                   const std::string& folder, const std::vector<std::string>& env, TextScreen* screen) {
    if (term.pid > 0 || !OpenPty()) return false;
    if (!TermCellsOpen(screen, OnOutput)) {
        ClosePty();
        return false;
    }
    std::vector<std::string> envWords;
    for (const std::string& e : env)
        if (e.rfind("TERM=", 0) != 0 && e.rfind("COLUMNS=", 0) != 0 && e.rfind("LINES=", 0) != 0)
            envWords.push_back(e);
    envWords.push_back("TERM=xterm");
    envWords.push_back("COLUMNS=" + std::to_string(kTextColumns));
    envWords.push_back("LINES=" + std::to_string(kTextRows));
    std::vector<char*> envp, argv;
    for (std::string& e : envWords) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string programCopy = program;
    std::vector<std::string> argWords = args;
    argv.push_back(programCopy.data());
    for (std::string& a : argWords) argv.push_back(a.data());
    argv.push_back(nullptr);

    // A session of its own, whose controlling terminal the slave becomes
    // as it is opened: Ctrl-C there interrupts the child, never us.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, term.slaveName.c_str(), O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, 0, 1);
    posix_spawn_file_actions_adddup2(&actions, 0, 2);
    posix_spawnattr_t attrs;
    posix_spawnattr_init(&attrs);
    sigset_t defaults, mask;
    sigemptyset(&defaults);
    for (int s : {SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGCHLD, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU}) sigaddset(&defaults, s);
    sigemptyset(&mask);
    posix_spawnattr_setsigdefault(&attrs, &defaults);
    posix_spawnattr_setsigmask(&attrs, &mask);
    posix_spawnattr_setflags(&attrs, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);
    pid_t pid;
    int rc = posix_spawn(&pid, programCopy.c_str(), &actions, &attrs, argv.data(), envp.data());
    posix_spawnattr_destroy(&attrs);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        TermCellsClose();
        ClosePty();
        return false;
    }
    TermFeedReset();
    term.pid = pid;
    term.ended = false;
    term.exitCode = 0;
    return true;
}

int TerminalFd() { return term.master; }
long TerminalSession() { return term.pid > 0 && !term.ended ? long(term.pid) : 0; }
const std::string& TerminalName() { return term.slaveName; }

bool TerminalKeysPending() {
    int pending = 0;
    return term.slave >= 0 && ioctl(term.slave, FIONREAD, &pending) == 0 && pending > 0;
}

bool TerminalPump(size_t maxBytes) {
    if (term.master < 0 || !TermVt()) return false;
    // A terminal hands out a few kilobytes a read: gathered into one piece
    // first, so that jump scrolling sees many lines at once.
    char* buf = term.buf;
    constexpr size_t kBufBytes = sizeof term.buf;
    size_t total = 0;
    while (total < maxBytes) {
        size_t n = 0;
        while (n < kBufBytes) {
            ssize_t got = ::read(term.master, buf + n, kBufBytes - n);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;  // nothing more now (EAGAIN), or the terminal hung up (EIO)
            n += size_t(got);
        }
        if (n == 0) break;
        TermFeed(buf, n, true);
        total += n;
        if (n < kBufBytes) break;  // the child has nothing more for now
    }
    if (total > 0) TermCellsFlush();
    return total > 0;
}

struct KeyOfTerminal {
    int scan;      // the PC scan code of an extended key
    VTermKey key;
};
static const KeyOfTerminal kExtendedKeys[] = {
    {72, VTERM_KEY_UP}, {80, VTERM_KEY_DOWN}, {75, VTERM_KEY_LEFT}, {77, VTERM_KEY_RIGHT},
    {71, VTERM_KEY_HOME}, {79, VTERM_KEY_END}, {73, VTERM_KEY_PAGEUP}, {81, VTERM_KEY_PAGEDOWN},
    {82, VTERM_KEY_INS}, {83, VTERM_KEY_DEL},
    {59, VTermKey(VTERM_KEY_FUNCTION(1))}, {60, VTermKey(VTERM_KEY_FUNCTION(2))},
    {61, VTermKey(VTERM_KEY_FUNCTION(3))}, {62, VTermKey(VTERM_KEY_FUNCTION(4))},
    {63, VTermKey(VTERM_KEY_FUNCTION(5))}, {64, VTermKey(VTERM_KEY_FUNCTION(6))},
    {65, VTermKey(VTERM_KEY_FUNCTION(7))}, {66, VTermKey(VTERM_KEY_FUNCTION(8))},
    {67, VTermKey(VTERM_KEY_FUNCTION(9))}, {68, VTermKey(VTERM_KEY_FUNCTION(10))},
    {133, VTermKey(VTERM_KEY_FUNCTION(11))}, {134, VTermKey(VTERM_KEY_FUNCTION(12))},
};

// One key through libvterm's keyboard (which follows the cursor-key mode
// the child set): Enter, Tab, Esc and Backspace as their keys, other
// control codes as themselves, PC characters as UTF-8.
static void KeyTo(VTerm* vt, int key) {
    if (key & kTermExtended) {
        for (const KeyOfTerminal& k : kExtendedKeys)
            if (k.scan == (key & 0xFF)) vterm_keyboard_key(vt, k.key, VTERM_MOD_NONE);
        return;
    }
    key &= 0xFF;
    switch (key) {
    case 13: vterm_keyboard_key(vt, VTERM_KEY_ENTER, VTERM_MOD_NONE); return;
    case 9: vterm_keyboard_key(vt, VTERM_KEY_TAB, VTERM_MOD_NONE); return;
    case 27: vterm_keyboard_key(vt, VTERM_KEY_ESCAPE, VTERM_MOD_NONE); return;
    case 8: vterm_keyboard_key(vt, VTERM_KEY_BACKSPACE, VTERM_MOD_NONE); return;
    default: break;
    }
    if (key == 0) return;
    vterm_keyboard_unichar(vt, key < 32 || key == 127 ? uint32_t(key) : pcUnicode[key], VTERM_MOD_NONE);
}

void TerminalKey(int key) {
    if (TermVt() && term.master >= 0 && !term.ended) KeyTo(TermVt(), key);
}

static void Collect(const char* s, size_t len, void* user) { static_cast<std::string*>(user)->append(s, len); }

std::string TerminalKeyBytes(int key, bool applicationCursor) {
    std::string bytes;
    VTerm* vt = vterm_new(kTextRows, kTextColumns);
    vterm_set_utf8(vt, 1);
    vterm_state_reset(vterm_obtain_state(vt), 1);
    if (applicationCursor) vterm_input_write(vt, "\x1b[?1h", 5);
    vterm_output_set_callback(vt, Collect, &bytes);
    KeyTo(vt, key);
    vterm_free(vt);
    return bytes;
}

bool TerminalEnded() {
    if (term.pid <= 0) return true;
    if (term.ended) return true;
    int status = 0;
    pid_t r = waitpid(term.pid, &status, WNOHANG);
    if (r == term.pid) term.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
    if (r == term.pid || (r < 0 && errno == ECHILD)) term.ended = true;
    return term.ended;
}

int TerminalExitCode() { return term.exitCode; }

void TerminalHangUp() {
    if (term.pid <= 0 || TerminalEnded()) return;
    kill(-term.pid, SIGHUP);
    kill(term.pid, SIGHUP);
    for (int i = 0; i < 100 && !TerminalEnded(); i++) usleep(10000);
    if (!TerminalEnded()) {
        kill(-term.pid, SIGKILL);
        kill(term.pid, SIGKILL);
        int status;
        while (waitpid(term.pid, &status, 0) < 0 && errno == EINTR) {
        }
        term.ended = true;
    }
}

void TerminalFinish() {
    if (term.pid > 0 && !TerminalEnded()) TerminalHangUp();
    // What the child wrote just before it ended is still in the terminal.
    TerminalPump(size_t(1) << 20);
    TextScreen* text = TermText();
    if (text && TermVt()) TermCellsFlush();
    // The terminal's modes end with it: a cursor the child hid shows again.
    if (text) TextSetCursor(*text, text->cursorX, text->cursorY, true);
    TermCellsClose();
    ClosePty();
    term.pid = -1;
    term.ended = false;
}
