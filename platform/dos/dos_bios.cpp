// The interrupt calls the programs raise and the BIOS data area they read:
// 11h the equipment word, 21h the DOS functions below, 33h the mouse driver.
// Any other interrupt goes to the handler installed for it (setintvec), and
// without one leaves the registers as they were.
#include <cstdio>

#include "dos_bios.h"

#include "dos/dos.h"
#include "dos/dos_hooks.h"
#include "dos/screen.h"
#include "dos_drives.h"

ScreenBuffer screen;

namespace dos {


// The BIOS side of the machine: the diskette drives, the installed
// interrupt vectors and the BIOS data area at segment 40h.
static struct {
    int floppies = 1;                           // diskette drives, 1 to 4
    void (*vectors[256])(Registers&) = {};      // the handlers setintvec installed
    uint8_t biosData[256] = {};                 // segment 40h; offset 49h the video mode
    bool biosDataSet = false;                   // filled at the first look
    uint8_t scratch = 0;                        // memory the host does not have
} bios;

void setintvec(uint8_t intno, void (*handler)(Registers&)) { bios.vectors[intno] = handler; }

// A plain PC with VGA and no maths coprocessor: diskettes present (bit 0),
// video set by the adapter's own BIOS (bits 4-5 zero), floppies - 1 in bits
// 6-7, one serial port (bits 9-11) and one printer (bits 14-15).
static uint16_t EquipmentWord() {
    return uint16_t(0x0001 | (bios.floppies - 1) << 6 | 1 << 9 | 1 << 14);
}

// The BIOS data area at segment 40h; offset 49h is the video mode, text
// mode 3 until a program sets it.

static void FillBiosData() {
    bios.biosData[0x10] = uint8_t(EquipmentWord());
    bios.biosData[0x11] = uint8_t(EquipmentWord() >> 8);
    if (!bios.biosDataSet) bios.biosData[0x49] = 3;
    bios.biosDataSet = true;
}

uint8_t& mem(uint16_t segment, uint16_t offset) {
    if (segment != 0x40 || offset > 0xFF) return bios.scratch;
    if (!bios.biosDataSet) FillBiosData();
    return bios.biosData[offset];
}

static void SetLow(uint16_t& reg, uint8_t value) { reg = uint16_t((reg & 0xFF00) | value); }

void intr(uint8_t intno, Registers& regs) {
    uint8_t ah = uint8_t(regs.ax >> 8), al = uint8_t(regs.ax);
    switch (intno) {
    case 0x11:  // equipment list
        regs.ax = EquipmentWord();
        break;
    case 0x21:
        if (ah == 0x0C && (al == 0x07 || al == 0x08)) {
            // Flush the type-ahead, then one key without echo. An extended
            // key gives 0; the flush of the next read drops its scan code.
            std::fflush(stdout);
            SetLow(regs.ax, uint8_t(dosHooks.readKey()));
        } else if (ah == 0x07 || ah == 0x08) {
            // One key without echo from the type-ahead as it stands: after
            // a 0, the extended key's scan code.
            std::fflush(stdout);
            SetLow(regs.ax, uint8_t(dosHooks.nextKey()));
        } else if (ah == 0x19) {  // current drive, 0 for A:
            SetLow(regs.ax, uint8_t(CurrentDrive()));
        } else if (ah == 0x0E) {  // select drive DL; AL the number of letters
            SelectDrive(regs.dx & 0xFF);
            SetLow(regs.ax, 8);
        }
        break;
    default:  // 33h is the mouse driver's, when one is installed
        if (bios.vectors[intno]) bios.vectors[intno](regs);
        break;
    }
}

}  // namespace dos

void DosSetFloppies(int count) {
    dos::bios.floppies = count < 1 ? 1 : count > 4 ? 4 : count;
    dos::FillBiosData();
}
