// The twik program: the host's start, then the controller's own entry.
#include "controller/controller.h"
#include "host/machine.h"

// The kit's pointer to the running program's state; ControllerMain binds it.
KitState* kit = nullptr;

int main(int argc, char** argv) { return MachineRun(argc, argv, "twik", ControllerMain); }
