// The PC character set against Unicode, for a terminal that speaks UTF-8 on
// one side and shows PC glyphs on the other. Internal to platform/.
#pragma once

#include <cstdint>

extern const uint16_t pcUnicode[256];  // the character each PC code shows
struct PcNearest {
    uint16_t unicode;
    uint8_t pc;
};
extern const PcNearest pcNearest[];    // sorted by unicode
extern const int pcNearestCount;

// The PC code that shows a Unicode character: its own, the nearest one, or
// '?' when there is none.
uint8_t PcFromUnicode(uint32_t unicode);
