// The twik program: the host's start, then the controller's own entry.
#include "controller/controller.h"
#include "host/machine.h"

int main(int argc, char** argv) {
    MachineSetWindowModule("qeb-sdl.so");
    return MachineRun(argc, argv, "twik", ControllerMain);
}
