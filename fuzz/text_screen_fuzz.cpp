// The bytes a child program writes to the text screen, through the terminal
// emulator onto the cells. The first byte gives the size of the reads the
// rest is cut into. Properties: nothing crashes, and the cursor stays on the
// screen, with and without jump scrolling, in one read or in many.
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
    FUZZ_CHECK(every.cursorX >= 0 && every.cursorX < kTextColumns && every.cursorY >= 0 && every.cursorY < kTextRows,
               "the cursor at %d,%d without jump scrolling", every.cursorX, every.cursorY);

    std::vector<std::string> reads;
    for (size_t at = 0; at < output.size(); at += piece) reads.push_back(output.substr(at, piece));
    Start(pieces);
    TerminalDrawReads(&pieces, reads);
    FUZZ_CHECK(pieces.cursorX >= 0 && pieces.cursorX < kTextColumns && pieces.cursorY >= 0 && pieces.cursorY < kTextRows,
               "the cursor at %d,%d after reads of %zu", pieces.cursorX, pieces.cursorY, piece);
    return 0;
}
