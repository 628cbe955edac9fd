// Placeholder until the desk's click handlers and program launching land.
#include "shell/shell.h"
void ScrollGrid(uint16_t, uint16_t) {}
void IconClick(uint16_t, uint16_t, uint16_t) {}
void DriveClick(uint16_t, uint16_t, uint16_t) {}
void LaunchProgram(std::string_view, std::string_view) {}
