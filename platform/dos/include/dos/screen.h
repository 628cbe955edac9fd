// The machine's video memory: the graphics library draws into it, the mouse
// driver keeps its pointer inside it, the host's backends show it. Defined
// beside the BIOS data area (dos_bios.cpp). For the platform's rooms only.
#pragma once

#include <cstdint>

struct ScreenBuffer {
    int width = 0;             // 0 while graphics is closed
    int height = 0;
    int colors = 16;           // 2, 16 or 256
    uint8_t pixels[1024 * 768];  // row-major colour numbers
    uint32_t palette[256];     // 0xRRGGBB per colour number
    uint64_t drawCount = 0;    // bumped by every call that may change pixels
};

extern ScreenBuffer screen;
