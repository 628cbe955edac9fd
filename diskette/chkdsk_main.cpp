// The host's start of CHKDSK.COM, then its own entry.
#include "diskette/programs.h"
#include "platform/machine.h"

int main(int argc, char** argv) { return MachineRun(argc, argv, "CHKDSK.COM", ChkdskMain); }
