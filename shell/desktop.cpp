// The shell's program-wide state, in a file of its own: every routine of the
// shell uses it, and it uses none of them.
#include "shell/desktop.h"

DesktopState desktop;
