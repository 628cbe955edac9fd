// Random runs: the shorter scripts of random presses, and the long ones of
// random mouse presses and keys over every zone of a program with a fixture
// tree for them, a checksum of every entry of that tree, and a runner that
// compares the tree before and after. Used by monkey_test.cpp and by the
// qeb_monkey program (tests/tools/).
#pragma once

#include <map>
#include <string>

enum class MonkeyProgram { shell, controller };

// The drives of a run: C: a tree of folders, files and awkward names, D: a
// second tree, E: a folder holding only a program that does nothing (RUN.EXE).
struct MonkeyFixture {
    std::string c, d, e;
};
MonkeyFixture MakeMonkeyFixture();

// A script of `events` random events from `seed`: clicks, double clicks and
// held presses anywhere but the close box, waits, in the shell menu choices
// whose commands are ended without touching a file (Esc for the prompts of
// those that would), and now and then an episode that opens a text prompt
// (the command tail of RUN.EXE in the shell, the DOS path in twik), types
// into it and ends it with Enter or Esc (and the pause after the program).
// It ends with a screenshot "end.png" and the close box. expectedDosPath is
// what twik must save as its DOS path (the default when nothing was entered).
std::string MonkeyScript(MonkeyProgram program, unsigned seed, int events, std::string& expectedDosPath);

// The shorter runs: `count` random clicks and double clicks (left and
// right) and waits from `seed`, anywhere but on the close box (and twik's
// DOS PATH icon, whose prompt presses cannot answer); in the shell one step
// in twelve is a menu choice, its command ended as in MonkeyScript except
// that MKDIR and RMDIR may be given a folder too. It ends with a screenshot
// "end.png" and the close box.
std::string MonkeyPresses(MonkeyProgram program, unsigned seed, int count);

// Every entry under root by its relative path: kind, mode, size and a hash of
// the contents.
std::map<std::string, std::string> TreeChecksum(const std::string& root);

struct MonkeyResult {
    bool ok = false;
    std::string report;  // what went wrong, or a summary
};

// Runs the program over a fresh fixture with the script of seed and events,
// within timeoutSec. It must end through the close box with code 0, leave
// its last screenshot, and change nothing in the tree but what its commands
// did: twik's settings record, whole, with the DOS path last entered.
MonkeyResult RunMonkey(MonkeyProgram program, unsigned seed, int events, int timeoutSec);
