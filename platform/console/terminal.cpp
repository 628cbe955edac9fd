// The child on a pseudo-terminal: started directly (posix_spawn, a session
// of its own with the terminal as its controlling one), its output fed to
// libvterm's terminal state, whose callbacks write the text screen's cells
// in the PC character set and the 16 colours; keys go back through
// libvterm's keyboard, which knows the modes the child asked for.
#include "console/terminal.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "console/pcchars.h"

struct Pen {
    bool bold = false, reverse = false;
    VTermColor fg, bg;
};

static struct {
    VTerm* vt = nullptr;
    VTermState* state = nullptr;
    TextScreen* text = nullptr;      // the cells the terminal draws on
    Pen pen;
    uint8_t penColor = 0x07;         // the pen as a cell's colour byte
    uint8_t eraseColor = 0x07;       // what erased cells get: the pen's background
    bool altScreen = false;
    bool marginsMaybeSet = false;    // see NoteMargins
    bool parserBusy = false;         // see NoteSequences
    bool singleShift = false;        // see NoteSequences
    bool charsetsMaybeSet = false;   // see NoteSequences
    int csiState = 0;                // see WriteCapped: 0 outside, 1 after ESC, 2 in a CSI
    int csiSeparators = 0;
    bool csiEscaped = false;         // the CSI began with ESC [
    int lastGlyphWidth = 1;          // of the last glyph drawn, which REP repeats
    TextCell primary[kTextRows][kTextColumns];  // the cells under the alternate screen
    int master = -1;
    int slave = -1;           // kept open: its input queue tells what the child took
    std::string slaveName;
    pid_t pid = -1;
    bool ended = false;
    int exitCode = 0;  // of the child that ended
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
    vterm_state_convert_color_to_rgb(term.state, &c);
    return NearestOf16(c.rgb.red, c.rgb.green, c.rgb.blue);
}

// --- libvterm's state onto our cells ---------------------------------------
// The terminal's cells are the text screen's own: glyphs, erases and scrolls
// land there directly (a scroll moves two bytes a cell).

static void PenChanged() {
    uint8_t fg = PcColor(term.pen.fg, 7), bg = PcColor(term.pen.bg, 0);
    if (term.pen.bold && fg < 8) fg = uint8_t(fg | 8);
    term.eraseColor = uint8_t((bg & 7) << 4 | 7);
    if (term.pen.reverse) std::swap(fg, bg);
    term.penColor = uint8_t((bg & 7) << 4 | fg);
}

static bool Inside(int row, int col) { return row >= 0 && row < kTextRows && col >= 0 && col < kTextColumns; }

static int OnPutGlyph(VTermGlyphInfo* info, VTermPos pos, void*) {
    term.lastGlyphWidth = info->width;
    if (!term.text || !Inside(pos.row, pos.col)) return 1;
    uint32_t u = info->chars[0];
    term.text->cells[pos.row][pos.col] = {u == 0 ? uint8_t(' ') : PcFromUnicode(u), term.penColor};
    for (int i = 1; i < info->width && Inside(pos.row, pos.col + i); i++)
        term.text->cells[pos.row][pos.col + i] = {' ', term.penColor};
    return 1;
}

static void Clip(VTermRect& r) {
    r.start_row = std::max(r.start_row, 0), r.start_col = std::max(r.start_col, 0);
    r.end_row = std::min(r.end_row, kTextRows), r.end_col = std::min(r.end_col, kTextColumns);
}

static int OnErase(VTermRect r, int, void*) {
    if (!term.text) return 1;
    Clip(r);
    if (r.end_col <= r.start_col) return 1;
    // A row of erased cells, copied where the erase goes: a line scrolled
    // in is one copy, not a store per cell.
    static TextCell blank[kTextColumns];
    if (blank[0].ch != ' ' || blank[0].color != term.eraseColor)
        for (TextCell& c : blank) c = {' ', term.eraseColor};
    for (int row = r.start_row; row < r.end_row; row++)
        std::memcpy(&term.text->cells[row][r.start_col], blank, sizeof(TextCell) * size_t(r.end_col - r.start_col));
    return 1;
}

static int OnMoveRect(VTermRect dest, VTermRect src, void*) {
    if (!term.text) return 1;
    int rows = dest.end_row - dest.start_row, cols = dest.end_col - dest.start_col;
    if (rows <= 0 || cols <= 0 || dest.start_row < 0 || src.start_row < 0 || dest.start_col < 0 || src.start_col < 0 ||
        dest.end_row > kTextRows || src.start_row + rows > kTextRows || dest.end_col > kTextColumns ||
        src.start_col + cols > kTextColumns)
        return 1;
    if (cols == kTextColumns) {  // whole rows lie one after another: one move
        std::memmove(&term.text->cells[dest.start_row][0], &term.text->cells[src.start_row][0],
                     sizeof(TextCell) * kTextColumns * size_t(rows));
        return 1;
    }
    // Rows in the order that reads each before it is overwritten.
    bool up = dest.start_row <= src.start_row;
    for (int i = 0; i < rows; i++) {
        int k = up ? i : rows - 1 - i;
        std::memmove(&term.text->cells[dest.start_row + k][dest.start_col],
                     &term.text->cells[src.start_row + k][src.start_col], sizeof(TextCell) * size_t(cols));
    }
    return 1;
}

// Content moves up (downward > 0) or left (rightward > 0) inside the
// rectangle; what it uncovers is erased.
static int OnScrollRect(VTermRect r, int downward, int rightward, void*) {
    if (!term.text) return 1;
    Clip(r);
    int height = r.end_row - r.start_row, width = r.end_col - r.start_col;
    if (height <= 0 || width <= 0) return 1;
    // Whole rows leaving the top of the screen go to the scroll-back.
    if (downward > 0 && r.start_row == 0 && r.start_col == 0 && r.end_col == kTextColumns && !term.altScreen)
        for (int k = 0; k < std::min(downward, height); k++) TextKeepRow(*term.text, term.text->cells[k]);
    if (std::abs(downward) >= height || std::abs(rightward) >= width) return OnErase(r, 0, nullptr);
    VTermRect dest = r, src = r;
    if (downward > 0) dest.end_row -= downward, src.start_row += downward;
    else dest.start_row -= downward, src.end_row += downward;
    if (rightward > 0) dest.end_col -= rightward, src.start_col += rightward;
    else dest.start_col -= rightward, src.end_col += rightward;
    OnMoveRect(dest, src, nullptr);
    // The uncovered rows, then the uncovered columns of the moved rows.
    if (downward > 0) OnErase({r.end_row - downward, r.end_row, r.start_col, r.end_col}, 0, nullptr);
    if (downward < 0) OnErase({r.start_row, r.start_row - downward, r.start_col, r.end_col}, 0, nullptr);
    if (rightward > 0) OnErase({dest.start_row, dest.end_row, r.end_col - rightward, r.end_col}, 0, nullptr);
    if (rightward < 0) OnErase({dest.start_row, dest.end_row, r.start_col, r.start_col - rightward}, 0, nullptr);
    return 1;
}

static int OnMoveCursor(VTermPos pos, VTermPos, int visible, void*) {
    term.cursor = pos;
    term.cursorVisible = visible != 0;
    return 1;
}

static int OnInitPen(void*) {
    term.pen.bold = term.pen.reverse = false;
    vterm_state_get_default_colors(term.state, &term.pen.fg, &term.pen.bg);
    PenChanged();
    return 1;
}

static int OnPenAttr(VTermAttr attr, VTermValue* val, void*) {
    switch (attr) {
    case VTERM_ATTR_BOLD: term.pen.bold = val->boolean != 0; break;
    case VTERM_ATTR_REVERSE: term.pen.reverse = val->boolean != 0; break;
    case VTERM_ATTR_FOREGROUND: term.pen.fg = val->color; break;
    case VTERM_ATTR_BACKGROUND: term.pen.bg = val->color; break;
    default: return 1;
    }
    PenChanged();
    return 1;
}

// The alternate screen of full-screen programs: the cells before it come
// back when it ends.
static int OnTermProp(VTermProp prop, VTermValue* val, void*) {
    if (prop == VTERM_PROP_CURSORVISIBLE) term.cursorVisible = val->boolean != 0;
    if (prop == VTERM_PROP_ALTSCREEN && term.text && term.altScreen != (val->boolean != 0)) {
        term.altScreen = val->boolean != 0;
        if (term.altScreen) std::memcpy(term.primary, term.text->cells, sizeof term.primary);
        else std::memcpy(term.text->cells, term.primary, sizeof term.primary);
        if (term.text->scrollBack) {
            TextViewLive(*term.text);
            term.text->scrollBack->off = term.altScreen;
        }
    }
    return 1;
}

static const VTermStateCallbacks kStateCallbacks = {
    OnPutGlyph, OnMoveCursor, OnScrollRect, OnMoveRect, OnErase, OnInitPen, OnPenAttr, OnTermProp,
    nullptr, nullptr, nullptr,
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
    term.text->changeCount++;
    TextSetCursor(*term.text, term.cursor.col, term.cursor.row, term.cursorVisible);
}

static bool NewVterm(TextScreen* screen) {
    term.vt = vterm_new(kTextRows, kTextColumns);
    if (!term.vt) return false;
    vterm_set_utf8(term.vt, 1);
    vterm_output_set_callback(term.vt, OnOutput, nullptr);
    term.state = vterm_obtain_state(term.vt);
    term.text = nullptr;  // the reset's erase must not blank the screen
    vterm_state_set_callbacks(term.state, &kStateCallbacks, nullptr);
    vterm_state_reset(term.state, 1);
    // REP (CSI b) repeats the last character drawn; before any has been
    // drawn the terminal library loops for ever on it. One blank drawn
    // here, while nothing reaches the screen, means there always is one.
    vterm_input_write(term.vt, " ", 1);
    term.text = screen;
    term.altScreen = false;
    term.marginsMaybeSet = false;
    term.parserBusy = term.singleShift = term.charsetsMaybeSet = false;
    term.csiState = 0;
    term.csiSeparators = 0;
    term.csiEscaped = false;
    term.cursorVisible = true;
    OnInitPen(nullptr);
    // Go on from where the text screen's cursor stands.
    char at[32];
    std::snprintf(at, sizeof at, "\x1b[%d;%dH", screen->cursorY + 1, screen->cursorX + 1);
    vterm_input_write(term.vt, at, std::strlen(at));
    return true;
}

static void FreeVterm() {
    // A program that ends on its alternate screen leaves the screen it had.
    if (term.altScreen && term.text) std::memcpy(term.text->cells, term.primary, sizeof term.primary);
    if (term.text && term.text->scrollBack) term.text->scrollBack->off = false;
    term.altScreen = false;
    if (term.vt) vterm_free(term.vt);
    term.vt = nullptr;
    term.state = nullptr;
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
    term.exitCode = 0;
    return true;
}

int TerminalFd() { return term.master; }

// Whether the child may have set scroll margins: then every line counts.
// Set by any margin sequence that is not the full screen, and by an escape
// sequence cut off at the end of a read (it may have been one).
static void NoteMargins(const char* b, size_t n) {
    for (size_t i = 0; i < n; i++) {
        if (b[i] != 0x1B) continue;
        if (i + 1 >= n) {
            term.marginsMaybeSet = true;
            return;
        }
        if (b[i + 1] == 'c') term.marginsMaybeSet = false;  // a full reset
        if (b[i + 1] != '[') continue;
        size_t j = i + 2;
        while (j < n && (b[j] < 0x40 || b[j] > 0x7E)) j++;
        if (j >= n) {
            term.marginsMaybeSet = true;
            return;
        }
        std::string_view params(b + i + 2, j - i - 2);
        if (b[j] == 'r' && (params.empty() || params == "1;25")) term.marginsMaybeSet = false;
        else if ((b[j] == 'r' || b[j] == 's') && !params.empty() && params[0] != '?') term.marginsMaybeSet = true;
        i = j;
    }
}

// Whether the last escape, CAN or SUB of a read (at s) leaves the terminal
// library between sequences at the read's end.
static bool SequenceEnds(const char* s, size_t len) {
    if (s[0] != 0x1B) return true;  // CAN, SUB: back between sequences from anywhere
    size_t i = 1;
    // C0 codes (acted on at once), intermediates and bytes above 7Eh leave
    // an escape going.
    while (i < len && (static_cast<unsigned char>(s[i]) < 0x30 || static_cast<unsigned char>(s[i]) >= 0x7F)) i++;
    if (i >= len) return false;
    switch (s[i]) {
    case '[':
        for (i++; i < len; i++)
            if (s[i] >= 0x40 && s[i] <= 0x7E) return true;  // the final byte
        return false;
    case ']': case 'P': return std::memchr(s + i, 0x07, len - i) != nullptr;  // a string ends at BEL
    case 'N': case 'O': return false;  // a single shift waits for a character
    default: return true;
    }
}

// Whether the terminal library may be anywhere but between sequences
// after a read: inside an escape or control sequence or a string (whose C0
// codes still act while its text is swallowed); the last escape, CAN or
// SUB of a read tells, and a read without any leaves it as it was. Whether
// a single shift may wait for the next character. Whether a character set
// may have been designated, when not every byte is read as UTF-8 (until a
// full reset). Each errs towards "may": that only costs jump scrolling.
static void NoteSequences(const char* b, size_t n) {
    size_t last = n;
    bool printable = false;
    for (size_t i = 0; i < n; i++) {
        unsigned char c = static_cast<unsigned char>(b[i]);
        if (c == 0x1B || c == 0x18 || c == 0x1A) last = i;
        if (c >= 0x20 && c < 0x7F) printable = true;
        if (c != 0x1B || i + 1 >= n) continue;
        if (b[i + 1] != '\0' && std::strchr("()*+-./%", b[i + 1])) term.charsetsMaybeSet = true;
        if (b[i + 1] == 'c') term.charsetsMaybeSet = false;  // a full reset
        if (b[i + 1] == 'N' || b[i + 1] == 'O') term.singleShift = true;
    }
    if (last == n) {
        // Text between sequences takes up a pending single shift.
        if (!term.parserBusy && printable) term.singleShift = false;
        return;
    }
    term.parserBusy = !SequenceEnds(b + last, n - last);
    if (term.parserBusy) term.charsetsMaybeSet = true;  // the rest of the escape may designate one
}

// One of the terminal library's two UTF-8 decoders, as the bytes of a read
// before some point leave it. The library decodes each stretch of text
// between control codes with one of them, chosen by its first byte: one
// for a stretch that starts with an ASCII character, another for one that
// starts above 7Fh. Each keeps its unfinished character, across control
// codes and reads, until the next stretch it decodes.
struct DecoderMirror {
    enum Kind { kUntouched, kCarriesOn, kKnown } kind = kUntouched;
    int remaining = 0;  // kKnown: the continuation bytes its character still wants
    std::string bytes;  // kKnown: that character so far; kCarriesOn: the continuation bytes met
};

static void DecodeStep(DecoderMirror& d, unsigned char c) {
    if (c < 0x80) {  // an ASCII character ends any unfinished one
        d.kind = DecoderMirror::kKnown, d.remaining = 0, d.bytes.clear();
    } else if (c < 0xC0) {  // a continuation byte
        if (d.kind == DecoderMirror::kKnown) {
            if (d.remaining == 0) return;  // a stray one, shown as a replacement
            d.bytes += char(c);
            if (--d.remaining == 0) d.bytes.clear();
        } else {
            // It carries on what came before; five of them end any character.
            d.kind = DecoderMirror::kCarriesOn;
            d.bytes += char(c);
            if (d.bytes.size() == 5) d.kind = DecoderMirror::kKnown, d.remaining = 0, d.bytes.clear();
        }
    } else if (c < 0xFE) {  // a lead byte starts a character afresh
        d.kind = DecoderMirror::kKnown;
        d.remaining = c < 0xE0 ? 1 : c < 0xF0 ? 2 : c < 0xF8 ? 3 : c < 0xFC ? 4 : 5;
        d.bytes.assign(1, char(c));
    }
    // FEh and FFh are shown as replacements and change nothing.
}

// Bytes that bring the decoder of drawing from the cut on to the state that
// drawing every byte leaves it in, each stretch ended by a CR. What they
// draw is scrolled away.
static void AppendDecoderState(std::string& out, const DecoderMirror& d, bool asciiStretches) {
    if (d.kind == DecoderMirror::kUntouched) return;  // as before the read, in both
    if (asciiStretches) out += 'a';
    else if (d.kind == DecoderMirror::kKnown && d.remaining == 0) out += "\xC2\xA0";
    out += d.bytes;  // kCarriesOn: the same bytes, on the same state from before the read
    out += '\r';
}

// Jump scrolling: when a read holds plain text (no escape or control code
// but CR, LF, tab and backspace) with many line ends, the screen at its end
// shows only its last lines. Drawing starts at a cut just after a CR with
// kTextRows line ends before it (every byte drawn would leave the cursor
// at the start of the bottom row, a row scrolled in fresh) and kTextRows
// after it (they scroll every row there was away). What the terminal
// library carries past the cut is set up as drawing every byte would leave
// it: the cursor, with no wrap pending, and both UTF-8 decoders; the first
// character after the cut is ASCII, so that it combines with nothing drawn
// before. Returns where to start in b (0: all of it), with the bytes to
// write first in sync.
static size_t JumpScroll(const char* b, size_t n, std::string& sync) {
    // Also not while WriteCapped counts a sequence's separators: it would
    // count those after the cut alone.
    if (term.marginsMaybeSet || term.parserBusy || term.singleShift || term.csiState != 0) return 0;
    size_t lines = 0, firstHigh = n, firstAscii = n;
    for (size_t i = 0; i < n; i++) {
        unsigned char c = static_cast<unsigned char>(b[i]);
        if (c < 0x20) {
            if (c == '\n') lines++;
            else if (c != '\r' && c != '\t' && c != '\b') return 0;
        } else if (c < 0x7F) {
            if (firstAscii == n) firstAscii = i;
        } else if (c == 0x7F) {
            return 0;
        } else {
            if (c == 0xC2 && i + 1 < n && (static_cast<unsigned char>(b[i + 1]) & 0xE0) == 0x80) return 0;  // C1 controls
            if (firstHigh == n) firstHigh = i;
        }
    }
    // The rows the scroll-back keeps must be drawn too: that many more
    // after the cut.
    const size_t keep = size_t(kTextRows) + (term.text && term.text->scrollBack ? size_t(kScrollBackRows) : 0);
    if (lines < keep + size_t(kTextRows)) return 0;
    if (firstHigh < n && term.charsetsMaybeSet) return 0;
    // The latest CR with kTextRows line ends after it and an ASCII
    // character first after it.
    size_t cut = 0, after = 0;
    unsigned char next = 0;  // the first byte after i that is no control code
    for (size_t i = n; i-- > 0;) {
        unsigned char c = static_cast<unsigned char>(b[i]);
        if (c == '\n') {
            after++;
        } else if (c == '\r') {
            if (lines - after < size_t(kTextRows)) return 0;
            if (after >= keep && next >= 0x20 && next < 0x7F) {
                cut = i + 1;
                break;
            }
        } else if (c >= 0x20) {
            next = c;
        }
    }
    if (cut == 0) return 0;
    // The two decoders are those of the library's 0.1 series; with another
    // library only text of ASCII alone before the cut is known to leave
    // its decoding as the bytes written below do.
    if (!(VTERM_VERSION_MAJOR == 0 && VTERM_VERSION_MINOR == 1) && firstHigh < cut) return 0;
    // The decoders at the cut: stretches of ASCII alone before the first
    // byte above 7Fh leave the one of ASCII stretches with nothing unfinished.
    DecoderMirror ascii, high;
    size_t from = std::min(firstHigh, cut);
    while (from > 0 && static_cast<unsigned char>(b[from - 1]) >= 0x20) from--;  // the start of its stretch
    if (firstAscii < from) ascii.kind = DecoderMirror::kKnown;
    DecoderMirror* stretch = nullptr;
    for (size_t i = from; i < cut; i++) {
        unsigned char c = static_cast<unsigned char>(b[i]);
        if (c < 0x20) {
            stretch = nullptr;
            continue;
        }
        if (!stretch) stretch = c < 0x80 ? &ascii : &high;
        DecodeStep(*stretch, c);
    }
    sync.clear();
    AppendDecoderState(sync, ascii, true);
    AppendDecoderState(sync, high, false);
    char bottom[16];
    std::snprintf(bottom, sizeof bottom, "\r\x1b[%d;1H\n", kTextRows);
    sync += bottom;
    return cut;
}

// The child's bytes to the terminal library, made safe for it: a child's
// output must not crash or hang the program.
// - The library keeps 16 arguments of a control sequence and goes wrong on
//   a mode change with 17. The separators after the 15th of a sequence,
//   and the digits after them, are dropped (the library would ignore those
//   arguments), also across reads.
// - REP (CSI b) repeats the last glyph by its width, and the library loops
//   for ever on one of no width (a lone combining mark) or less (a C1
//   code drawn as text). The bytes before it are written first, so that
//   the last glyph is known; then such a repeat is cancelled (CAN), which
//   draws what it would have: nothing.
static void WriteCapped(const char* b, size_t n) {
    constexpr int kMostSeparators = 15;
    static std::string out;
    out.clear();
    for (size_t i = 0; i < n; i++) {
        unsigned char c = static_cast<unsigned char>(b[i]);
        if (term.csiState == 2) {
            if (c == ';' || c == ':') {
                if (++term.csiSeparators > kMostSeparators) continue;
            } else if (c >= '0' && c <= '9') {
                if (term.csiSeparators > kMostSeparators) continue;
            } else if (c >= 0x40 && c <= 0x7E) {
                term.csiState = 0;  // the final byte
                if (c == 'b' && term.csiEscaped) {
                    vterm_input_write(term.vt, out.data(), out.size());
                    out.clear();
                    if (term.lastGlyphWidth <= 0) c = 0x18;
                }
            } else if (c == 0x1B) {
                term.csiState = 1;
                out += char(c);
                continue;
            } else if (c == 0x18 || c == 0x1A) {
                term.csiState = 0;  // cancelled
            }
        } else if (term.csiState == 1) {
            // Control codes, intermediates and bytes above 7Eh inside an
            // escape sequence leave it going: the library still takes a
            // '[' after them as the start of a control sequence.
            if ((c < 0x30 || c >= 0x7F) && c != 0x18 && c != 0x1A) term.csiState = 1;
            else term.csiState = c == '[' ? 2 : 0;
            term.csiSeparators = 0;
            term.csiEscaped = true;
        } else if (c == 0x1B) {
            term.csiState = 1;
        } else if (c == 0x9B && i > 0 && static_cast<unsigned char>(b[i - 1]) == 0xC2) {
            term.csiState = 2;  // the one-character CSI, in UTF-8
            term.csiSeparators = 0;
            term.csiEscaped = false;  // the library draws it as text, and a 'b' after it
        }
        out += char(c);
    }
    vterm_input_write(term.vt, out.data(), out.size());
}

// One read of the child's output onto the terminal.
static void DrawRead(const char* b, size_t n, bool jumpScroll = true) {
    NoteMargins(b, n);
    static std::string sync;
    size_t from = jumpScroll ? JumpScroll(b, n, sync) : 0;
    NoteSequences(b, n);
    if (from > 0) vterm_input_write(term.vt, sync.data(), sync.size());
    WriteCapped(b + from, n - from);
}

void TerminalDrawReads(TextScreen* screen, const std::vector<std::string>& reads, bool jumpScroll) {
    if (term.vt || !NewVterm(screen)) return;  // not while a child runs
    for (const std::string& r : reads) DrawRead(r.data(), r.size(), jumpScroll);
    FlushToText();
    FreeVterm();
    term.text = nullptr;
}

bool TerminalPump(size_t maxBytes) {
    if (term.master < 0 || !term.vt) return false;
    // A terminal hands out a few kilobytes a read: gathered into one piece
    // first, so that jump scrolling sees many lines at once.
    static char buf[65536];
    size_t total = 0;
    while (total < maxBytes) {
        size_t n = 0;
        while (n < sizeof buf) {
            ssize_t got = ::read(term.master, buf + n, sizeof buf - n);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;  // nothing more now (EAGAIN), or the terminal hung up (EIO)
            n += size_t(got);
        }
        if (n == 0) break;
        DrawRead(buf, n);
        total += n;
        if (n < sizeof buf) break;  // the child has nothing more for now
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
    // The terminal's modes end with it: a cursor the child hid shows again.
    if (term.text) TextSetCursor(*term.text, term.text->cursorX, term.text->cursorY, true);
    FreeVterm();
    ClosePty();
    term.pid = -1;
    term.ended = false;
    term.text = nullptr;
}
