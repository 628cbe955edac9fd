// The file list: up to 256 entries of the current directory that match the
// view mask, in the order DOS returns them, and the grid's scroll limit.
#include <string_view>

#include "kit/kit.h"
#include "dos/dos.h"

// Appends the entries matching mask, leaving out the volume label and the
// names that begin with "." (the directory's "." and ".." entries).
static void ScanFiles(std::string_view mask) {
    const ShortString<80> pattern(mask);
    dos::findfirst(pattern, dos::faAnyFile, kit->selected);
    while (dos::doserror == 0) {
        if (kit->fileCount == kMaxFiles) break;  // the list is full
        const FileEntry& found = kit->selected;
        const bool dotName = !found.name.empty() && found.name[0] == '.';
        if (!(found.attr & dos::faVolumeID) && !dotName) {
            kit->fileList[kit->fileCount] = found;
            kit->fileCount++;
        }
        dos::findnext(kit->selected);
    }
}

void BuildFileList() {
    for (FileEntry& slot : kit->fileList) slot.name.clear();
    kit->fileCount = 0;
    if (kit->fileMask == "*.#") {  // the program view
        ScanFiles("*.COM");
        ScanFiles("*.EXE");
        ScanFiles("*.BAT");
    } else {
        ScanFiles(kit->fileMask);
    }
    kit->selected.name.clear();
    // The index of the last row that holds an entry, 0 for an empty list.
    kit->lastTopRow = uint8_t(kit->fileCount / 7);
    if (kit->fileCount % 7 == 0 && kit->lastTopRow > 0) kit->lastTopRow--;
}
