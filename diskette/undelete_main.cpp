// The host's start of UNDELETE.COM, then its own entry.
#include "diskette/programs.h"
#include "dos/dos_machine.h"

int main(int argc, char** argv) { return DosRun(argc, argv, "UNDELETE.COM", UndeleteMain); }
