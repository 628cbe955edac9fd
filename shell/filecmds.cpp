// The FILE menu's commands: COPY, RENAME and DELETE take a path or mask in
// prompt boxes prefilled with the selected icon's name and hand it to the
// mask operations; GET INFO shows the selected entry; PRINT and MOVE only
// say they are not available. RunCommand has saved the first prompt's area
// into saveUnder before any of them draws.
#include <charconv>
#include <string_view>

#include "fileops/maskops.h"
#include "kit/geometry.h"
#include "kit/kit.h"
#include "mouse/mouse.h"
#include "dos/dos.h"
#include "graphics/graph.h"
#include "shell/commands.h"
#include "shell/shell.h"

// The second prompt box hangs below the first, over its lower half, so
// restoring the second and then the first gives back the screen exactly.
static constexpr const DeskBox& kFirst = kFirstPromptBox;
static constexpr const DeskBox& kSecond = kSecondPromptBox;

// The longest text the mask operations take. A longer entry is not cut to
// fit, since the cut path can name another file (README.OLD cut to README)
// or the files of a folder; such an entry names nothing.
static constexpr int kOperationText = 80;

static bool FitsOperation(const ShortString<255>& entry) { return entry.size() <= kOperationText; }

// Saves the area of the second box, then opens it and edits entry.
static void SecondPrompt(std::string_view title, ShortString<255>& entry) {
    MouseHide();
    getimage(kSecond.left, kSecond.top, kSecond.right, kSecond.bottom, desktop.saveUnder2);
    MouseShow();
    PromptEntry(kSecond, title, entry);
}

// The second box's image holds the lower part of the first box, which the
// first box's image then covers.
static void RestoreBothBoxes() {
    MouseHide();
    ResetViewport();
    putimage(kSecond.left, kSecond.top, desktop.saveUnder2, COPY_PUT);
    putimage(kFirst.left, kFirst.top, desktop.saveUnder, COPY_PUT);
    MouseShow();
}

// The first failure of a mask operation, said once after its loop (a
// write-protected disk, access denied, a full disk). The message waits for
// a click, with the pointer.
static void ReportRefusal(int code) {
    if (code == 0) return;
    MouseShow();
    ReportIoError(code);
    MouseHide();
}

void CopyCommand() {
    ShortString<255> first = desktop.selected.name, second;
    PromptEntry(kFirst, "COPY FROM PATH:", first);
    MouseHide();  // until the command ends
    if (EntryAccepted(first) && !first.empty()) {
        SecondPrompt("COPY TO PATH:", second);
        if (EntryAccepted(second)) {  // an empty target is the current directory
            if (FitsOperation(first) && FitsOperation(second))
                ReportRefusal(CopyFiles(first, second, desktop.selected));
            RefreshDesk();
        } else {
            RestoreBothBoxes();
        }
    } else {
        RestoreFirstPrompt();
    }
    MouseShow();
}

static ShortString<12> Decimal(int32_t value) {
    char digits[12];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return ShortString<12>(std::string_view(digits, size_t(end - digits)));
}

// "label" followed by the numbers, each after its separator: "DATE: 3/7/1980".
static void DrawFigures(int16_t y, std::string_view label, char separator, const uint16_t (&figures)[3]) {
    ShortString<40> line = label;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) line.append(separator);
        line.append(Decimal(figures[i]));
    }
    outtextxy(20, y, line);
}

// The attribute words stand on successive lines: after each word the
// position goes back 6 pixels per character and down a line.
static void DrawAttributeWords(uint8_t attr) {
    struct Word { uint8_t bit; std::string_view text; int16_t back; };
    static constexpr Word kWords[] = {
        {dos::faReadOnly, "READONLY", -48}, {dos::faSysFile, "SYSTEM", -36},
        {dos::faVolumeID, "VOLUME ID", -54}, {dos::faArchive, "ARCHIVE", -42},
        {dos::faDirectory, "DIRECTORY", 0},
    };
    moveto(50, 65);
    outtext((attr & dos::faHidden) ? "HIDDEN" : "NORMAL");
    moverel(-36, 10);
    for (const Word& w : kWords) {
        if ((attr & w.bit) == 0) continue;
        outtext(w.text);
        moverel(w.back, 10);
    }
    rectangle(35, 60, 105, gety() + 5);  // as many lines high as there are words
}

void GetInfoCommand() {
    // With no icon selected the record still holds the rest of the last
    // search (the volume label's attribute and date); the box shows the
    // empty entry instead.
    FileEntry entry = desktop.selected;
    if (entry.name.empty()) {
        entry.attr = 0;
        entry.time = 0;
        entry.size = 0;
    }
    MouseHide();
    getimage(kGetInfoBox.left, kGetInfoBox.top, kGetInfoBox.right, kGetInfoBox.bottom, desktop.saveUnder);
    MouseShow();
    OpenDialog(kGetInfoBox.left, kGetInfoBox.top, kGetInfoBox.right, kGetInfoBox.bottom, desktop.blotColor,
               desktop.iconColor, "");
    MouseHide();
    setcolor(desktop.iconColor);
    outtextxy(40, 5, entry.name);
    ShortString<40> size(std::string_view("SIZE: "));
    size.append(Decimal(entry.size));
    outtextxy(20, 25, size);
    dos::DateTime when;
    dos::unpacktime(entry.time, when);
    DrawFigures(35, "DATE: ", '/', {when.month, when.day, when.year});
    DrawFigures(45, "TIME: ", ':', {when.hour, when.min, when.sec});
    DrawAttributeWords(entry.attr);
    outtextxy(25, 123, "CLICK TO CONTINUE");
    MouseShow();
    MouseWaitClick();
    MouseHide();
    ResetViewport();
    putimage(kGetInfoBox.left, kGetInfoBox.top, desktop.saveUnder, COPY_PUT);
    MouseShow();
}

void DeleteCommand() {
    ShortString<255> first = desktop.selected.name;
    PromptEntry(kFirst, "DELETE PATH:", first);
    if (EntryAccepted(first) && !first.empty()) {
        if (FitsOperation(first)) {
            MouseHide();
            ReportRefusal(DeleteFiles(first, desktop.selected));
            MouseShow();
        }
        RefreshDesk();
    } else {
        RestoreFirstPrompt();
    }
}

void RenameCommand() {
    ShortString<255> first = desktop.selected.name, second;
    PromptEntry(kFirst, "OLD PATH NAME:", first);
    if (EntryAccepted(first) && !first.empty()) {
        SecondPrompt("NEW PATH NAME:", second);
        if (EntryAccepted(second) && !second.empty()) {
            if (FitsOperation(first) && FitsOperation(second)) {
                MouseHide();
                ReportRefusal(RenameFiles(first, second, desktop.selected));
                MouseShow();
            }
            RefreshDesk();
        } else {
            RestoreBothBoxes();
        }
    } else {
        RestoreFirstPrompt();
    }
}

// The notice over the first prompt; a click ends it.
static void ShowNotice(std::string_view title) {
    OpenDialog(kFirst.left, kFirst.top, kFirst.right, kFirst.bottom, desktop.blotColor, desktop.iconColor, title);
    MouseHide();
    outtextxy(25, 20, "    in this version!");
    outtextxy(25, 35, "CLICK TO CONTINUE");
    MouseShow();
    MouseWaitClick();
}

static void PrintCommand() {
    ShortString<255> first = desktop.selected.name;
    PromptEntry(kFirst, "PRINT PATH:", first);
    if (EntryAccepted(first) && !first.empty()) ShowNotice("Sorry, Print not available");
    RestoreFirstPrompt();
}

static void MoveCommand() {
    ShortString<255> first = desktop.selected.name, second;
    PromptEntry(kFirst, "MOVE FROM PATH:", first);
    MouseHide();  // until the command ends
    if (EntryAccepted(first) && !first.empty()) {
        SecondPrompt("MOVE TO PATH:", second);
        if (EntryAccepted(second)) ShowNotice("Sorry, Move not available");
        RestoreBothBoxes();
    } else {
        RestoreFirstPrompt();
    }
    MouseShow();
}

void NotAvailableNotice(uint8_t entry) {
    if (entry == 4) PrintCommand();
    if (entry == 6) MoveCommand();
}
