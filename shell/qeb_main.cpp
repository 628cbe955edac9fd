// The qeb program: the host's start, then the shell's own entry.
#include "host/machine.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
    MachineSetWindowModule("qeb-sdl.so");
    return MachineRun(argc, argv, "qeb", ShellMain);
}
