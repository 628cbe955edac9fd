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

// The default 16-colour palette, 0xRRGGBB by colour number.
extern const uint32_t kPalette16[16];

// Compares the picture with tests/golden/NAME.png. On a mismatch writes
// NAME.actual.png and NAME.diff.png (differing pixels red) into the working
// folder of the test binary (the build's tests folder under CTest).
// QEB_REBASELINE=1 writes the golden file instead and passes.
::testing::AssertionResult MatchesGolden(const Image& actual, const std::string& name);
