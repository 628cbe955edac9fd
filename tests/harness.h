// The shared test harness: runs a real program (build/qeb, build/twik) with
// machine options and a script in a fresh temporary folder, reads PNG
// screenshots back, and compares frames with the golden ones in tests/golden.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A run of a program. The program starts in dir (a fresh temporary folder
// when empty) with the options, then "--script script.txt" when script is
// not empty, then "--" and dosWords when there are any.
struct ProgramRun {
    std::string binary = QEB_BINARY;
    std::vector<std::string> options = {"--headless"};  // machine options
    std::string script;                // the script's text
    std::vector<std::string> dosWords; // the DOS command line
    std::string dir;                   // working folder; made when empty
    std::vector<std::pair<std::string, std::string>> env;  // extra variables
    std::vector<std::string> unsetEnv;  // variables the program must not see (DISPLAY)
    std::string input;                 // standard input's bytes (none: it reads as ended)
    int timeoutSec = 60;
};

struct RunResult {
    int exitCode = -1;        // 128 + signal when killed; -1 on a timeout
    bool timedOut = false;
    std::string out, err;     // standard output and standard error
    std::string dir;          // the folder it ran in (screenshots land here)
};

RunResult RunProgram(const ProgramRun& run);

// In a forked test process: runs entry on a headless machine with the
// options (and "--script FILE" when script is not empty), from the host
// folder cwd, and ends the process as a program would.
[[noreturn]] void RunEntryOnMachine(const std::string& cwd, std::vector<std::string> options,
                                    const std::string& script, void (*entry)());

// A fresh folder, removed when the test binary ends (QEB_KEEP_TEST_DIRS=1
// keeps them for a look).
std::string MakeTempDir();
void WriteFile(const std::string& path, const std::string& text);
std::string ReadFile(const std::string& path);

// An RGB picture, as read from a PNG.
struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // 3 bytes a pixel, row by row
    uint32_t At(int x, int y) const;  // 0xRRGGBB; 0xFF000000 outside
};
bool ReadPng(const std::string& path, Image& image);

// Whether fill style `style` sets the pixel (x, y): 8x8 patterns aligned to
// the screen, most significant bit leftmost.
inline bool PatternBit(int style, int x, int y) {
    static const uint8_t patterns[12][8] = {
        {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
        {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00}, {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},
        {0xE0, 0xC1, 0x83, 0x07, 0x0E, 0x1C, 0x38, 0x70}, {0xF0, 0x78, 0x3C, 0x1E, 0x0F, 0x87, 0xC3, 0xE1},
        {0xA5, 0xD2, 0x69, 0xB4, 0x5A, 0x2D, 0x96, 0x4B}, {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88},
        {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81}, {0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33},
        {0x80, 0x00, 0x08, 0x00, 0x80, 0x00, 0x08, 0x00}, {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00},
    };
    return (patterns[style][y & 7] & (0x80 >> (x & 7))) != 0;
}

// The default 16-colour palette, 0xRRGGBB by colour number.
extern const uint32_t kPalette16[16];

// Compares the picture with tests/golden/NAME.png. On a mismatch writes
// NAME.actual.png and NAME.diff.png (differing pixels red) into the working
// folder of the test binary (the build's tests folder under CTest).
// QEB_REBASELINE=1 writes the golden file instead and passes.
::testing::AssertionResult MatchesGolden(const Image& actual, const std::string& name);

// Reading a picture of the text screen (640 x 400, 8 x 16 cells) back as
// text: each cell as the character whose glyph it shows in two colours
// ('?' when none does), trailing blanks dropped.
std::string TextRow(const Image& image, int row);
// The colour of a cell's glyph (its lit pixels), or of the cell when none
// is lit.
uint32_t CellInk(const Image& image, int col, int row);
