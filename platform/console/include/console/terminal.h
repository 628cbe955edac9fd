// A child program on a pseudo-terminal of 80 x 25 whose output a terminal
// emulator (libvterm) draws onto a text screen, and the keys typed to it,
// sent as a terminal sends them. One child at a time. Internal to platform/.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/textscreen.h"

// Starts program (a host path, run directly) with its arguments in folder,
// with env as its whole environment plus TERM, COLUMNS and LINES, drawing
// on screen from its cursor on. False when it cannot be started.
bool TerminalStart(const std::string& program, const std::vector<std::string>& args,
                   const std::string& folder, const std::vector<std::string>& env, TextScreen* screen);
int TerminalFd();              // the terminal's side to wait on, -1 when none
// Takes what the child wrote so far (at most about maxBytes) onto the text
// screen; true when anything came.
bool TerminalPump(size_t maxBytes);
// A key typed: a character code (PC set), or kTermExtended | scan code.
constexpr int kTermExtended = 0x100;
void TerminalKey(int key);
// Whether the child has ended (it is then reaped), and how.
bool TerminalEnded();
// The exit code of the child that ended (0 when a signal ended it).
int TerminalExitCode();
// Whether the child waits for input now: every process of its session is
// asleep, one of them reads the terminal (or waits for input), and the
// keys sent so far are taken. Used to pace a scripted run's keys.
bool TerminalWaitsForInput();
// Hangs the terminal up: the child's session gets SIGHUP (then SIGKILL
// when it lingers) and is reaped.
void TerminalHangUp();
// After the end: the last output drawn, the terminal closed; the text
// screen keeps the child's last screen and cursor.
void TerminalFinish();

// Without a child, for tests and the fuzz harness: draws reads (each as one
// read of a child's output) on screen from its cursor on, exactly as a
// child's output is drawn (without jump scrolling when jumpScroll is
// false), then lets the terminal go as at a child's end.
void TerminalDrawReads(TextScreen* screen, const std::vector<std::string>& reads, bool jumpScroll = true);

// The bytes a terminal sends for a key, for tests and for the table above.
std::string TerminalKeyBytes(int key, bool applicationCursor);
