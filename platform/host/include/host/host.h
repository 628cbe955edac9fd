// What the graphics library (and the host's own start) asks of the host over
// its backend (the SDL window or the headless screen with its script). The
// DOS services reach the same waits through dosHooks. For the platform's
// rooms only.
#pragma once

#include <cstdint>

enum class Adapter { vga, ega, ega64, ibm8514, cga, herc, none };

Adapter HostAdapter();                        // what graphics detection finds
bool HostOpenScreen(int width, int height);   // false: no display
void HostCloseScreen();                       // back to the text screen
void HostPresent();                           // show the screen if it changed
void HostPoll();                              // take input; idles cheaply
uint64_t HostNowMs();                         // real or virtual clock
void HostDelay(uint32_t ms);                  // responsive wait
int HostReadKey();                            // flush type-ahead, wait for a key
int HostNextKey();                            // the next key, the type-ahead kept
// Whether the text screen is the machine's own (in the window, or in memory
// when headless) rather than the terminal the program was started from.
bool HostConsoleWindow();
// A graphical child takes the window's place (dosHooks.lendWindow), and
// gives it back.
struct WindowPlace;
bool HostLendWindow(WindowPlace& place);
void HostTakeBackWindow();
// Whether a script types the keys (a scripted headless run).
bool HostScriptTypes();
// Keeps the window (or the script) going while the child on the terminal
// (platform/console/terminal.h) runs: its output drawn, keys typed sent to
// it. Returns when it has ended.
void HostWaitForChild();
