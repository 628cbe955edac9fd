// The pieces every menu command's prompt shares: the box with its marker
// and entry, the screen put back under the first box, the desk repainted.
#include "kit/geometry.h"
#include "kit/kit.h"
#include "mouse/mouse.h"
#include "graphics/graph.h"
#include "shell/commands.h"
#include "shell/shell.h"

bool EntryAccepted(const ShortString<255>& entry) { return !IsCancelValue(entry); }

void PromptEntry(const DeskBox& box, std::string_view title, ShortString<255>& entry) {
    OpenDialog(box.left, box.top, box.right, box.bottom, desktop.blotColor, desktop.iconColor, title);
    MouseHide();
    setcolor(desktop.iconColor);
    outtextxy(25, 30, ">");
    MouseShow();
    EditLine(30, 30, entry);
}

void RestoreFirstPrompt() {
    MouseHide();
    ResetViewport();
    putimage(kFirstPromptBox.left, kFirstPromptBox.top, desktop.saveUnder, COPY_PUT);
    MouseShow();
}

void RefreshDesk() {
    BuildFileList();
    DrawWorkArea();
    DrawIconGrid();
    desktop.desktopRedrawn = true;
}
