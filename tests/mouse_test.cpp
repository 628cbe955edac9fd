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

// --- the services over the driver in this process -----------------------

#include <unistd.h>

#include "graphics/graph.h"
#include "mousedriver/mousedriver.h"

namespace {

class MouseServices : public ::testing::Test {
protected:
    void SetUp() override {
        MouseDriverSetInstalled(true);
        MouseStart(VGA);
    }
};

}  // namespace

TEST_F(MouseServices, StartShowsTheHandWithItsHotSpotAtTheFingerTip) {
    MouseCursorView view = MouseDriverCursor();
    EXPECT_TRUE(view.visible);
    EXPECT_EQ(view.hotX, 3);
    EXPECT_EQ(view.hotY, 0);
    for (int row = 0; row < 16; ++row) {
        EXPECT_EQ(view.screenMask[row], cursorMasks[row]) << "row " << row;
        EXPECT_EQ(view.cursorMask[row], cursorMasks[16 + row]) << "row " << row;
    }
}

TEST_F(MouseServices, HideAndShowNest) {
    MouseHide();
    MouseHide();
    MouseShow();
    EXPECT_FALSE(MouseDriverCursor().visible) << "two hides and one show stay hidden";
    MouseShow();
    EXPECT_TRUE(MouseDriverCursor().visible);
    MouseShow();  // never above visible: one hide hides again
    MouseHide();
    EXPECT_FALSE(MouseDriverCursor().visible);
}

TEST_F(MouseServices, StateAndReleaseCounters) {
    MouseDriverMotion(100, 150);
    MouseDriverButton(1, true);
    MouseRegs regs{};
    MouseGetState(regs);
    EXPECT_EQ(regs.bx, 2);
    EXPECT_EQ(regs.cx, 100);
    EXPECT_EQ(regs.dx, 150);
    MouseDriverButton(1, false);
    MouseDriverMotion(10, 20);
    MouseDriverButton(0, true);
    MouseDriverButton(0, false);
    MouseDriverMotion(30, 40);
    MouseDriverButton(0, true);
    MouseDriverButton(0, false);
    MouseDriverMotion(300, 300);

    MouseGetRelease(0, regs);
    EXPECT_EQ(regs.bx, 2) << "two left releases";
    EXPECT_EQ(regs.cx, 30) << "position of the last release";
    EXPECT_EQ(regs.dx, 40);
    MouseGetRelease(0, regs);
    EXPECT_EQ(regs.bx, 0) << "reading clears the count";
    MouseGetRelease(1, regs);
    EXPECT_EQ(regs.bx, 1) << "the right button counts apart";
    EXPECT_EQ(regs.cx, 100);
}

TEST_F(MouseServices, WaitClickReturnsAtOnceAfterAnEarlierRelease) {
    MouseDriverButton(0, true);
    MouseDriverButton(0, false);
    // In a child, so that a wait that never ends fails instead of hanging.
    EXPECT_EXIT(
        {
            alarm(5);
            MouseWaitClick();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(MouseServices, HerculesModeByteIsWrittenOnlyForDriverSeven) {
    uint8_t& videoMode = dos::mem(0x40, 0x49);
    videoMode = 3;
    MouseStart(VGA);
    EXPECT_EQ(videoMode, 3);
    MouseStart(HERCMONO);
    EXPECT_EQ(videoMode, 6);
}

TEST(MouseServicesDeath, NoDriverEndsTheProgramWithOne) {
    MouseDriverSetInstalled(false);
    EXPECT_EXIT(MouseCheckDriver(), ::testing::ExitedWithCode(1), "");
    MouseDriverSetInstalled(true);
}
