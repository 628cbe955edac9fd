// Placeholder until the menu bar and its commands land.
#include "shell/shell.h"
void MenuBarClick(uint16_t, uint16_t) {}
