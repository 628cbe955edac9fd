// What the system's own DOS utilities (diskette/) ask of the machine beyond
// the DOS services: the host folder behind a drive or a DOS path (to move
// entries to the desktop trash and to refuse folders that must never be
// formatted), the system diskette, the shell's start folder, the label store
// and the redirection of a child's standard files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dos {

// The host folder of drive (0 is A:): 0, 15 or 152.
int DriveHostFolder(int drive, std::string& host);
// The host entry a DOS path names (file or directory, which must exist):
// 0 or the DOS code.
int HostPathOf(std::string_view dosPath, std::string& host);
// True when both DOS paths name one host file: the same name, a link to it,
// or another hard link of it.
bool SameHostFile(std::string_view a, std::string_view b);
// 0, or 150 when nothing may be written on the drive (0 is A:).
int WriteProtection(int drive);
// The host folder the first program of this machine started in (the
// shell's start directory).
std::string StartHostFolder();
// The system diskette's host folder, empty when A: is mapped elsewhere or
// has no disk.
std::string SystemDisketteFolder();

// The DOS name a host entry of this name gets in a folder where no other
// entry asks for the same name (a file, not one the host runs).
std::string DosNameOfHostName(const std::string& host);
// True when the DOS name matches the mask ("*.TXT", "F1?.*") as a search
// matches it.
bool DosMaskMatches(std::string_view mask, std::string_view dosName);

// Keeps label as the volume label of the drive's host folder (empty: the
// folder's own name again), in the user's configuration folder. 0, 15, 152,
// 150, or 101 when the store cannot be written.
int StoreDriveLabel(int drive, std::string_view label);

// The next exec's standard input and output are these host files (empty:
// inherited); output is created, or appended to with append. The setting
// holds for one exec.
void RedirectNextChild(const std::string& inHost, const std::string& outHost, bool append);

}  // namespace dos
