// DOSFILES, a small DOS utility over the DOS services and the mask
// operations alone: it links neither the host nor the window system nor
// libpng, and the tests run it to keep that so.
//   DOSFILES DIR [MASK] | COPY FROM TO | REN FROM NEWNAME | DEL MASK
#include "dos/dos.h"
#include "dos/dos_machine.h"
#include "fileops/maskops.h"

static void Entry() {
    ShortString<255> verb = dos::paramstr(1);
    for (int i = 0; i < verb.size(); i++)
        if (verb[i] >= 'a' && verb[i] <= 'z') verb[i] = char(verb[i] - 'a' + 'A');
    dos::FileEntry match;
    if (verb == "DIR") {
        ShortString<80> mask = dos::paramcount() >= 2 ? ShortString<80>(dos::paramstr(2)) : ShortString<80>("*.*");
        for (dos::findfirst(mask, dos::faAnyFile & ~dos::faVolumeID, match); dos::doserror == 0; dos::findnext(match))
            dos::writeln(match.name);
    } else if (verb == "COPY" && dos::paramcount() == 3) {
        CopyFiles(dos::paramstr(2), dos::paramstr(3), match);
    } else if (verb == "REN" && dos::paramcount() == 3) {
        RenameFiles(dos::paramstr(2), dos::paramstr(3), match);
    } else if (verb == "DEL" && dos::paramcount() == 2) {
        DeleteFiles(dos::paramstr(2), match);
    } else {
        dos::writeln("usage: DOSFILES DIR [MASK] | COPY FROM TO | REN FROM NEWNAME | DEL MASK");
        dos::halt(1);
    }
    dos::delay(1);  // the terminal's clock: no host is needed to wait
    dos::halt(0);
}

int main(int argc, char** argv) { return DosRun(argc, argv, "dosfiles", Entry); }
