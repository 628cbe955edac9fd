// The host-side work of CHKDSK, FORMAT and DISKCOPY, through GLib's GIO: a
// walk of a drive's tree that stays on its own file system and follows no
// link to a folder, moving entries to the desktop trash (the freedesktop.org
// trash, never an unlink), and copying a tree.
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

// Moves every entry of folder to the trash, one by one; moved counts them.
// False with the reason at the first that cannot be moved.
bool TrashContents(const std::string& folder, int64_t& moved, std::string& why);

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

// Copies the tree under from into the folder to, entries with their host
// names and permissions; links are copied as links, other file systems'
// folders as empty folders. False with the reason at the first failure, or
// when step returns false.
bool CopyTree(const std::string& from, const std::string& to, TreeFigures& copied,
              bool (*step)(const TreeFigures&), std::string& why);

// Copies one host file, its permissions too. False with the reason.
bool CopyHostFile(const std::string& from, const std::string& to, std::string& why);
