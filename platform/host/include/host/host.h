// What the platform's services ask of the host backend (the SDL window or
// the headless screen with its script). Internal to platform/.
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
