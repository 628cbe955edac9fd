// Finding the PC code that shows a Unicode character, through a table of
// the Basic Multilingual Plane built on first use.
#include <vector>

#include "console/pcchars.h"

uint8_t PcFromUnicode(uint32_t unicode) {
    if (unicode >= 32 && unicode < 127) return uint8_t(unicode);
    static std::vector<uint8_t> table;
    if (table.empty()) {
        table.assign(0x10000, '?');
        for (int i = 0; i < pcNearestCount; i++) table[pcNearest[i].unicode] = pcNearest[i].pc;
        for (int c = 255; c >= 1; c--) table[pcUnicode[c]] = uint8_t(c);
        table[0] = ' ';
    }
    return unicode < 0x10000 ? table[unicode] : '?';
}
