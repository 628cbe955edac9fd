// Drives and DOS paths: the drive map, a current directory per drive, how a
// typed path becomes drive + DOS names, and how those reach host folders
// without ever leaving the drive's folder. Internal to platform/dos/.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "dos_names.h"

namespace dos {

// A path as DOS sees it: drive (0 is A:) and the DOS names from its root.
struct DosPath {
    int drive = 0;
    std::vector<std::string> parts;
};

// The text of a directory as getdir gives it: "C:\" or "C:\A\B".
std::string DosDirText(const DosPath& p);
// Current directories are at most this long, drive letter included.
constexpr size_t maxDirText = 66;

int CurrentDrive();
void SelectDrive(int drive);  // a mapped drive becomes the current one
// 0 for a mapped drive, 152 for an unmapped floppy letter or a letter in a
// gap below the highest mapped one, 15 otherwise.
int DriveStatus(int drive);
const std::string& DriveFolder(int drive);  // host folder of a mapped drive
// The volume label as findfirst returns it, with a dot after the eighth
// character when longer; empty when the drive has none.
std::string DriveLabelName(int drive);
// The label the user gave a host folder with LABEL, or empty (dos_labels.cpp).
std::string StoredLabel(const std::string& folder);

// Parses a typed path relative to the current drive and its current
// directory: "\" or "/" separators, "." and "..", each part cut to 8.3.
// Wildcards are allowed in the last part when wildLast. Returns 0 or the
// DOS code (15, 152, 3).
int ParseDosPath(std::string_view text, bool wildLast, DosPath& out);
// The host folder of the first count parts of p. 0 or 3.
int ResolveHostDir(const DosPath& p, size_t count, std::string& host);

// An entry named by a DOS path: its folder read, and the entry if present.
struct Located {
    DosPath path;
    bool isRoot = false;       // the path names a drive's root itself
    std::string name;          // last DOS name (empty for a root)
    HostDir dir;               // the folder that holds it (unread for a root)
    DirEntry* entry = nullptr; // null when nothing has that name
};
int Locate(std::string_view text, Located& out);

std::string JoinHost(const std::string& dir, const std::string& name);
// The host name a new entry of this DOS name is created under.
std::string HostNameForNew(std::string_view dosName);

// The host name of the entry the DOS path names when its DOS name is
// dosName, else empty: what a copy or a move of it under that DOS name keeps.
std::string KeptHostName(std::string_view dosPath, const std::string& dosName);
// True when the host entry host of the folder dir is named dosName there.
bool HostNameGivesDosName(const HostDir& dir, const std::string& host, const std::string& dosName);
// Renames an entry of the folder dir within it, never over another: 0 or
// the DOS code.
int RenameInFolder(const HostDir& dir, const std::string& from, const std::string& to);

// True when the folder (device, inode) is the current directory of a drive,
// or with orAncestor also when it holds one.
bool HoldsCurrentDir(dev_t dev, ino_t ino, bool orAncestor);
// The host folder of the current directory of the current drive. 0 or 3.
int CurrentHostDir(std::string& host);

// A drive's contents may have changed (a write, a notice, a child program):
// its size and free space are taken again at their next query.
void DosContentsChanged();

// Forgets every drive (tests build their own maps).
void DosResetDrives();

}  // namespace dos

// The machine's set-up (DosMachineStart): drive letter to host folder, and
// after the map the current drive and directory, picked from the host's.
void DosMapDrive(char letter, const std::string& hostDir, const std::string& label);
void DosProtectDrive(char letter);  // writes on the drive fail with 150
void DosStart();
