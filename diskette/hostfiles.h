// The host-side work of CHKDSK, FORMAT and DISKCOPY over the host's own
// calls: a walk of a drive's tree that stays on its own file system and
// follows no link to a folder, the trash's folder, and erasing for good.
// The moves to the trash and the copies are in hosttrash.h.
#pragma once

#include <cstdint>
#include <string>

struct TreeFigures {
    int64_t files = 0, fileBytes = 0;      // user files (not hidden)
    int64_t hidden = 0, hiddenBytes = 0;   // hidden files (dot-names)
    int64_t dirs = 0, dirBytes = 0;        // directories below the root
    int64_t unreadable = 0;                // directories that could not be read
    int64_t entries = 0;                   // everything looked at
};

// Walks the tree under folder. Links to files count as the files; a link
// to a folder, and a folder of another file system, count as directories
// and are not entered; other entries (sockets, devices, dangling links) are
// not shown by DOS and are not counted. step is called for every entry and
// stops the walk by returning false; the answer is then false.
bool WalkTree(const std::string& folder, TreeFigures& figures, bool (*step)(const TreeFigures&));

// True when the folder has no entries at all (hidden ones included).
bool FolderIsEmpty(const std::string& folder);

// The desktop trash's folder in the user's data folder, where the trash
// puts what it takes from the home's file system.
std::string TrashFolder();

// True when the folder is the top of a file system of its own (a USB
// stick, a second disk) other than the desktop trash's: the only trash that
// takes its files lies inside it, so moving them there frees nothing.
bool TrashIsInside(const std::string& folder);

// Erases every entry of folder for good (never through the trash), but the
// file system's own lost+found at its top; folders of other file systems
// inside it are not entered and stop the work. erased counts the entries.
// False with the reason at the first that cannot be erased.
bool EraseContents(const std::string& folder, int64_t& erased, std::string& why);

// True when the folder holds nothing but, at most, its lost+found.
bool EmptyButLostFound(const std::string& folder);
