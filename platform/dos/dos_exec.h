// Child programs and the command line. Internal to platform/dos/.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_emulator.h"
#include "dos/dos_text.h"

namespace dos {

// The folder whose twik stands in for a missing TWIK.EXE: the running
// program's own (tests point it elsewhere).
void DosSetProgramFolder(const std::string& folder);
std::string DosProgramFolder();

// SplitAtBlanks, which splits a command tail, is in dos/dos_text.h.

// The emulator DOS programs are handed to (dos_emulator.cpp), or null.
DosEmulator DosInstalledEmulator();

}  // namespace dos

// The DOS command line, from the machine's set-up (DosMachineStart).
void DosSetCommandLine(const std::vector<std::string>& words);
