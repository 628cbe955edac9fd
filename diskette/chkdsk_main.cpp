// The host's start of CHKDSK.COM, then its own entry.
#include "diskette/programs.h"
#include "dos/dos_machine.h"

int main(int argc, char** argv) { return DosRun(argc, argv, "CHKDSK.COM", ChkdskMain); }
