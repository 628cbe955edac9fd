// The child on a pseudo-terminal: started directly (posix_spawn, a session
// of its own with the terminal as its controlling one), its output fed to
// libvterm, whose damaged cells are copied onto the text screen in the PC
// character set and the 16 colours; keys go back through libvterm's
// keyboard, which knows the modes the child asked for.
#include "platform/console/terminal.h"

#include <dirent.h>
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

#include "platform/console/pcchars.h"

static struct {
    VTerm* vt = nullptr;
    VTermScreen* vs = nullptr;
    TextScreen* text = nullptr;
    int master = -1;
    int slave = -1;           // kept open: its input queue tells what the child took
    std::string slaveName;
    pid_t pid = -1;
    bool ended = false;
    VTermRect damage = {0, 0, 0, 0};
    bool damaged = false;
    bool cursorVisible = true;
    VTermPos cursor = {0, 0};
} term;

// --- colours ------------------------------------------------------------

static const uint32_t* const kRgb16 = kTextPalette;
// The terminal's colours 0-7 are black, red, green, yellow, blue, magenta,
// cyan, white; the PC's put blue first.
static const uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

static uint8_t NearestOf16(uint8_t r, uint8_t g, uint8_t b) {
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < 16; i++) {
        long dr = long(kRgb16[i] >> 16) - r, dg = long((kRgb16[i] >> 8) & 0xFF) - g, db = long(kRgb16[i] & 0xFF) - b;
        long d = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || d < bestDistance) best = i, bestDistance = d;
    }
    return uint8_t(best);
}

static uint8_t PcColor(VTermColor c, uint8_t byDefault) {
    if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return byDefault;
    if (VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx < 16)
        return uint8_t(kAnsiToPc[c.indexed.idx & 7] | (c.indexed.idx & 8));
    vterm_screen_convert_color_to_rgb(term.vs, &c);
    return NearestOf16(c.rgb.red, c.rgb.green, c.rgb.blue);
}

// --- libvterm's screen onto ours --------------------------------------------

static void CopyCells(VTermRect r) {
    VTermScreenCell cell;
    for (int row = r.start_row; row < r.end_row; row++)
        for (int col = r.start_col; col < r.end_col; col++) {
            if (!vterm_screen_get_cell(term.vs, {row, col}, &cell)) continue;
            uint32_t u = cell.chars[0];
            uint8_t ch = u == 0 || u == 0xFFFFFFFFu ? uint8_t(' ') : PcFromUnicode(u);
            uint8_t fg = PcColor(cell.fg, 7), bg = PcColor(cell.bg, 0);
            if (cell.attrs.bold && fg < 8) fg = uint8_t(fg | 8);
            if (cell.attrs.reverse) std::swap(fg, bg);
            term.text->cells[row][col] = {ch, uint8_t((bg & 7) << 4 | fg)};
        }
    term.text->changeCount++;
}

static int OnDamage(VTermRect r, void*) {
    if (!term.damaged) {
        term.damage = r;
        term.damaged = true;
    } else {
        term.damage.start_row = std::min(term.damage.start_row, r.start_row);
        term.damage.start_col = std::min(term.damage.start_col, r.start_col);
        term.damage.end_row = std::max(term.damage.end_row, r.end_row);
        term.damage.end_col = std::max(term.damage.end_col, r.end_col);
    }
    return 1;
}

static int OnMoveCursor(VTermPos pos, VTermPos, int visible, void*) {
    term.cursor = pos;
    term.cursorVisible = visible != 0;
    return 1;
}

static int OnTermProp(VTermProp prop, VTermValue* val, void*) {
    if (prop == VTERM_PROP_CURSORVISIBLE) term.cursorVisible = val->boolean != 0;
    return 1;
}

static const VTermScreenCallbacks kScreenCallbacks = {
    OnDamage, nullptr, OnMoveCursor, OnTermProp, nullptr, nullptr, nullptr, nullptr,
};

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

static void FlushToText() {
    vterm_screen_flush_damage(term.vs);
    if (term.damaged) CopyCells(term.damage);
    term.damaged = false;
    TextSetCursor(*term.text, term.cursor.col, term.cursor.row, term.cursorVisible);
}

static bool NewVterm(TextScreen* screen) {
    term.vt = vterm_new(kTextRows, kTextColumns);
    if (!term.vt) return false;
    vterm_set_utf8(term.vt, 1);
    vterm_output_set_callback(term.vt, OnOutput, nullptr);
    term.vs = vterm_obtain_screen(term.vt);
    vterm_screen_set_callbacks(term.vs, &kScreenCallbacks, nullptr);
    vterm_screen_set_damage_merge(term.vs, VTERM_DAMAGE_SCREEN);
    vterm_screen_enable_altscreen(term.vs, 1);
    vterm_screen_reset(term.vs, 1);
    vterm_state_set_bold_highbright(vterm_obtain_state(term.vt), 1);
    term.text = screen;
    term.damaged = false;
    term.cursorVisible = true;
    // Go on from where the text screen's cursor stands.
    char at[32];
    std::snprintf(at, sizeof at, "\x1b[%d;%dH", screen->cursorY + 1, screen->cursorX + 1);
    vterm_input_write(term.vt, at, std::strlen(at));
    vterm_screen_flush_damage(term.vs);
    term.damaged = false;
    return true;
}

static void FreeVterm() {
    if (term.vt) vterm_free(term.vt);
    term.vt = nullptr;
    term.vs = nullptr;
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
    if (!NewVterm(screen)) {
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
        FreeVterm();
        ClosePty();
        return false;
    }
    term.pid = pid;
    term.ended = false;
    return true;
}

int TerminalFd() { return term.master; }

bool TerminalPump(size_t maxBytes) {
    if (term.master < 0 || !term.vt) return false;
    char buf[16384];
    size_t total = 0;
    while (total < maxBytes) {
        ssize_t n = ::read(term.master, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // nothing more now (EAGAIN), or the terminal hung up (EIO)
        vterm_input_write(term.vt, buf, size_t(n));
        total += size_t(n);
    }
    if (total > 0) FlushToText();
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
    if (term.vt && term.master >= 0 && !term.ended) KeyTo(term.vt, key);
}

static void Collect(const char* s, size_t len, void* user) { static_cast<std::string*>(user)->append(s, len); }

std::string TerminalKeyBytes(int key, bool applicationCursor) {
    std::string bytes;
    VTerm* vt = vterm_new(kTextRows, kTextColumns);
    vterm_set_utf8(vt, 1);
    vterm_obtain_screen(vt);
    vterm_screen_reset(vterm_obtain_screen(vt), 1);
    if (applicationCursor) vterm_input_write(vt, "\x1b[?1h", 5);
    vterm_output_set_callback(vt, Collect, &bytes);
    KeyTo(vt, key);
    vterm_free(vt);
    return bytes;
}

bool TerminalEnded() {
    if (term.pid <= 0) return true;
    if (term.ended) return true;
    int status;
    pid_t r = waitpid(term.pid, &status, WNOHANG);
    if (r == term.pid || (r < 0 && errno == ECHILD)) term.ended = true;
    return term.ended;
}

// --- is the child waiting for input? --------------------------------------

// Reads /proc/PID/stat: state and session.
static bool ProcStat(const char* pid, char& state, long& session) {
    char path[64];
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
    char path[64];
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
// -1 when /proc does not tell.
static int WaitsForInput(const char* pid) {
    char path[64];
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
    case 0: case 19: {  // read, readv: of the terminal?
        std::snprintf(path, sizeof path, "/proc/%s/fd/%lu", pid, a[0]);
        char target[256];
        ssize_t len = readlink(path, target, sizeof target - 1);
        if (len <= 0) return 0;
        target[len] = '\0';
        return term.slaveName == target ? 1 : 0;
    }
    case 7: timeoutMs = int(a[2]); break;                                  // poll
    case 232: case 281: timeoutMs = int(a[3]); break;                      // epoll_wait, epoll_pwait
    case 23: timeoutMs = TimeoutAt(pid, a[4], false); break;               // select
    case 270: timeoutMs = TimeoutAt(pid, a[4], true); break;               // pselect6
    case 271: timeoutMs = TimeoutAt(pid, a[2], true); break;               // ppoll
    case 441: timeoutMs = TimeoutAt(pid, a[3], true); break;               // epoll_pwait2
    default: return 0;
    }
    return timeoutMs < 0 || timeoutMs >= kLongWaitMs ? 1 : 0;
}

bool TerminalWaitsForInput() {
    if (term.pid <= 0 || term.ended) return false;
    int pending = 0;
    if (term.slave >= 0 && ioctl(term.slave, FIONREAD, &pending) == 0 && pending > 0) return false;
    DIR* proc = opendir("/proc");
    if (!proc) return false;
    bool anyAwake = false, anyReads = false, unknown = false;
    while (dirent* e = readdir(proc)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        char state;
        long session;
        if (!ProcStat(e->d_name, state, session) || session != term.pid) continue;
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
    if (term.text && term.vt) FlushToText();
    FreeVterm();
    ClosePty();
    term.pid = -1;
    term.ended = false;
    term.text = nullptr;
}
