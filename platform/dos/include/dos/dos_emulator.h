// DOS programs: an MZ executable, or a COM file the host cannot run, is a
// real DOS program that exec hands to the emulator the machine installed
// (platform/dosbox/), and what that emulator asks of the DOS services to
// show the drives to it under their DOS names.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>
#include <string_view>

namespace dos {

// A DOS program's start, as exec found it.
struct DosProgramStart {
    std::string dosPath;   // "C:\GAMES\COMMAN~1\HELLO.COM"
    std::string hostPath;  // the host file
    std::string hostDir;   // the host folder of the current directory
    std::string tail;      // the command tail as DOS keeps it: a blank, then the text
};
// Runs the program, waits for it and gives its exit code; false when it could
// not be started (the emulator has said why on the console).
using DosEmulator = bool (*)(const DosProgramStart& start, int& exitCode);
// The machine's emulator; none: a DOS program cannot be started.
void DosSetEmulator(DosEmulator emulator);

// The longest command text DOS carries: 127 bytes with the leading blank
// and the closing CR.
constexpr size_t maxDosTail = 125;

// A regular host file that is a DOS program: an "MZ" header, or a COM name
// (dosName's extension) and neither an ELF header nor "#!".
bool IsDosProgram(int dirFd, const char* host, std::string_view dosName);

// --- the drives as a file system of DOS names ----------------------------
// Paths here are DOS paths ("C:\GAMES\COMMAN~1\HELLO.COM", "C:\" a root).

// The host entry a DOS path names, if any: 0 with host set (and st filled)
// when it exists, 2 when its folder exists but not the entry (host is then
// where the shell would create it: the DOS name in lower case, or the
// existing entry's host name), 3 or 15/152 otherwise.
int ExportLookUp(std::string_view dosPath, std::string& host, struct stat& st);
// Every shown entry of a DOS folder by its DOS name, with its status.
int ExportList(std::string_view dosDir, const std::function<void(const char* dosName, const struct stat& st)>& visit);
// True when name is one DOS name exactly as the services give it: upper
// case 8.3, no dot without an extension.
bool IsExactDosName(std::string_view name);

}  // namespace dos
