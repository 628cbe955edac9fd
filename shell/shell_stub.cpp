// Placeholder until the shell's spine lands.
#include "platform/dos.h"
#include "shell/shell.h"
DesktopState desktop;
KitState* kit = &desktop;
void ShellMain() { dos::halt(0); }
void ShellInit() {}
void EventLoop() {}
void DispatchClick(uint16_t, uint16_t, uint16_t) {}
void ScrollGrid(uint16_t, uint16_t) {}
void IconClick(uint16_t, uint16_t, uint16_t) {}
void DriveClick(uint16_t, uint16_t, uint16_t) {}
void LaunchProgram(std::string_view, std::string_view) {}
