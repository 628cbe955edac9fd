// CHKDSK [d:] [/F]: the volume label and the drive's figures over its whole
// tree. Nothing is repaired: a host folder keeps no allocation table.
#include "diskette/hostfiles.h"
#include "diskette/programs.h"
#include "diskette/utility.h"
#include "dos/dos.h"
#include "dos/dos_system.h"

// Progress on a large tree, and Ctrl-C, between entries.
static bool ChkdskStep(const TreeFigures& f) {
    // The break is tested before the progress line, so a pending Ctrl-C ends the walk at this
    // entry: WalkTree returns false as soon as this does.
    if (dos::breakpending()) return false;
    // WalkTree counts an entry before calling here, so the count is never 0. With 12,000 entries
    // the line appears at 5,000 and 10,000, the carriage return putting one over the other.
    if (f.entries % 5000 == 0) dos::write("\r" + Padded(f.entries, 12) + " entries checked");
    return true;
}

void ChkdskMain() {
    (void)dos::breakpending();
    // Without a drive word the current drive is checked. Drives are numbered from 0 here, so a
    // directory starting with "C" gives 2.
    int drive = dos::getdir(0)[0] - 'A';
    (void)dos::ioresult();
    bool fix = false;
    for (const std::string& w : CommandWords()) {
        if (w == "/F" || w == "/f") fix = true;
        else if (w[0] == '/') {
            dos::writeln("Invalid switch - " + w);
            dos::halt(1);
        } else if (!ParseDriveWord(w, drive)) {
            dos::writeln(kBadDriveText);
            dos::halt(1);
        }
    }
    std::string folder;
    if (int code = dos::DriveHostFolder(drive, folder)) {
        dos::writeln(DriveErrorText(code));
        dos::halt(1);
    }
    std::string label = VolumeLabel(drive);
    dos::writeln("");
    dos::writeln(label.empty() ? " Volume in drive " + std::string(1, char('A' + drive)) + " has no label"
                               : " Volume " + label);
    TreeFigures f;
    bool whole = WalkTree(folder, f, ChkdskStep);
    // The progress line ends without a newline, so the cursor is moved off it, but only if the
    // walk was long enough to print one.
    if (f.entries >= 5000) dos::writeln("");
    if (!whole) {
        dos::writeln("^C");
        dos::writeln("CHKDSK stopped: the figures are not complete");
        dos::halt(3);
    }
    // These two calls number drives from 1, hence the added one: A: is 0 in this function and 1
    // here.
    int64_t size = dos::disksize(uint8_t(drive + 1)), free = dos::diskfree(uint8_t(drive + 1));
    dos::writeln("");
    dos::writeln(Padded(size, 14) + " bytes total disk space");
    dos::writeln(Padded(f.hiddenBytes, 14) + " bytes in " + std::to_string(f.hidden) + " hidden files");
    dos::writeln(Padded(f.dirBytes, 14) + " bytes in " + std::to_string(f.dirs) + " directories");
    dos::writeln(Padded(f.fileBytes, 14) + " bytes in " + std::to_string(f.files) + " user files");
    dos::writeln(Padded(free, 14) + " bytes available on disk");
    if (f.unreadable) dos::writeln(std::to_string(f.unreadable) + " directories could not be read");
    if (fix) {
        dos::writeln("");
        dos::writeln("Nothing to fix: a host folder keeps no allocation table");
    }
    dos::halt(0);
}
