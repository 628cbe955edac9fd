// The whole desktop picture: DrawDesktop draws the window frame with its
// fixed boxes and then the work area; DrawWorkArea redraws what follows the
// directory, the disk and the scroll position. Left and top elements stand
// at fixed places laid out for 640 columns, right and bottom ones follow
// maxX and maxY.
#include <cstdint>
#include <string_view>

#include "kit/geometry.h"
#include "kit/kit.h"
#include "mouse/mouse.h"
#include "dos/dos.h"
#include "graphics/graph.h"

// Kilobytes in decimal digits, no leading blanks or zeros. The division
// truncates, so a drive reported as invalid (-1 bytes) shows 0.
ShortString<40> KilobyteText(std::string_view prefix, int64_t bytes) {
    int64_t k = bytes / 1024;
    ShortString<40> text(prefix);
    if (k < 0) {
        text.append('-');
        k = -k;
    }
    char digits[20];
    int n = 0;
    do digits[n++] = char('0' + k % 10); while ((k /= 10) > 0);
    while (n > 0) text.append(digits[--n]);
    text.append('k');
    return text;
}

static void Glyph(int x, int y, char code) {
    setcolor(kit->iconColor);
    outtextxy(x, y, std::string_view(&code, 1));
}

// A raised box with a solid face two pixels inside its bevel.
static void SolidPanel(int x, int y, int w, int h) {
    SolidBevelPanel(int16_t(x), int16_t(y), int16_t(w), int16_t(h), kit->deskColor);
}

void DrawDesktop() {
    const int maxX = kit->maxX, maxY = kit->maxY;
    const int16_t desk = kit->deskColor;
    settextstyle(SMALL_FONT, HORIZ_DIR, 4);
    MouseHide();
    // The panels below and the work area cover everything inside the frame,
    // so the frame's backdrop would never show; the title bar and the scroll
    // bar's track are drawn by DrawWorkArea.
    DrawFrameEdges(0, 0, int16_t(maxX), int16_t(maxY));

    BevelPanel(7, 7, 17, 17, desk);
    BevelPanel(25, 7, 17, 17, desk);

    // The close box: a cross under a small raised square.
    SolidPanel(maxX - 42, 7, 17, 17);
    setcolor(kit->iconColor);
    line(maxX - 40, 9, maxX - 27, 22);
    line(maxX - 40, 22, maxX - 27, 9);
    setcolor(kit->foregroundColor);
    moveto(maxX - 38, 20);
    lineto(maxX - 38, 11);
    lineto(maxX - 29, 11);
    setcolor(kit->backgroundColor);
    lineto(maxX - 29, 20);
    lineto(maxX - 38, 20);

    BevelPanel(int16_t(maxX - 24), 7, 17, 17, desk);

    // The scroll arrows are glyphs of the 8x8 font.
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 0);
    BevelPanel(int16_t(maxX - 24), 25, 17, 17, desk);
    Glyph(maxX - 18, 29, 30);
    BevelPanel(int16_t(maxX - 24), int16_t(maxY - 42), 17, 17, desk);
    Glyph(maxX - 18, maxY - 35, 31);
    settextstyle(SMALL_FONT, HORIZ_DIR, 4);

    SolidPanel(7, maxY - 24, 17, 17);
    // The page label shows the first row on the desk, from "#1" on.
    SolidPanel(maxX - 42, maxY - 24, 17, 17);
    const char page[] = {'#', char(49 + kit->topRow)};
    setcolor(kit->iconColor);
    outtextxy(maxX - 38, maxY - 20, std::string_view(page, 2));
    BevelPanel(int16_t(maxX - 24), int16_t(maxY - 24), 17, 17, desk);

    DrawWorkArea();
    MouseShow();
}

// The volume label of the current drive, found from its root; DOS puts a
// dot after the eighth character of a longer label, which is not shown.
static ShortString<12> VolumeLabel() {
    kit->selected.name.clear();
    dos::findfirst("*.*", dos::faVolumeID, kit->selected);
    if (dos::doserror != 0) kit->selected.name.clear();
    ShortString<12>& name = kit->selected.name;
    const size_t dot = name.view().find('.');
    if (dot != std::string_view::npos) {
        for (int i = int(dot); i + 1 < name.size(); ++i) name[i] = name[i + 1];
        name.len--;
    }
    return name;
}

void DrawWorkArea() {
    const int maxX = kit->maxX, maxY = kit->maxY;
    MouseHide();
    FillBox(7, 25, int16_t(maxX - 32), int16_t(maxY - 50), kit->blotColor, kit->deskPattern, kit->blotColor);
    settextstyle(SMALL_FONT, HORIZ_DIR, 4);

    // The title bar with the current directory.
    SolidPanel(43, 7, maxX - 86, 17);
    kit->currentDir = dos::getdir(0);
    setcolor(kit->iconColor);
    outtextxy(50, 9, kit->currentDir);

    // The menu bar: the parent-directory box, then the five titles.
    SolidPanel(kParentPanelX, kBarPanelTop, kParentPanelWidth, kBarPanelHeight);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 0);
    Glyph(12, 29, 29);
    settextstyle(SMALL_FONT, HORIZ_DIR, 4);
    static constexpr std::string_view titles[kMenuCount] = {" QEB ", " FILE ", " VIEW ", " DISK ", " DRAWERS "};
    for (int i = 0; i < kMenuCount; ++i) {
        const TitlePanel& m = kTitlePanels[i];
        SolidPanel(m.x, kBarPanelTop, m.width, kBarPanelHeight);
        setcolor(kit->iconColor);
        moveto(getx() + m.offset, kBarPanelTop + 1);  // the bevel left the position at (x, 38)
        outtext(titles[i]);
    }

    // The status boxes: size, volume label, free space.
    SolidPanel(25, maxY - 24, 195, 17);
    SolidPanel(221, maxY - 24, maxX - 460, 17);
    SolidPanel(maxX - 238, maxY - 24, 195, 17);
    dos::chdir("\\");
    ReportIoError(dos::ioresult());
    const ShortString<12> label = VolumeLabel();
    setcolor(kit->iconColor);
    outtextxy(43, maxY - 20, KilobyteText("SIZE: ", dos::disksize(0)));
    outtextxy(311 - 7 * (label.size() / 2), maxY - 20, label);
    // The free space stays in the right-hand box on every screen width.
    outtextxy(maxX - 154, maxY - 20, KilobyteText("FREE: ", dos::diskfree(0)));
    dos::chdir(kit->currentDir);
    kit->selected.name.clear();

    DrawDriveBar();

    // The scroll thumb moves by a whole step per row.
    const int step = kit->lastTopRow > 0 ? (maxY - 103) / kit->lastTopRow : 0;
    BevelPanel(int16_t(maxX - 24), 43, 17, int16_t(maxY - 86), kit->deskColor);
    FillBox(int16_t(maxX - 22), int16_t(45 + step * kit->topRow), 13, 13, kit->iconColor, INTERLEAVE_FILL,
            kit->iconColor);
    MouseShow();
}
