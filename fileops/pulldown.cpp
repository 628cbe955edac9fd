// PullDownMenu: save the screen under the box, draw the entries, move the
// highlight bar with the pointer until the opening button is released, put
// the screen back. Nothing of the menu outlives the call.
#include "fileops/pulldown.h"

#include <cstdlib>

#include "fileops/pathtext.h"
#include "kit/kit.h"
#include "mouse/mouse.h"
#include "graphics/graph.h"

static constexpr char kEntrySeparator = '\'';
static constexpr int kCharWidth = 7;    // the small font at size 4, with room to spare
static constexpr int kEntryHeight = 10;
static constexpr int16_t kNoEntry = -1;

// The screen under the open menu. The block is sized from imagesize of the
// box in the running mode, so a wide box on a 256-colour screen fits too.
static uint8_t* menuSaveUnder = nullptr;

// The driver's button whose release ends the menu. With both buttons down
// the left one's release ends it: a two-button mouse never releases the
// button index 2 that button - 1 would give.
static uint16_t ClosingButton(uint16_t button) { return (button & 1) ? 0 : 1; }

uint8_t PullDownMenu(int16_t x, int16_t y, int16_t colour, uint16_t button, const ShortString<80>& text) {
    TextPieces entries;
    int16_t count = 0;
    SplitText(text, kEntrySeparator, count, entries);
    int maxLen = 0;
    for (int i = 0; i < count; ++i)
        if (entries[i].size() > maxLen) maxLen = entries[i].size();
    const int16_t left = x, top = y;
    const int16_t right = int16_t(left + maxLen * kCharWidth + 10 + 1);
    const int16_t bottom = int16_t(top + count * kEntryHeight + 9 + 1);
    auto barTop = [top](int16_t entry) { return int16_t(top + 6 + kEntryHeight * entry); };

    // A menu whose screen cannot be kept does not open: drawing it would
    // leave its trace on the desk.
    const unsigned saveBytes = imagesize(left, top, right, bottom);
    menuSaveUnder = saveBytes != 0 ? static_cast<uint8_t*>(std::malloc(saveBytes)) : nullptr;
    if (menuSaveUnder == nullptr) return 0;

    MouseHide();
    getimage(left, top, right, bottom, menuSaveUnder);
    OpenDialog(left, top, right, bottom, kit->blotColor, kit->iconColor, "");
    setcolor(int16_t(colour ^ kit->maxColor));
    for (int16_t i = 0; i < count; ++i) outtextxy(5, 5 + kEntryHeight * i, entries[i]);
    MouseShow();
    ResetViewport();

    // Releases counted while the menu was drawn belong to no choice.
    const uint16_t closing = ClosingButton(button);
    MouseGetRelease(closing, mouseRegs);
    mouseRegs.bx = 0;
    int16_t remembered = kNoEntry, shown = kNoEntry, row = kNoEntry;
    while (mouseRegs.bx == 0) {
        MouseGetState(mouseRegs);
        const uint16_t px = mouseRegs.cx, py = mouseRegs.dx;
        row = kNoEntry;
        if (py > unsigned(top + 5) && py < unsigned(bottom - 2)) row = int16_t((py - (top + 6)) / kEntryHeight);
        if (row != kNoEntry && row < count) remembered = row;
        // The bar moves only while the pointer is inside the box; in the
        // margins or outside it stays where it was.
        const bool inside = px >= uint16_t(left) && px <= uint16_t(right) && py >= uint16_t(top) &&
                            py <= uint16_t(bottom);
        if (inside && remembered != kNoEntry && remembered != shown) {
            MouseHide();
            if (shown != kNoEntry) InvertBox(int16_t(left + 3), barTop(shown), int16_t(right - left - 6), 9);
            InvertBox(int16_t(left + 3), barTop(remembered), int16_t(right - left - 6), 9);
            MouseShow();
            shown = remembered;
        }
        MouseGetRelease(closing, mouseRegs);
    }

    // The last poll's row and the place of the release decide.
    const uint16_t rx = mouseRegs.cx, ry = mouseRegs.dx;
    const bool releasedInside = rx >= uint16_t(left) && rx <= uint16_t(right) && ry >= uint16_t(top) &&
                                ry <= uint16_t(bottom);
    const uint8_t result = (releasedInside && row != kNoEntry && row < count) ? uint8_t(row + 1) : 0;

    ResetViewport();
    MouseHide();
    putimage(left, top, menuSaveUnder, COPY_PUT);
    MouseShow();
    std::free(menuSaveUnder);
    menuSaveUnder = nullptr;
    return result;
}
