// The program-wide fields the desktop kit reads and writes. Both programs
// hold them: the shell inside DesktopState, the controller inside its own
// state; each binds `kit` to its copy before drawing anything.
#pragma once

#include <cstdint>

#include "dos/dos.h"
#include "dos/shortstring.h"

using dos::FileEntry;

constexpr int kMaxFiles = 256;

struct KitState {
    uint16_t maxX, maxY;            // getmaxx, getmaxy of the running mode
    int16_t dialogFill, dialogText; // colours of the dialog opened last
    int16_t iconColor;              // icon and drive buttons, text in boxes
    int16_t backgroundColor;        // dark edges
    int16_t deskColor;              // frame, panels and bars
    int16_t deskPattern;            // fill style of panels and desk
    int16_t blotColor;              // the desk and the prompt boxes
    int16_t foregroundColor;        // light edges, labels
    uint16_t driveCount;            // drive letters in use, A: and B: counted
    uint16_t fileCount;             // entries in fileList, 0 to 256
    int16_t maxColor;               // getmaxcolor; XOR mask of highlights
    uint8_t topRow;                 // first grid row shown, 0-based
    uint8_t lastTopRow;             // largest topRow the down arrow gives
    uint8_t gridRows;               // grid rows drawn below the first: 1, 3, 6
    bool hasDriveB;                 // the machine has a second floppy
    bool quitRequested;             // ends the main loop
    bool inScrollZone, inGridZone, inBarZone;  // zone tests of the last click
    int16_t graphDriver, graphMode; // graphics driver and mode in use
    ShortString<1> driveLetters[8]; // "A", "B", ... for the drive bar
    FileEntry fileList[kMaxFiles];  // entries of the current directory
    FileEntry selected;             // last clicked entry; every search's record
    dos::Registers dosRegs;         // scratch block for DOS and BIOS calls
    ShortString<80> fileMask;       // "*.*", a typed mask, or "*.#"
    ShortString<80> currentDir;     // current directory as last read
    ShortString<80> startDir;       // directory the program started in
    ShortString<80> dosPath;        // directory of the DOS utilities
    ShortString<2> dosDrive;        // DOS drive from the settings; shown only
};

extern KitState* kit;  // the running program's copy (kitstate.cpp)
