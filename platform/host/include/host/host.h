// What the graphics library (and the host's own start) asks of the host over
// its backend (the SDL window or the headless screen with its script). The
// DOS services reach the same waits through dosHooks. For the platform's
// rooms only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
// Runs program on the text screen's terminal (platform/console/terminal.h)
// from its start to its end, with args in folder and this program's
// environment: the window (or the script) kept going meanwhile, its output
// drawn, keys typed sent to it, hung up on a close. Its exit status (0
// when a signal ended it), or -1 when it could not be started.
int HostRunChild(const std::string& program, const std::vector<std::string>& args, const std::string& folder);
