// The host's start of COMMAND.COM, then its own entry. A batch file may start
// a real DOS program, which goes to DOSBox over the machine's drives.
#include "diskette/programs.h"
#include "dos/dos_machine.h"
#include "dosbox/dosbox.h"

int main(int argc, char** argv) {
    DosBoxInstall(DosInheritedWords());
    return DosRun(argc, argv, "COMMAND.COM", CommandMain);
}
