// Placeholder until the shell's spine lands.
#include "platform/dos.h"
#include "shell/desktop.h"
DesktopState desktop;
KitState* kit = &desktop;
void ShellMain() { dos::halt(0); }
