// Drives: DetectDrives counts the drive letters once at start-up from the
// BIOS equipment word and by selecting C: to H:; DrawDriveBar draws one
// button per letter right of the menu bar.
#include <string_view>

#include "kit/geometry.h"
#include "kit/kit.h"
#include "dos/dos.h"
#include "graphics/graph.h"

static constexpr int kDriveNotReady = 152;

void DetectDrives() {
    kit->dosRegs = {};
    dos::intr(0x11, kit->dosRegs);  // equipment word: floppies - 1 in bits 6-7
    kit->hasDriveB = (kit->dosRegs.ax & 0xC0) != 0;

    // A letter counts when selecting it changes the current directory text,
    // or when DOS says the drive is there but not ready: then a letter after
    // a gap keeps its own button, and the gap's button does nothing. No
    // directory text is "B:", so C: always counts.
    uint16_t count = 2;
    ShortString<80> previous("B:");
    for (char letter = 'C'; letter <= 'H'; ++letter) {
        const char drive[] = {letter, ':'};
        dos::chdir(std::string_view(drive, 2));  // a refused letter stays unselected
        if (dos::ioresult() == kDriveNotReady) {
            count++;
            continue;
        }
        const ShortString<80> dir = dos::getdir(0);
        if (!(dir == previous.view())) {
            count++;
            previous = dir;
        }
    }
    kit->driveCount = count;
    for (int i = 1; i <= count; ++i) {
        const char letter = char(64 + i);  // "A", "B", "C", ...
        kit->driveLetters[i - 1] = std::string_view(&letter, 1);
    }
    dos::chdir(kit->currentDir);
}

void DrawDriveBar() {
    // TWIK sets driveCount itself; never read past the letters.
    const int count = kit->driveCount < 8 ? kit->driveCount : 8;
    int skipped = 0;
    for (int i = 0; i < count; ++i) {
        const int16_t x = DriveButtonX(i - skipped + 1);
        if (!kit->hasDriveB && i == 1) {  // B: is left out without a gap
            skipped++;
            i = 2;
            if (i >= count) break;
        }
        DrawDriveIcon(x, kDriveButtonTop, kit->driveLetters[i]);
    }
}

void DrawDriveIcon(int16_t x, int16_t y, std::string_view letter) {
    SolidBevelPanel(x, y, 30, 15, kit->iconColor);
    setcolor(0);  // the drive's slot with its latch
    line(x + 4, y + 8, x + 24, y + 8);
    FillBox(x + 10, y + 6, 8, 4, 0, SOLID_FILL, 0);
    ResetViewport();
    const int16_t box = int16_t(kit->foregroundColor ^ kit->maxColor);
    FillBox(x + 31, y, 8, 15, box, SOLID_FILL, box);
    setcolor(kit->foregroundColor);
    outtextxy(x + 32, y + 3, letter.substr(0, 1));
}
