// DISKCOPY s: t:: copies the whole tree of drive s onto drive t, asking first
// when t is not empty, whose old contents go to the desktop trash. Nothing
// of s is ever changed.
#include <filesystem>

#include "diskette/hostfiles.h"
#include "diskette/programs.h"
#include "diskette/utility.h"
#include "dos/dos.h"
#include "dos/dos_system.h"

// Checks run from cheapest to most drastic: the two drive words, the host folders behind them, how
// those folders lie to each other, then whether the target may be written and emptied. Only after
// all of these pass is the user asked and the target cleared, and the tree copy comes last. The
// program ends through a halt with one of these codes: 3 when the user says no or breaks off, 4
// for a refusal or failure.
constexpr int kCopyDone = 0, kCopyStopped = 3, kCopyFailed = 4;

// Handed to CopyTree as its progress callback; false asks it to stop. The carriage return makes
// each count overwrite the last one, so the line is left open for the caller to end.
static bool CopyStep(const TreeFigures& f) {
    if (dos::breakpending()) return false;
    if (f.entries % 1000 == 0) dos::write("\r" + Padded(f.entries, 10) + " entries copied");
    return true;
}

// The path must not be empty, since back() is read unchecked. The root "/" stays as it is.
static std::string Slashed(const std::string& f) { return f.back() == '/' ? f : f + "/"; }

// a is b or a folder inside it.
static bool Within(const std::string& a, const std::string& b) {
    // The closing slashes keep a shared prefix from counting: "/a/bc/" does not begin with
    // "/a/b/", while "/a/b/c/" does. Equal paths count as within. Only text is compared, so both
    // paths should be spelled the same way.
    return Slashed(a).compare(0, Slashed(b).size(), Slashed(b)) == 0;
}

[[noreturn]] static void Fail(const std::string& line) {
    dos::writeln(line);
    dos::halt(kCopyFailed);
}


void DiskcopyMain() {
    (void)dos::breakpending();
    std::vector<std::string> words = CommandWords();
    int source = 0, target = 0;
    if (words.size() != 2 || !ParseDriveWord(words[0], source) || !ParseDriveWord(words[1], target))
        Fail("Give the two drives: DISKCOPY s: t:");
    std::string from, to;
    if (int code = dos::DriveHostFolder(source, from)) Fail(DriveErrorText(code));
    if (int code = dos::DriveHostFolder(target, to)) Fail(DriveErrorText(code));
    if (source == target) Fail("Source and target are the same drive");
    if (from == to) Fail("Source and target are the same folder");
    const char* home = std::getenv("HOME");
    for (const std::string* f : {&from, &to}) {
        if (SameFolder(*f, "/"))
            Fail("Cannot copy: " + std::string(f == &from ? "source" : "target") + " is the host's root folder");
        if (home && SameFolder(*f, home))
            Fail("Cannot copy: " + std::string(f == &from ? "source" : "target") + " is the home folder");
    }
    if (SameFolder(from, to)) Fail("Source and target are the same folder");
    if (Within(to, from)) Fail("Cannot copy: the target lies inside the source");
    if (Within(from, to)) Fail("Cannot copy: the source lies inside the target");
    if (int code = dos::WriteProtection(target)) Fail(std::string(dos::DosErrorText(code)));
    // Asked even when the target turns out to be empty.
    std::string refusal = EmptyingRefusal(target);
    if (!refusal.empty()) Fail("Cannot copy onto " + std::string(1, char('A' + target)) + ": " + refusal);

    std::string t = std::string(1, char('A' + target)) + ":";
    if (!FolderIsEmpty(to)) {
        // The target's old files must not land in the source.
        std::error_code ec;
        // Links are resolved so that the prefix test sees the real place; if that fails, the plain
        // path is tested instead.
        std::string trash = std::filesystem::weakly_canonical(TrashFolder(), ec).string();
        if (Within(ec ? TrashFolder() : trash, from))
            Fail("Cannot copy: the source holds the desktop trash, where the target's files would go");
        int64_t moved = 0;
        std::string why;
        if (TrashIsInside(to)) {
            // Its only trash lies inside it: the old files can only be erased.
            dos::writeln("Target disk " + t + " is not empty, and a file system of its own:");
            dos::writeln("moved to the trash on " + t + ", its files would stay on it.");
            // A no to either question ends here with the target still untouched.
            if (!AskYesNo("Proceed with copy (Y/N)? ")) dos::halt(kCopyStopped);
            if (!AskYesNo("Erase its files for good, past recovery (Y/N)? ")) dos::halt(kCopyStopped);
            if (!EraseContents(to, moved, why)) Fail("Cannot erase: " + why);
        } else {
            dos::writeln("Target disk " + t + " is not empty: its files go to the desktop trash");
            if (!AskYesNo("Proceed with copy (Y/N)? ")) dos::halt(kCopyStopped);
            if (!TrashContents(to, moved, why)) Fail("Cannot move to the trash: " + why);
        }
        // Looks again after the clearing, so the copy never starts over leftovers.
        if (!EmptyButLostFound(to)) Fail("Cannot copy: the target is not empty");
    }
    dos::writeln("Copying drive " + std::string(1, char('A' + source)) + ": onto " + t);
    TreeFigures copied;
    std::string why;
    bool whole = CopyTree(from, to, copied, CopyStep, why);
    // Ends the open progress line, which is certain to exist only from 1000 entries on.
    if (copied.entries >= 1000) dos::writeln("");
    if (!whole) {
        dos::writeln(why == "stopped" ? std::string("^C") : "Copy failed: " + why);
        dos::writeln("Copy not complete: " + std::to_string(copied.files) + " files copied");
        dos::halt(why == "stopped" ? kCopyStopped : kCopyFailed);
    }
    dos::writeln("Copy complete: " + std::to_string(copied.files) + " files, " + std::to_string(copied.dirs) +
                 " directories");
    dos::halt(kCopyDone);
}
