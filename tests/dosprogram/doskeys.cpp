// DOSKEYS, a small DOS utility over the DOS services alone that asks for a
// key (direct console input, an extended key as 0 and its scan code) and
// then a line, as the system's own utilities ask: the tests run it on the
// shell's text screen.
#include <string>

#include "dos/dos.h"
#include "dos/dos_machine.h"

static int DirectKey() {
    dos::Registers r = {};
    r.ax = 0x0C07;  // empty the type-ahead, then one key without echo
    dos::intr(0x21, r);
    return r.ax & 0xFF;
}

static void Entry() {
    dos::write("key? ");
    int key = DirectKey();
    std::string text = std::to_string(key);
    if (key == 0) {
        dos::Registers r = {};
        r.ax = 0x0700;  // the scan code, the type-ahead kept
        dos::intr(0x21, r);
        text += " " + std::to_string(r.ax & 0xFF);
    }
    dos::writeln(text);
    dos::write("line? ");
    dos::readln();
    dos::writeln("done");
    dos::halt(0);
}

int main(int argc, char** argv) { return DosRun(argc, argv, "doskeys", Entry); }
