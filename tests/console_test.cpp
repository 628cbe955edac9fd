// The text screen and the terminal under it, piece by piece: teletype
// writes and their scrolling, the cells as pixels, the bytes each key sends,
// the PC characters of Unicode text, and what a child's escape sequences
// make of the cells (colours, bold, reverse, 256 colours, lines).
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "console/pcchars.h"
#include "console/terminal.h"
#include "console/textscreen.h"

namespace {

std::string Row(const TextScreen& t, int row) {
    std::string s;
    for (const TextCell& c : t.cells[row]) s += char(c.ch);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

TEST(TextScreen, TeletypeWritesWrapScrollAndMoveTheCursor) {
    struct Case {
        const char* why;
        std::string bytes;
        int x, y;                   // the cursor after
        std::vector<std::string> rows;  // the first rows after
    } cases[] = {
        {"a line ends with a return", "ab\ncd", 2, 1, {"ab", "cd"}},
        {"a carriage return goes back", "abc\rX", 1, 0, {"Xbc"}},
        {"backspace moves back without erasing", "abc\b\bX", 2, 0, {"aXc"}},
        {"tab to the next multiple of eight", "a\tb", 9, 0, {"a       b"}},
        {"the bell is silent", "a\ab", 2, 0, {"ab"}},
        {"column 80 wraps to the next line", std::string(80, 'x') + "y", 1, 1, {std::string(80, 'x'), "y"}},
        {"a full line leaves the cursor waiting", std::string(80, 'z'), 80, 0, {std::string(80, 'z'), ""}},
    };
    for (const Case& c : cases) {
        TextScreen t;
        TextClear(t);
        TextWrite(t, c.bytes);
        EXPECT_EQ(t.cursorX, c.x) << c.why;
        EXPECT_EQ(t.cursorY, c.y) << c.why;
        for (size_t r = 0; r < c.rows.size(); r++) EXPECT_EQ(Row(t, int(r)), c.rows[r]) << c.why << ", row " << r;
    }
    // Twenty-six lines: the first scrolls off, the last row stays blank.
    TextScreen t;
    TextClear(t);
    for (int i = 0; i < 26; i++) TextWrite(t, "line " + std::to_string(i) + "\n");
    EXPECT_EQ(Row(t, 0), "line 2");
    EXPECT_EQ(Row(t, 23), "line 25");
    EXPECT_EQ(Row(t, 24), "");
    EXPECT_EQ(t.cursorY, 24);
}

TEST(TextScreen, CellsBecomeGlyphPixelsInTheirColoursWithTheCursorUnderneath) {
    TextScreen t;
    TextClear(t);
    TextPutCell(t, 1, 2, 'A', 0x1E);  // yellow on blue
    TextSetCursor(t, 1, 2, true);
    std::vector<uint8_t> px(size_t(kTextWidth) * kTextHeight, 0xFF);
    TextRender(t, px.data(), false);
    int lit = 0;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 8; x++) {
            uint8_t want = (font8x16['A'][y] & (0x80 >> x)) ? 14 : 1;
            uint8_t got = px[size_t(32 + y) * kTextWidth + 8 + x];
            ASSERT_EQ(got, want) << x << ", " << y;
            lit += got == 14;
        }
    EXPECT_GT(lit, 10) << "the font has a real A";
    EXPECT_EQ(px[0], 0) << "blank cells are black";
    EXPECT_EQ(px[size_t(32 + 13) * kTextWidth + 8], 1) << "no cursor when it is dark";
    TextRender(t, px.data(), true);
    for (int y = 13; y <= 14; y++)
        for (int x = 0; x < 8; x++) EXPECT_EQ(px[size_t(32 + y) * kTextWidth + 8 + x], 14) << "underline row " << y;
    EXPECT_EQ(px[size_t(32 + 15) * kTextWidth + 8], 1) << "the last row stays clear";
}

TEST(TextScreen, EveryPcCharacterBut0And32And255HasAGlyph) {
    for (int c = 1; c < 256; c++) {
        bool any = false;
        for (int y = 0; y < 16; y++) any |= font8x16[c][y] != 0;
        EXPECT_EQ(any, c != 32 && c != 255) << "character " << c;
    }
}

TEST(TextScreen, UnicodeCharactersShowAsTheirPcCodesOrTheNearest) {
    struct Case {
        uint32_t unicode;
        uint8_t pc;
    } cases[] = {
        {'A', 'A'}, {0x00E9, 130}, {0x2500, 196}, {0x2554, 201}, {0x2588, 219}, {0x263A, 1},
        {0x03C0, 227}, {0x2302, 127}, {0x2501, 196}, {0x0101, 'a'}, {0x2019, '\''}, {0x2014, '-'},
        {0x6F22, '?'}, {0x1F600, '?'}, {0xFFFD, '?'},
    };
    for (const Case& c : cases) EXPECT_EQ(PcFromUnicode(c.unicode), c.pc) << std::hex << c.unicode;
}

TEST(Terminal, KeysAreSentAsATerminalSendsThem) {
    struct Case {
        int key;
        bool applicationCursor;
        std::string bytes;
    } cases[] = {
        {13, false, "\r"}, {8, false, "\x7f"}, {9, false, "\t"}, {27, false, "\x1b"},
        {3, false, "\x03"}, {26, false, "\x1a"}, {'a', false, "a"}, {130, false, "\xc3\xa9"},
        {kTermExtended | 72, false, "\x1b[A"}, {kTermExtended | 72, true, "\x1bOA"},
        {kTermExtended | 75, false, "\x1b[D"}, {kTermExtended | 77, true, "\x1bOC"},
        {kTermExtended | 71, false, "\x1b[H"}, {kTermExtended | 79, false, "\x1b[F"},
        {kTermExtended | 73, false, "\x1b[5~"}, {kTermExtended | 81, false, "\x1b[6~"},
        {kTermExtended | 82, false, "\x1b[2~"}, {kTermExtended | 83, false, "\x1b[3~"},
        {kTermExtended | 59, false, "\x1bOP"}, {kTermExtended | 62, false, "\x1bOS"},
        {kTermExtended | 63, false, "\x1b[15~"}, {kTermExtended | 68, false, "\x1b[21~"},
        {kTermExtended | 133, false, "\x1b[23~"}, {kTermExtended | 134, false, "\x1b[24~"},
        {kTermExtended | 1, false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TerminalKeyBytes(c.key, c.applicationCursor), c.bytes) << std::hex << c.key << " " << c.applicationCursor;
}

// A child's output onto a fresh text screen.
static TextScreen RunOnTerminal(const std::vector<std::string>& args) {
    TextScreen t;
    TextClear(t);
    EXPECT_TRUE(TerminalStart(args[0], std::vector<std::string>(args.begin() + 1, args.end()), "/", {}, &t));
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!TerminalEnded() && std::chrono::steady_clock::now() < end) {
        if (!TerminalPump(1 << 20)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    TerminalFinish();
    return t;
}

TEST(Terminal, EscapeSequencesColourAndPlaceTheCells) {
    TextScreen t = RunOnTerminal({"/usr/bin/printf",
        "\\033[2J\\033[5;10H\\033[31mR\\033[1mB\\033[0;44;33mY\\033[7mV\\033[0m"
        "\\033[38;5;196mI\\033[38;2;255;255;255mW\\033[48;5;21mb\\033[0m\\033[6;1H\\342\\224\\200\\342\\225\\224\\303\\251\\346\\274\\242"});
    struct Case {
        int x, y;
        char ch;
        uint8_t color;
        const char* why;
    } cases[] = {
        {9, 4, 'R', 0x04, "red, 31"},
        {10, 4, 'B', 0x0C, "bold red is light red"},
        {11, 4, 'Y', 0x16, "brown on blue"},
        {12, 4, 'V', 0x61, "reversed: blue on brown"},
        {13, 4, 'I', 0x04, "256-colour red, the nearest of 16"},
        {14, 4, 'W', 0x0F, "true-colour white"},
        {15, 4, 'b', 0x1F, "a 256-colour background, one of 8"},
        {0, 5, char(196), 0x07, "a box line"},
        {1, 5, char(201), 0x07, "a double corner"},
        {2, 5, char(130), 0x07, "e acute"},
        {3, 5, '?', 0x07, "a character the PC has not"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(char(t.cells[c.y][c.x].ch), c.ch) << c.why;
        EXPECT_EQ(int(t.cells[c.y][c.x].color), int(c.color)) << c.why;
    }
    EXPECT_EQ(Row(t, 0), "") << "the screen was cleared";
}

TEST(Terminal, TheChildHasAnEightyByTwentyFiveTerminalOfItsOwn) {
    TextScreen t = RunOnTerminal({"/bin/sh", "-c", "stty size; echo $TERM $COLUMNS $LINES; tty -s && echo tty; "
                                                   "ps -o sid= -p $$ | tr -d ' '; echo $$"});
    EXPECT_EQ(Row(t, 0), "25 80");
    EXPECT_EQ(Row(t, 1), "xterm 80 25");
    EXPECT_EQ(Row(t, 2), "tty");
    EXPECT_EQ(Row(t, 3), Row(t, 4)) << "a session of its own";
}

#include "console/termkeys.h"

// What a terminal sends for each key reads back as that key, in both
// cursor-key modes; text in UTF-8 as PC characters; unknown sequences skip.
TEST(Terminal, KeysReadFromATerminalAreTheKeysSent) {
    std::vector<int> keys = {13, 9, 27, 8, 3, 'a', '~', 130, 225};
    for (int scan : {72, 80, 75, 77, 71, 79, 73, 81, 82, 83, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 133, 134})
        keys.push_back(kTermExtended | scan);
    for (bool app : {false, true})
        for (int key : keys) {
            std::string bytes = TerminalKeyBytes(key, app) + "z";
            size_t used = 0;
            EXPECT_EQ(TermDecodeKey(bytes, used), key) << std::hex << key << " " << app;
            EXPECT_EQ(used, bytes.size() - 1) << std::hex << key;
        }
    struct Case {
        std::string bytes;
        int key;
        size_t used;
    } cases[] = {
        {"\x1b", -1, 0}, {"\x1b[", -1, 0}, {"\x1b[1", -1, 0}, {"\x1b[1;5A", 0, 6}, {"\x1bOx", 0, 3},
        {"\x1bx", 27, 1}, {"\xc3", -1, 0}, {"\xc3(", 0, 1}, {"\xe6\xbc\xa2", 0, 3}, {"\xff", 0, 1},
        {"\x7f", 8, 1},
    };
    for (const Case& c : cases) {
        size_t used = 99;
        EXPECT_EQ(TermDecodeKey(c.bytes, used), c.key) << c.bytes.size();
        EXPECT_EQ(used, c.used);
    }
}

// Thousands of lines at once: the screen shows the last ones exactly as if
// each had been drawn, also inside scroll margins and after they end.
TEST(Terminal, ManyLinesScrollPastAsIfEachWereDrawn) {
    struct Case {
        const char* why;
        std::string prefix;
        std::vector<std::string> rows;  // rows 0 to 24 expected
    } cases[] = {
        {"the whole screen", "", {}},
        {"margins on rows 5 to 10", "\\033[5;10r", {"1", "2", "3", "4", "2996", "2997", "2998", "2999", "3000", ""}},
        {"margins set and cleared", "\\033[5;10r\\033[r\\033[H", {}},
        {"lines that wrap", "", {}},
    };
    for (Case& c : cases) {
        bool wrap = std::string(c.why) == "lines that wrap";
        if (wrap) {
            // 100 digits a line: 80 on one row, 20 on the next.
            for (int i = 2989; i <= 3000; i++) {
                std::string digits = std::string(96, '0') + std::to_string(i);
                c.rows.push_back(digits.substr(0, 80));
                c.rows.push_back(digits.substr(80));
            }
            c.rows.push_back("");
        } else if (c.rows.empty()) {
            for (int i = 2977; i <= 3000; i++) c.rows.push_back(std::to_string(i));
            c.rows.push_back("");
        }
        TextScreen t = RunOnTerminal({"/bin/sh", "-c", "printf '" + c.prefix + "'; seq " +
                                                           std::string(wrap ? "-f %0100g " : "") + "1 3000"});
        for (size_t r = 0; r < c.rows.size(); r++) EXPECT_EQ(Row(t, int(r)), c.rows[r]) << c.why << ", row " << r;
        for (size_t r = c.rows.size(); r < 25; r++) EXPECT_EQ(Row(t, int(r)), "") << c.why << ", row " << r;
    }
}

// A repeat of a character of no width (a lone combining mark) or less (a
// C1 code, drawn as text) would loop for ever in the terminal library: it
// draws nothing instead, and what follows is drawn. Other repeats repeat.
// Erased cells take the pen's background; a scroll moves whole rows, and
// an insert or delete of characters the rest of one row.
TEST(Terminal, ErasingAndScrollingKeepTheRowsAndThePensBackground) {
    TextScreen t;
    TextClear(t);
    TerminalDrawReads(&t, {"\x1b[44m\x1b[2J\x1b[H" "first\r\nsecond\x1b[25;1Hlast\x1b[41m\n"});
    EXPECT_EQ(Row(t, 0), "second");
    EXPECT_EQ(Row(t, 23), "last");
    EXPECT_EQ(Row(t, 24), "");
    EXPECT_EQ(int(t.cells[0][79].color), 0x17) << "cleared in blue";
    EXPECT_EQ(int(t.cells[24][0].color), 0x47) << "scrolled in red";
    EXPECT_EQ(int(t.cells[24][79].color), 0x47) << "scrolled in red, to its end";

    TextClear(t);
    TerminalDrawReads(&t, {"abcdefgh\x1b[1;2H\x1b[2P\x1b[2;1Habcdefgh\x1b[2;3H\x1b[42m\x1b[3@"});
    EXPECT_EQ(Row(t, 0), "adefgh") << "two deleted";
    EXPECT_EQ(Row(t, 1), "ab   cdefgh") << "three inserted";
    EXPECT_EQ(int(t.cells[1][3].color), 0x27) << "inserted in green";
    EXPECT_EQ(int(t.cells[0][79].color), 0x07) << "the row's end, uncovered in the pen of then";
}

TEST(Terminal, ARepeatOfACharacterOfNoWidthDoesNotHang) {
    struct Case {
        const char* why;
        std::vector<std::string> reads;
        std::string row;  // the row drawn on
    } cases[] = {
        {"a combining mark alone", {"\xcc\x81\x1b[3bdone"}, "done"},
        {"in a read of its own", {"\xcc\x81\x1b[", "2b", "ok"}, "ok"},
        {"a C1 code, which moves the cursor back", {"\xc2\x85\x1b[bok"}, "k"},
        {"a character", {"ab\x1b[2b"}, "abbb"},
    };
    for (const Case& c : cases) {
        TextScreen t;
        TextClear(t);
        TerminalDrawReads(&t, c.reads);
        EXPECT_EQ(Row(t, 0), c.row) << c.why;
    }
}

static std::string Times(int n, const std::string& s) {
    std::string out;
    for (int i = 0; i < n; i++) out += s;
    return out;
}

// Reads of many lines draw only their last ones (jump scrolling); the
// screen is still the one that drawing every line gives, cell for cell and
// the cursor too, whatever the terminal carries from before the lines drawn:
// a wrap pending at the last column of the bottom row, the column a bare
// line end keeps, an unfinished UTF-8 character, an escape begun in the
// read before. Each of these reads once came out otherwise.
TEST(Terminal, JumpScrollingGivesTheScreenOfDrawingEveryLine) {
    struct Case {
        const char* why;
        std::vector<std::string> reads;
    } cases[] = {
        {"a full row, then bare line ends", {Times(30, "a\r\n") + std::string(80, 'b') + "\n" + Times(49, "c\n")}},
        {"a wide character ending a row, then bare line ends",
         {Times(30, "a\r\n") + std::string(78, 'b') + "\xe4\xb8\x80\n" + Times(49, "c\n")}},
        {"a tab at a wrap pending, then backspaces and bare line ends",
         {Times(30, "a\r\n") + Times(10, "\t") + "x\n\tx\n" + Times(48, "x\b\n")}},
        {"a character begun before the cut, finished on the last line",
         {Times(9, "a\r\n") + "\xc3\r\n" + Times(49, "b\r\n") + "\xa9\r\n"}},
        {"an unfinished character in ASCII text, ended by the last line",
         {Times(10, "a\r\n") + "x\xc3\r\n" + Times(49, "\xa0\r\n") + "z\r\n"}},
        {"a character begun in the read before, finished before the cut",
         {"\xc3", "\xa9\r\n" + Times(59, "a\r\n") + "\xa9\r\n"}},
        {"an escape begun at the end of the read before", {"\x1b(", "0" + Times(60, "q\r\n")}},
        {"separators after a one-character CSI in the read before", {"\xc2\x9b", Times(60, ";\r\n")}},
    };
    for (const Case& c : cases) {
        TextScreen jumped, drawn;
        for (TextScreen* t : {&jumped, &drawn}) {
            TextClear(*t);
            TextWrite(*t, "C:\\>run\r\n");
        }
        TerminalDrawReads(&jumped, c.reads, true);
        TerminalDrawReads(&drawn, c.reads, false);
        for (int row = 0; row < kTextRows; row++) {
            EXPECT_EQ(Row(jumped, row), Row(drawn, row)) << c.why << ", row " << row;
            for (int col = 0; col < kTextColumns; col++)
                EXPECT_EQ(jumped.cells[row][col].color, drawn.cells[row][col].color) << c.why << ", " << row << "," << col;
        }
        EXPECT_EQ(jumped.cursorX, drawn.cursorX) << c.why;
        EXPECT_EQ(jumped.cursorY, drawn.cursorY) << c.why;
    }
}

// A repeat of the last character (REP, CSI b) before the child has drawn
// any: the terminal library would loop for ever on it and hang the shell.
// It repeats an unseen blank instead, and a real character after it.
TEST(Terminal, ARepeatBeforeAnyCharacterDoesNotHang) {
    TextScreen t = RunOnTerminal({"/usr/bin/printf", "\\033[1b\\033[0b\\033[3;1HX\\033[2bdone"});
    EXPECT_EQ(Row(t, 0), "") << "the blank repeated shows nothing";
    EXPECT_EQ(Row(t, 2), "XXXdone");
}
