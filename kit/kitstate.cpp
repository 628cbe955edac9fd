// The kit's one pointer to the running program's state. Each program binds
// it to its own at its entry (ShellMain, ControllerMain).
#include "kit/kitstate.h"

KitState* kit = nullptr;
