// The host's start of FORMAT.COM, then its own entry.
#include "diskette/programs.h"
#include "dos/dos_machine.h"

int main(int argc, char** argv) { return DosRun(argc, argv, "FORMAT.COM", FormatMain); }
