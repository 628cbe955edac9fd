// The twik program: the host's start, then the controller's own entry.
#include "controller/controller.h"
#include "platform/machine.h"

int main(int argc, char** argv) { return MachineRun(argc, argv, "twik", ControllerMain); }
