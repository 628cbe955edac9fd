// FORMAT d: [/S]: asks, then moves everything on the drive to the desktop
// trash (never unlinking it), so the drive is empty and a mistake can be
// undone; a drive that is a file system of its own, whose only trash lies
// inside it, is erased for good after a second question. /S then puts
// COMMAND.COM on it. Folders that must never be emptied
// are refused before anything is asked.
#include "diskette/hostfiles.h"
#include "diskette/programs.h"
#include "diskette/utility.h"
#include "dos/dos.h"
#include "dos/dos_system.h"

// Exit codes as DOS's FORMAT gave them.
constexpr int kFormatDone = 0, kFormatStopped = 3, kFormatFailed = 4, kFormatDeclined = 5;

// The host file of the command interpreter to put on a system disk.
static std::string InterpreterFile() {
    std::string diskette = dos::SystemDisketteFolder();
    if (!diskette.empty()) return diskette + "/COMMAND.COM";
    std::string host;
    if (dos::HostPathOf("A:\\COMMAND.COM", host) == 0) return host;
    return {};
}

void FormatMain() {
    (void)dos::breakpending();
    bool system = false, haveDrive = false;
    int drive = 0;
    for (const std::string& w : CommandWords()) {
        std::string rest = w;
        // "/S" may be glued to the drive, as in "/SA:".
        while (rest.size() >= 2 && rest[0] == '/') {
            if (rest[1] != 's' && rest[1] != 'S') {
                dos::writeln("Invalid switch - " + rest.substr(0, 2));
                dos::halt(kFormatFailed);
            }
            system = true;
            rest = rest.substr(2);
        }
        if (rest.empty()) continue;
        if (haveDrive || !ParseDriveWord(rest, drive)) {
            dos::writeln(kBadDriveText);
            dos::halt(kFormatFailed);
        }
        haveDrive = true;
    }
    if (!haveDrive) {
        dos::writeln("Required parameter missing: the drive to format");
        dos::halt(kFormatFailed);
    }
    std::string letter = std::string(1, char('A' + drive)) + ":";
    std::string folder;
    if (int code = dos::DriveHostFolder(drive, folder)) {
        dos::writeln(DriveErrorText(code));
        dos::halt(kFormatFailed);
    }
    std::string refusal = EmptyingRefusal(drive);
    if (!refusal.empty()) {
        dos::writeln("Cannot format " + letter + " " + refusal);
        dos::halt(kFormatFailed);
    }
    dos::writeln("");
    dos::writeln("WARNING: ALL DATA ON DRIVE " + letter + " WILL BE LOST");
    // A drive that is a file system of its own has its only trash inside:
    // there its files would keep every byte. They can only be erased.
    const bool forGood = TrashIsInside(folder);
    if (forGood) dos::writeln("(it is a file system of its own: the desktop trash cannot take its files)");
    else dos::writeln("(its files go to the desktop trash)");
    if (!AskYesNo("Proceed with Format (Y/N)? ")) dos::halt(kFormatDeclined);
    int64_t done = 0;
    std::string why;
    if (forGood) {
        dos::writeln("Moved to the trash on " + letter + ", the files would stay on it.");
        if (!AskYesNo("Erase them for good, past recovery (Y/N)? ")) dos::halt(kFormatDeclined);
        if (!EraseContents(folder, done, why)) {
            dos::writeln("Cannot erase: " + why);
            dos::writeln("Format not complete: " + std::to_string(done) + " entries erased");
            dos::halt(kFormatFailed);
        }
    } else if (!TrashContents(folder, done, why)) {
        dos::writeln("Cannot move to the trash: " + why);
        dos::writeln("Format not complete: " + std::to_string(done) + " entries moved to the trash");
        dos::halt(kFormatFailed);
    }
    // Never an empty drive that is not.
    if (!EmptyButLostFound(folder)) {
        dos::writeln("Format not complete: the drive is not empty");
        dos::halt(kFormatFailed);
    }
    dos::writeln("Format complete");
    if (system) {
        std::string from = InterpreterFile();
        if (from.empty() || !CopyHostFile(from, folder + "/COMMAND.COM", why)) {
            dos::writeln("System not transferred" + (why.empty() ? std::string() : ": " + why));
            dos::halt(kFormatFailed);
        }
        dos::writeln("System transferred");
    }
    int64_t free = dos::diskfree(uint8_t(drive + 1));
    dos::writeln("");
    dos::writeln(Padded(dos::disksize(uint8_t(drive + 1)), 14) + " bytes total disk space");
    dos::writeln(Padded(free, 14) + " bytes available on disk");
    (void)kFormatStopped;
    dos::halt(kFormatDone);
}
