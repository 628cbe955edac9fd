// The menu bar: MenuBarClick maps a press to the parent-directory box or to
// one of the five menus, OpenMenu pulls the menu down and clears the icon
// selection afterwards, RunCommand routes (menu, entry) through the command
// table below.
#include "fileops/pulldown.h"
#include "kit/geometry.h"
#include "kit/kit.h"
#include "mouse/mouse.h"
#include "dos/dos.h"
#include "graphics/graph.h"
#include "shell/commands.h"
#include "shell/shell.h"

// The entries of each menu, apostrophe between them.
static constexpr std::string_view kMenuTexts[kMenuCount] = {
    "QEB DOS Shell'(c) 2026 The QEB project'The QEB developers",
    "COPY'GET INFO'DELETE'PRINT'RENAME'MOVE",
    "ALL'PARTIAL'PROGRAMS'*-----*'SETTINGS",
    "LABEL'DISKCOPY'CHKDSK'FORMAT'FORMAT/S",
    "MKDIR'CHDIR'RMDIR'*-----*'RUN",
};

using Command = void (*)();

static void Nothing() {}
static void Print() { NotAvailableNotice(4); }
static void Move() { NotAvailableNotice(6); }
static void Label() { DiskCommand(1); }
static void DiskCopy() { DiskCommand(2); }
static void CheckDisk() { DiskCommand(3); }
static void Format() { DiskCommand(4); }
static void FormatSystem() { DiskCommand(5); }
static void ShowPendingError() { ReportIoError(dos::ioresult()); }  // normally 0: nothing shown

// Entry 1 of each menu first; entries past a row's end do nothing.
static constexpr int kMostEntries = 6;
static constexpr Command kCommands[kMenuCount][kMostEntries] = {
    {Nothing, Nothing, Nothing},
    {CopyCommand, GetInfoCommand, DeleteCommand, Print, RenameCommand, Move},
    {ViewAll, ViewPartial, ViewPrograms, Nothing, SettingsDialog},
    {Label, DiskCopy, CheckDisk, Format, FormatSystem},
    {MakeDirCommand, ChangeDirCommand, RemoveDirCommand, ShowPendingError, RunByPathCommand},
};

void RunCommand(uint8_t menu, uint8_t entry) {
    // The standard prompt's area, saved before any command draws.
    const DeskBox& box = kFirstPromptBox;
    MouseHide();
    getimage(box.left, box.top, box.right, box.bottom, desktop.saveUnder);
    MouseShow();
    if (menu >= 1 && menu <= kMenuCount && entry >= 1 && entry <= kMostEntries) {
        const Command command = kCommands[menu - 1][entry - 1];
        if (command != nullptr) command();
    }
    ResetViewport();
}

void OpenMenu(uint8_t menu, uint16_t buttons) {
    desktop.desktopRedrawn = false;
    const ShortString<80> text(kMenuTexts[menu - 1]);
    const uint8_t entry = PullDownMenu(kMenus[menu - 1].boxX, kMenuTop, desktop.iconColor, buttons, text);
    RunCommand(menu, entry);
    // A command that repainted the desk took the highlight with it.
    MouseHide();
    if (!desktop.desktopRedrawn && desktop.hasSelection)
        putimage(desktop.selX, desktop.selY, highlightImage, XOR_PUT);
    MouseShow();
    desktop.selected.name.clear();
    desktop.selected.size = 0;
    desktop.selected.attr = 0;
    desktop.selected.time = 0;
    desktop.hasSelection = false;
}

// One level up. In a root the change fails, and that is not reported: the
// desk keeps its page and its selection.
static void ParentDirectory() {
    dos::chdir("..");
    if (dos::ioresult() != 0) {
        desktop.arrowRepeating = false;
        return;
    }
    ShowNewDirectory();
    PaceHeldPress();  // a held box climbs a level at a time, paced like a key
}

void MenuBarClick(uint16_t x, uint16_t buttons) {
    if (Within(x, kParentBoxLeft, kParentBoxRight)) {
        ParentDirectory();
    } else {
        for (int menu = 1; menu <= kMenuCount; ++menu)
            if (Within(x, kMenus[menu - 1].zoneLeft, kMenus[menu - 1].zoneRight)) OpenMenu(uint8_t(menu), buttons);
    }
    // What is left of the press's release count is dropped.
    if (buttons & 1) MouseGetRelease(0, mouseRegs);
    if (buttons & 2) MouseGetRelease(1, mouseRegs);
}
