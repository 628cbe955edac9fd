// The DISK menu's commands, which run a DOS disk utility from the utility
// directory with graphics closed and build the whole desktop again, and the
// DRAWERS menu's: make, change to and remove a directory, and RUN, which
// starts a program by its path. RunCommand has saved the prompt's area into
// saveUnder before any of them draws.
#include <string_view>

#include "fileops/pathtext.h"
#include "kit/geometry.h"
#include "kit/kit.h"
#include "mouse/mouse.h"
#include "dos/dos.h"
#include "graphics/graph.h"
#include "shell/commands.h"
#include "shell/shell.h"

static constexpr const DeskBox& kBox = kFirstPromptBox;

// The longest path RUN hands on. A longer entry is not cut to fit, which
// could name another program; it names none.
static constexpr int kRunPathText = 80;

struct DiskUtility {
    std::string_view title;    // of the drive prompt
    std::string_view program;  // in the utility directory
    std::string_view tailHead; // before the entry in the command tail
    bool pause;                // the report stays until Enter (after a failure it always does)
    bool listChanges;          // the disk's files may be others afterwards
};

// DISK menu entries 1 to 5.
static constexpr DiskUtility kDiskUtilities[5] = {
    {"ENTER DRIVE TO LABEL (ie. a:)", "LABEL.COM", " ", false, false},
    {"ENTER DRIVE(s) TO COPY (ie. a: b:)", "DISKCOPY.COM", " ", false, true},
    {"ENTER DRIVE TO CHECK (ie. a:)", "CHKDSK.COM", " ", true, false},
    {"ENTER DRIVE TO FORMAT (ie. a:)", "FORMAT.COM", " ", false, true},
    {"ENTER DRIVE TO FORMAT (ie. a:)", "FORMAT.COM", "/S ", false, true},
};
static constexpr uint8_t kCheckDisk = 3, kFormat = 4;

void DiskCommand(uint8_t entry) {
    if (entry < 1 || entry > 5) return;
    const DiskUtility& utility = kDiskUtilities[entry - 1];
    if (entry >= kFormat) {  // the screen is still what RunCommand saved
        MouseHide();
        getimage(kBox.left, kBox.top, kBox.right, kBox.bottom, desktop.saveUnder);
        MouseShow();
    }
    ShortString<255> drive;
    PromptEntry(kBox, utility.title, drive);
    // An entry that would not fit whole in the command tail is not cut: the
    // utility would get other words than were typed.
    const bool fits = utility.tailHead.size() + size_t(drive.size()) <= size_t(ShortString<255>::capacity());
    if (!EntryAccepted(drive) || (drive.empty() && entry != kCheckDisk) || !fits) {
        RestoreFirstPrompt();
        return;
    }
    if (drive.empty()) drive = desktop.currentDir.view().substr(0, 2);  // the current drive, "C:"

    ShortString<255> tail = utility.tailHead;
    tail.append(drive);
    closegraph();
    dos::exec(UtilityProgram(utility.program), tail);
    // After a failure (a refusal, a utility that cannot start) the pause
    // comes too, so its message can be read.
    const bool failed = dos::doserror != 0 || dos::dosexitcode() != 0;
    if (utility.pause || failed) {
        dos::write("Press return to continue.");
        dos::readln();
    }
    StartGraphics();
    MouseStart(desktop.graphDriver);
    DrawDesktop();
    DrawDriveBar();
    if (utility.listChanges) BuildFileList();
    DrawWorkArea();
    DrawIconGrid();
    desktop.desktopRedrawn = true;
}

// MKDIR, CHDIR and RMDIR: the entry goes to DOS as typed (an empty one
// too), its error is shown, and the desk is repainted, which also takes the
// box away. topRow stays where it was, also in a new directory.
static void DirectoryCommand(std::string_view title, bool upperCase, void (*operation)(std::string_view)) {
    ShortString<255> path;
    PromptEntry(kBox, title, path);
    if (upperCase) path = UpperCase(path);
    if (EntryAccepted(path)) operation(path);
    ReportIoError(dos::ioresult());
    RefreshDesk();
}

void MakeDirCommand() { DirectoryCommand("ENTER NEW PATH (make)", true, dos::mkdir); }

void ChangeDirCommand() { DirectoryCommand("ENTER NEW PATH (go)", false, dos::chdir); }

void RemoveDirCommand() { DirectoryCommand("ENTER OLD PATH (remove)", true, dos::rmdir); }

// An entry that ends where a file name would begin: the path reader would
// make the mask "*.*" of it, which has an extension but names no program.
static bool NamesNoFile(const ShortString<255>& entry) {
    if (entry.empty() || entry == "." || entry == "..") return true;
    const char last = entry[entry.size() - 1];
    return last == ':' || last == '\\';
}

void RunByPathCommand() {
    ShortString<255> entry;
    PromptEntry(kBox, "ENTER PATH & FILENAME (a:\\qeb.exe)", entry);
    entry = UpperCase(entry);
    ShortString<80> dir = entry;
    ShortString<12> name;
    size_t dot = std::string_view::npos;
    if (entry.size() <= kRunPathText && !NamesNoFile(entry)) {
        ParsePathMask(dir, name);  // dir keeps the directory part, name the rest
        dot = name.view().find('.');
    }
    if (dot == std::string_view::npos) {  // no program named: Esc, an empty entry, no extension
        RestoreFirstPrompt();
        return;
    }
    ShortString<80> program = dir;
    program.append(name);
    LaunchProgram(program, name.view().substr(dot + 1));
    if (desktop.desktopRedrawn) {  // the tail was cancelled: only the RUN box is left to remove
        RestoreFirstPrompt();
        desktop.desktopRedrawn = false;
    } else {
        RefreshDesk();
    }
}
