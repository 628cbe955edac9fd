// The terminal's feed: the child's bytes handed to libvterm, made safe for
// it (the input guard, WriteCapped) and drawn quickly (jump scrolling,
// JumpScroll), each read as it came. Start at TermFeed.
#include <vterm.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "console/terminal.h"
#include "terminal_layers.h"

// The build's configuration says whether libvterm is of the 0.1 series,
// whose two UTF-8 decoders the jump scroll mirrors; the header must agree.
#ifndef QEB_VTERM_DECODERS_01
#error "the build's configuration sets QEB_VTERM_DECODERS_01 from libvterm's version"
#endif
static_assert(bool(QEB_VTERM_DECODERS_01) == (VTERM_VERSION_MAJOR == 0 && VTERM_VERSION_MINOR == 1),
              "libvterm's header is not the version the build was configured with");

static struct {
    bool marginsMaybeSet = false;    // see NoteMargins
    bool parserBusy = false;         // see NoteSequences
    bool singleShift = false;        // see NoteSequences
    bool charsetsMaybeSet = false;   // see NoteSequences
    int csiState = 0;                // see WriteCapped: 0 outside, 1 after ESC, 2 in a CSI
    int csiSeparators = 0;
    bool csiEscaped = false;         // the CSI began with ESC [
    std::string out;                 // WriteCapped's bytes for the library
    std::string sync;                // JumpScroll's bytes to write before the cut
} feed;

// Whether the child may have set scroll margins: then every line counts.
// Set by any margin sequence that is not the full screen, and by an escape
// sequence cut off at the end of a read (it may have been one).
static void NoteMargins(const char* b, size_t n) {
    for (size_t i = 0; i < n; i++) {
        if (b[i] != 0x1B) continue;
        if (i + 1 >= n) {
            feed.marginsMaybeSet = true;
            return;
        }
        if (b[i + 1] == 'c') feed.marginsMaybeSet = false;  // a full reset
        if (b[i + 1] != '[') continue;
        size_t j = i + 2;
        while (j < n && (b[j] < 0x40 || b[j] > 0x7E)) j++;
        if (j >= n) {
            feed.marginsMaybeSet = true;
            return;
        }
        std::string_view params(b + i + 2, j - i - 2);
        if (b[j] == 'r' && (params.empty() || params == "1;25")) feed.marginsMaybeSet = false;
        else if ((b[j] == 'r' || b[j] == 's') && !params.empty() && params[0] != '?') feed.marginsMaybeSet = true;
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
        if (b[i + 1] != '\0' && std::strchr("()*+-./%", b[i + 1])) feed.charsetsMaybeSet = true;
        if (b[i + 1] == 'c') feed.charsetsMaybeSet = false;  // a full reset
        if (b[i + 1] == 'N' || b[i + 1] == 'O') feed.singleShift = true;
    }
    if (last == n) {
        // Text between sequences takes up a pending single shift.
        if (!feed.parserBusy && printable) feed.singleShift = false;
        return;
    }
    feed.parserBusy = !SequenceEnds(b + last, n - last);
    if (feed.parserBusy) feed.charsetsMaybeSet = true;  // the rest of the escape may designate one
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
    if (feed.marginsMaybeSet || feed.parserBusy || feed.singleShift || feed.csiState != 0) return 0;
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
    const size_t keep = size_t(kTextRows) + (TermText() && TermText()->scrollBack ? size_t(kScrollBackRows) : 0);
    if (lines < keep + size_t(kTextRows)) return 0;
    if (firstHigh < n && feed.charsetsMaybeSet) return 0;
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
    if (!QEB_VTERM_DECODERS_01 && firstHigh < cut) return 0;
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
    std::string& out = feed.out;
    out.clear();
    for (size_t i = 0; i < n; i++) {
        unsigned char c = static_cast<unsigned char>(b[i]);
        if (feed.csiState == 2) {
            if (c == ';' || c == ':') {
                if (++feed.csiSeparators > kMostSeparators) continue;
            } else if (c >= '0' && c <= '9') {
                if (feed.csiSeparators > kMostSeparators) continue;
            } else if (c >= 0x40 && c <= 0x7E) {
                feed.csiState = 0;  // the final byte
                if (c == 'b' && feed.csiEscaped) {
                    vterm_input_write(TermVt(), out.data(), out.size());
                    out.clear();
                    if (TermLastGlyphWidth() <= 0) c = 0x18;
                }
            } else if (c == 0x1B) {
                feed.csiState = 1;
                out += char(c);
                continue;
            } else if (c == 0x18 || c == 0x1A) {
                feed.csiState = 0;  // cancelled
            }
        } else if (feed.csiState == 1) {
            // Control codes, intermediates and bytes above 7Eh inside an
            // escape sequence leave it going: the library still takes a
            // '[' after them as the start of a control sequence.
            if ((c < 0x30 || c >= 0x7F) && c != 0x18 && c != 0x1A) feed.csiState = 1;
            else feed.csiState = c == '[' ? 2 : 0;
            feed.csiSeparators = 0;
            feed.csiEscaped = true;
        } else if (c == 0x1B) {
            feed.csiState = 1;
        } else if (c == 0x9B && i > 0 && static_cast<unsigned char>(b[i - 1]) == 0xC2) {
            feed.csiState = 2;  // the one-character CSI, in UTF-8
            feed.csiSeparators = 0;
            feed.csiEscaped = false;  // the library draws it as text, and a 'b' after it
        }
        out += char(c);
    }
    vterm_input_write(TermVt(), out.data(), out.size());
}

void TermFeedReset() {
    feed.marginsMaybeSet = false;
    feed.parserBusy = feed.singleShift = feed.charsetsMaybeSet = false;
    feed.csiState = 0;
    feed.csiSeparators = 0;
    feed.csiEscaped = false;
}

void TermFeed(const char* b, size_t n, bool jumpScroll) {
    NoteMargins(b, n);
    std::string& sync = feed.sync;
    size_t from = jumpScroll ? JumpScroll(b, n, sync) : 0;
    NoteSequences(b, n);
    if (from > 0) vterm_input_write(TermVt(), sync.data(), sync.size());
    WriteCapped(b + from, n - from);
}

static void Discard(const char*, size_t, void*) {}

void TerminalDrawReads(TextScreen* screen, const std::vector<std::string>& reads, bool jumpScroll) {
    if (TermVt() || !TermCellsOpen(screen, Discard)) return;  // not while a child runs
    TermFeedReset();
    for (const std::string& r : reads) TermFeed(r.data(), r.size(), jumpScroll);
    TermCellsFlush();
    TermCellsClose();
}
