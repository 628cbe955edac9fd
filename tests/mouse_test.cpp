// The mouse services: the hand cursor's masks, and the services over the
// real mouse driver in this process (hide counter, release counters, the
// Hercules video-mode byte).
#include <gtest/gtest.h>

#include <string>

#include "mouse/mouse.h"

// Each row of the hand as the driver combines it with the screen:
// (pixel AND screen mask) XOR cursor mask. '.' leaves the pixel, '#' sets
// every bit, 'o' clears it, 'x' inverts it.
TEST(MouseCursor, MasksDrawTheHandWithTheFingerUp) {
    const char* picture[16] = {
        "...####.........", "...#oo#.........", "...#oo#.........", "...#oo#.........",
        "...#oo#.........", "...#oo##########", "...#oo#oo#oo#oo#", "...#oo#oo#oo#oo#",
        "####oo#oo#oo#oo#", "#oo#ooooooooooo#", "#oo#ooooooooooo#", "#oo#ooooooooooo#",
        "#oooooooooooooo#", "#oooooooooooooo#", "#oooooooooooooo#", "xoo.###########.",
    };
    for (int row = 0; row < 16; ++row) {
        std::string drawn;
        for (int col = 0; col < 16; ++col) {
            bool screenBit = (cursorMasks[row] >> (15 - col)) & 1;
            bool cursorBit = (cursorMasks[16 + row] >> (15 - col)) & 1;
            drawn += screenBit ? (cursorBit ? 'x' : '.') : (cursorBit ? '#' : 'o');
        }
        EXPECT_EQ(drawn, picture[row]) << "row " << row;
    }
    // The block as it sits in memory begins FF E1 FF E1.
    const auto* bytes = reinterpret_cast<const unsigned char*>(cursorMasks);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xE1);
}
