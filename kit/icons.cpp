// File icons: a square button with a picture by the entry's kind and the
// name on a label below; DrawIconGrid lays the list out seven to a row from
// the scroll position topRow.
#include <string_view>

#include "kit/geometry.h"
#include "kit/kit.h"
#include "mouse/mouse.h"
#include "graphics/graph.h"

std::string_view FileType(const FileEntry& entry) {
    const std::string_view name = entry.name.view();
    const size_t dot = name.find('.');
    const size_t start = dot == std::string_view::npos ? 0 : dot + 1;
    return name.substr(start, 3);  // a name without a dot: its first three
}

void DrawFileIcon(int16_t x, int16_t y, FileEntry entry) {
    SolidBevelPanel(x, y, 30, 30, kit->iconColor);
    setcolor(kit->foregroundColor);
    settextstyle(SMALL_FONT, HORIZ_DIR, 4);

    const std::string_view type = FileType(entry);
    const uint8_t* picture = docImage;
    if (entry.attr & dos::faDirectory) picture = folderImage;
    else if (type == "BAT") picture = batchImage;
    else if (type == "EXE" || type == "COM") picture = programImage;
    putimage(x + 2, y + 2, picture, XOR_PUT);

    // The label is centred on the button's middle column by an estimate of
    // 6 pixels a character, the dot not counted.
    int n = entry.name.size();
    if (entry.name.view().find('.') != std::string_view::npos) n--;
    const int width = 6 * n, half = 6 * (n / 2);
    const int lx = x + 15 - half;
    const int16_t back = int16_t(kit->foregroundColor ^ kit->maxColor);
    FillBox(int16_t(lx - 2), y + 32, int16_t(width + 5), 10, back, SOLID_FILL, back);
    setcolor(kit->foregroundColor);
    outtextxy(lx, y + 32, entry.name);
}

void DrawIconGrid() {
    MouseHide();
    const int count = kit->fileCount < kMaxFiles ? kit->fileCount : kMaxFiles;
    int i = kGridColumns * kit->topRow;  // 0-based index of the first entry shown
    for (int r = 0; r <= kit->gridRows; ++r)
        for (int c = 0; c < kGridColumns && i < count; ++c, ++i)
            DrawFileIcon(SlotX(c), SlotY(r), kit->fileList[i]);
    MouseShow();
}
