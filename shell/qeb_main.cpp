// The qeb program: the host's start, then the shell's own entry.
#include "host/backend_sdl.h"
#include "host/machine.h"
#include "shell/desktop.h"

int main(int argc, char** argv) {
    MachineSetWindow(sdlBackend);
    return MachineRun(argc, argv, "qeb", ShellMain);
}
