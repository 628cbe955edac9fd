// The VIEW menu's commands: the mask of the desk's file list, all files, a
// typed mask or the programs, and the list shown again under it. SETTINGS is
// SettingsDialog. topRow stays where it was.
#include "kit/geometry.h"
#include "kit/kit.h"
#include "mouse/mouse.h"
#include "graphics/graph.h"
#include "shell/commands.h"
#include "shell/shell.h"

void ViewAll() {
    desktop.fileMask = "*.*";
    RefreshDesk();
}

// An accepted entry becomes the mask as typed, even an empty one (which
// lists nothing); Esc keeps the old mask. Either way the desk is repainted.
void ViewPartial() {
    const DeskBox& box = kFirstPromptBox;
    ShortString<255> mask;
    OpenDialog(box.left, box.top, box.right, box.bottom, desktop.blotColor, desktop.iconColor, "ENTER NEW MASK:");
    MouseHide();
    setcolor(desktop.iconColor);
    outtextxy(15, 20, ">");
    MouseShow();
    EditLine(20, 20, mask);
    if (EntryAccepted(mask)) desktop.fileMask = mask.view().substr(0, 80);
    RefreshDesk();
}

// "*.#" is the program view: the COM files, then the EXE files, then the
// BAT files.
void ViewPrograms() {
    desktop.fileMask = "*.#";
    RefreshDesk();
}
