// Placeholder until the controller lands.
#include "controller/controller.h"
#include "platform/dos.h"
void ControllerMain() { dos::halt(0); }
