// The bytes a child program writes to the text screen, through the terminal
// emulator onto the cells. The first byte gives the size of the reads the
// rest is cut into (1 to 64 bytes, or 64 to 8,192 for many lines a read)
// and where it is cut in two. Properties: nothing crashes, the cursor stays
// on the screen, with and without jump scrolling, in one read or in many;
// and jump scrolling changes nothing: the cells and the cursor are those of
// drawing every line, in one read, in two and in many, also for the output
// repeated until it has many line ends.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "console/terminal.h"
#include "console/textscreen.h"
#include "fixture.h"

static void Start(TextScreen& t) {
    TextClear(t);
    TextWrite(t, "C:\\>run\r\n");  // a line before the child's output, as after the banner
}

static bool OnScreen(const TextScreen& t) {
    return t.cursorX >= 0 && t.cursorX < kTextColumns && t.cursorY >= 0 && t.cursorY < kTextRows;
}

// The first cell (row * 80 + column) where two screens differ, -1 for
// none, kTextRows * kTextColumns for the cursor alone.
static int FirstDifference(const TextScreen& a, const TextScreen& b) {
    for (int row = 0; row < kTextRows; row++)
        for (int col = 0; col < kTextColumns; col++)
            if (a.cells[row][col].ch != b.cells[row][col].ch || a.cells[row][col].color != b.cells[row][col].color)
                return row * kTextColumns + col;
    if (a.cursorX != b.cursorX || a.cursorY != b.cursorY || a.cursorVisible != b.cursorVisible)
        return kTextRows * kTextColumns;
    return -1;
}

// The same reads drawn with and without jump scrolling give one screen.
static void CheckJumpScrollExact(const std::vector<std::string>& reads, const char* how) {
    static TextScreen jumped, drawn;
    Start(jumped);
    TerminalDrawReads(&jumped, reads, true);
    FUZZ_CHECK(OnScreen(jumped), "the cursor at %d,%d %s", jumped.cursorX, jumped.cursorY, how);
    Start(drawn);
    TerminalDrawReads(&drawn, reads, false);
    FUZZ_CHECK(OnScreen(drawn), "the cursor at %d,%d %s without jump scrolling", drawn.cursorX, drawn.cursorY, how);
    int at = FirstDifference(jumped, drawn);
    FUZZ_CHECK(at < 0, "jump scrolling changes the screen %s: first at row %d column %d (cursor %d,%d against %d,%d)",
               how, at / kTextColumns, at % kTextColumns, jumped.cursorX, jumped.cursorY, drawn.cursorX,
               drawn.cursorY);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 16384) return 0;
    const size_t piece = data[0] < 128 ? 1 + data[0] % 64 : 64 * size_t(data[0] - 127);
    const std::string output(reinterpret_cast<const char*>(data + 1), size - 1);

    CheckJumpScrollExact({output}, "in one read");

    const size_t cut = output.size() * data[0] / 256;
    CheckJumpScrollExact({output.substr(0, cut), output.substr(cut)}, "in two reads");

    std::vector<std::string> reads;
    for (size_t at = 0; at < output.size(); at += piece) reads.push_back(output.substr(at, piece));
    CheckJumpScrollExact(reads, "in reads of a few bytes");

    // The output again and again, for the many line ends that jump scrolling
    // needs, in one read and in two.
    const size_t ends = size_t(std::count(output.begin(), output.end(), '\n'));
    if (ends == 0) return 0;
    std::string many;
    for (size_t n = 0; n < 3 * kTextRows && many.size() < 32768; n += ends) many += output;
    CheckJumpScrollExact({many}, "repeated, in one read");
    const size_t half = many.size() * data[0] / 256;
    CheckJumpScrollExact({many.substr(0, half), many.substr(half)}, "repeated, in two reads");
    return 0;
}
