// Boxes, messages and text entry: OpenDialog draws a prompt box, EditLine
// reads one line from the keyboard into it, ReportIoError shows the text of
// a DOS or I/O result code in a message box that waits for a click.
#include <string_view>

#include "kit/kit.h"
#include "mouse/mouse.h"
#include "dos/dos.h"
#include "dos/dos_text.h"
#include "graphics/graph.h"

void OpenDialog(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t fill, int16_t text, std::string_view title) {
    const ShortString<80> shown(title);
    MouseHide();
    ResetViewport();
    kit->dialogFill = fill;
    kit->dialogText = text;
    BevelPanel(x1, y1, x2 - x1, y2 - y1, fill);
    FillBox(x1 + 2, y1 + 2, x2 - x1 - 4, y2 - y1 - 4, fill, SOLID_FILL, fill);
    setviewport(x1, y1, x2, y2, 1);
    setcolor(text);
    outtextxy(5, 5, shown);
    MouseShow();
}

// Direct console input: empties the type-ahead, then waits for one key
// without echo. An extended key arrives as 0; the next read's emptying
// drops its second byte.
static uint8_t ReadKey() {
    kit->dosRegs.ax = 0x0C07;
    dos::intr(0x21, kit->dosRegs);
    return uint8_t(kit->dosRegs.ax & 0xFF);
}

void EditLine(int16_t x, int16_t y, ShortString<255>& text) {
    setcolor(kit->dialogText);
    MouseHide();
    bool finished = false;
    for (;;) {
        outtextxy(x, y, text);
        if (finished) break;
        const ShortString<80> drawn(text);
        const uint8_t key = ReadKey();
        if (key == 13) {
            finished = true;
        } else if (key == 27) {
            finished = true;
            text = kCancelValue;
        } else if (key == 8) {
            if (!text.empty()) text.len--;
        } else if (key >= 32 && key <= 126) {
            text.append(char(key));  // a full text stays as it is
        }
        // The old text vanishes into the box's solid fill.
        setcolor(kit->dialogFill);
        outtextxy(x, y, drawn);
        setcolor(kit->dialogText);
    }
    MouseShow();
    ResetViewport();
}

bool IsCancelValue(std::string_view text) { return text == kCancelValue; }

ShortString<255> UpperCase(std::string_view text) {
    ShortString<255> upper(text);
    for (int i = 0; i < upper.size(); ++i)
        upper[i] = dos::AsciiUpper(upper[i]);
    return upper;
}

// The message box keeps the screen under it here. Its size must hold the
// image of the box in every mode; ShowMessage checks it against imagesize.
static uint8_t messageSaveUnder[16384];

static void ShowMessage(std::string_view message) {
    const ShortString<80> text(message);
    const bool saved = imagesize(170, 40, 390, 90) <= sizeof messageSaveUnder;
    MouseHide();
    if (saved) getimage(170, 40, 390, 90, messageSaveUnder);
    MouseShow();
    OpenDialog(170, 40, 390, 90, kit->iconColor, kit->foregroundColor, text);
    // Only a release after the box appeared closes it: the first answer
    // holds the releases from before and is thrown away.
    MouseRegs regs{};
    MouseGetRelease(0, regs);
    do MouseGetRelease(0, regs); while (regs.bx == 0);
    MouseHide();
    ResetViewport();
    if (saved) putimage(170, 40, messageSaveUnder, COPY_PUT);
    MouseShow();
}

std::string_view IoErrorText(int code) { return dos::IoResultText(code); }

void ReportIoError(int code) {
    const std::string_view text = IoErrorText(code);
    if (!text.empty()) ShowMessage(text);
}
