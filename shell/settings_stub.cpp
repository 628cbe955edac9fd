// Placeholder until the shell's settings land.
#include "shell/shell.h"
void LoadSettings() {}
void SettingsDialog() {}
