// Real DOS programs, run in DOSBox: a program that installs this has exec
// hand every DOS program (an MZ executable, or a COM file the host cannot
// run) to DOSBox, over the machine's drives under their DOS names.
#pragma once

#include <string>
#include <vector>

// Installs the route. machineWords are the machine's option words (as
// QEB_MACHINE carries them): --headless, --adapter, --scale, --fullscreen
// and --dos-limit are read from them.
void DosBoxInstall(const std::vector<std::string>& machineWords);
// Clears what a run that was killed left behind: the mounts and runtime
// folders of processes that are gone.
void DosBoxClearStale();
