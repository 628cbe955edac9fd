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
