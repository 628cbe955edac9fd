// The bytes a child program writes to the text screen, through the terminal
// emulator onto the cells. The first byte gives the size of the reads the
// rest is cut into. Properties: the cursor stays on the screen, whether the
// output comes in one read or in many small ones; and jump scrolling (a
// read of plain text skips the lines that scroll away unseen) draws the
// very screen that drawing every line draws.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "console/terminal.h"
#include "console/textscreen.h"
#include "fixture.h"

// Every cell and the cursor.
static bool SameScreen(const TextScreen& a, const TextScreen& b) {
    return std::memcmp(a.cells, b.cells, sizeof a.cells) == 0 && a.cursorX == b.cursorX && a.cursorY == b.cursorY;
}

static void Start(TextScreen& t) {
    TextClear(t);
    TextWrite(t, "C:\\>run\r\n");  // a line before the child's output, as after the banner
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 16384) return 0;
    const size_t piece = 1 + data[0] % 64;
    const std::string output(reinterpret_cast<const char*>(data + 1), size - 1);

    static TextScreen whole, every, pieces;
    Start(whole);
    TerminalDrawReads(&whole, {output});
    FUZZ_CHECK(whole.cursorX >= 0 && whole.cursorX < kTextColumns && whole.cursorY >= 0 && whole.cursorY < kTextRows,
               "the cursor at %d,%d", whole.cursorX, whole.cursorY);

    Start(every);
    TerminalDrawReads(&every, {output}, false);
    FUZZ_CHECK(SameScreen(whole, every), "%zu bytes: jump scrolling drew another screen", output.size());

    std::vector<std::string> reads;
    for (size_t at = 0; at < output.size(); at += piece) reads.push_back(output.substr(at, piece));
    Start(pieces);
    TerminalDrawReads(&pieces, reads);
    FUZZ_CHECK(pieces.cursorX >= 0 && pieces.cursorX < kTextColumns && pieces.cursorY >= 0 && pieces.cursorY < kTextRows,
               "the cursor at %d,%d after reads of %zu", pieces.cursorX, pieces.cursorY, piece);
    return 0;
}
