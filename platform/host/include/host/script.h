// The input script of a scripted run: each line of the text becomes one or
// more steps (a click is a move, a press and, 50 ms later, a release). The
// host runs the steps in order on its clock (host.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class StepKind { move, press, release, wheel, key, screenshot, close, pause };

// Key codes of key steps: a character code, or kExtendedKey | scan code for
// keys that reach the program as 0 followed by the scan code.
constexpr int kExtendedKey = 0x100;
// With Shift held: Shift+PgUp and Shift+PgDn scroll the text screen back and
// forth; other keys reach the program as without it.
constexpr int kShiftedKey = 0x200;

struct ScriptStep {
    StepKind kind = StepKind::pause;
    int x = 0, y = 0;         // move: screen pixels
    int button = 0;           // press, release: 0 left, 1 right, 2 middle
    int key = 0;              // key: as above
    int notches = 0;          // wheel: towards the user positive (down)
    std::string file;         // screenshot: the PNG to write
    bool withCursor = false;  // screenshot: the cursor as presented, too
    int64_t gapMs = -1;       // ms after the previous step; -1: at the next poll
    int line = 0;             // script line it came from, 1-based
};

// The longest a script may run on its clock (about 31 years): a wait that
// would take it past this is refused, so the sums of its times never come
// near the end of their range.
constexpr int64_t kMaxScriptMs = 1'000'000'000'000;

// Turns a script text into steps. On a line that cannot be read, returns
// false with badLine its number (1-based) and badText its text, and when
// why is given, a reason beyond the line's form (empty when none).
bool ScriptParse(std::string_view text, std::vector<ScriptStep>& steps,
                 int& badLine, std::string& badText, std::string* why = nullptr);
