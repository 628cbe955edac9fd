// What the system diskette's programs share: the texts of DOS error codes,
// reading a drive argument, a Y/N question on the console, and the checks
// that keep FORMAT and DISKCOPY away from folders that must never be
// emptied.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_text.h"

// The texts of the DOS error codes are dos::DosErrorText and
// dos::CommandErrorText (dos/dos_text.h).

// What the programs say of a drive word that names no drive (code 15).
inline constexpr std::string_view kBadDriveText = dos::CommandErrorText(dos::deInvalidDrive);
// What the utilities say of a drive they cannot use: kBadDriveText for 15,
// the DOS error text otherwise.
std::string DriveErrorText(int code);

// The words of the program's DOS command line.
std::vector<std::string> CommandWords();

// Reads "D:" (any case) into drive (0 is A:). False when the word is not a
// drive letter and a colon.
bool ParseDriveWord(std::string_view word, int& drive);
// 0 when the drive can be used, or the DOS code (15, 152).
int DriveReady(int drive);
// The volume label as DIR and VOL show it (no dot), empty when none.
std::string VolumeLabel(int drive);
// " Volume in drive D is LABEL" or " Volume in drive D has no label".
std::string VolumeLine(int drive);

// Writes question, reads answers until one starts with Y or N. False for N
// and when nobody can answer.
bool AskYesNo(std::string_view question);
// The same; ended is set when nobody can answer any more.
bool AskYesNo(std::string_view question, bool& ended);

// Why the drive's folder must not be emptied (the system diskette, the
// host's root, the home folder or a folder holding it, the desktop trash or
// a folder holding it, a system folder, the folder of the shell's start
// directory or one holding it), or empty when it may be. letter names the
// drive in the text. Folders are compared as files (device and inode): a
// bind mount of a refused folder is refused too.
std::string EmptyingRefusal(int drive);

// Both paths name one folder, compared as files (device and inode), so a
// bind mount or a link of a folder is that folder.
bool SameFolder(const std::string& a, const std::string& b);

// A number right-aligned in width characters.
std::string Padded(int64_t value, int width);
