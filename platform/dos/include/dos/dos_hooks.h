// The calls the DOS services make to the machine they run on: the waits of
// the console, the keyboard and the mouse driver, and the hand-over around a
// child program. The host installs its own at its start; until then they
// are the terminal's, so a program over the DOS services alone needs no
// window system.
#pragma once

#include <cstdint>

// Where the program's window is on the host's display, for a graphical
// child that takes its place: the top left of its inside and its size in
// host pixels, the host pixels per screen pixel, and full screen.
struct WindowPlace {
    int x = 0, y = 0, width = 0, height = 0;
    int scale = 1;
    bool fullscreen = false;
};

struct DosHooks {
    void (*poll)();              // takes the machine's input (mouse functions 3, 5, 6)
    void (*delay)(uint32_t ms);  // waits, taking input meanwhile
    int (*readKey)();            // empties the type-ahead, then waits for one key
    void (*beforeChild)();       // exec is about to start a child program...
    void (*afterChild)();        // ...and the child has ended
    // The machine's own text screen (console/textscreen.h): whether the
    // console is there (in the window, or in memory when headless) rather
    // than the terminal; the next key, the type-ahead kept; whether a
    // script types the keys of a terminal console; and the wait while a
    // child runs on the text screen's terminal (console/terminal.h).
    bool (*textScreen)();
    int (*nextKey)();
    bool (*scriptTypes)();
    void (*waitForChild)();
    // A graphical child takes the window's place: lendWindow hides the
    // window and says where it was (false when there is none: headless, or
    // the terminal's console); takeBackWindow shows it again, whole.
    bool (*lendWindow)(WindowPlace& place);
    void (*takeBackWindow)();
    uint64_t (*clockMs)();       // the machine's clock in ms (virtual when headless), for gettime
};

// The terminal's calls: poll does nothing, delay sleeps, the clock is the
// host's monotonic one, readKey and nextKey
// read standard input (its end reads as Ctrl-Z), the hand-over does
// nothing, there is no text screen and no script.
// DosRun and MachineRun install the hand-over of their machine.
extern DosHooks dosHooks;
