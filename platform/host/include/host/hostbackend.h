// The host's inside, for its backends: the table of calls each backend
// provides (the headless one is built in; a window backend is named by the
// program's main, see MachineSetWindow), the host settings the machine
// options give, and the scripted run's position for handing it to a child.
// For the platform's rooms only.
#pragma once

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "dos/dos_hooks.h"
#include "host/host.h"
#include "host/script.h"

// A frame to show: colour numbers with their palette; a graphics frame
// gets the mouse cursor drawn over it, the text screen the host's pointer.
struct HostFrame {
    const uint8_t* pixels;
    int width, height;
    const uint32_t* palette;
    bool graphics;
};

struct HostBackend {
    bool (*probe)();                   // can a screen be shown at all
    bool (*open)(int width, int height, const char* title);
    void (*close)();
    void (*present)(const HostFrame& frame);  // show it now
    bool (*pump)();                    // host input to the driver; true when any came
    void (*wait)(uint32_t ms);         // until host input or ms pass (headless: the clock moves)
    void (*waitFor)(int fd, uint32_t ms);  // until host input, fd readable or ms pass (real time)
    uint64_t (*now)();
    uint32_t (*frameMs)();             // one display refresh
    bool (*lend)(WindowPlace& place);  // hide the window for a graphical child; false: none
    void (*takeBack)();                // show it again where it was
    bool virtualTime;                  // headless: the clock moves only by wait
};
extern const HostBackend headlessBackend;
void HeadlessSetClock(uint64_t ms);

struct HostSettings {
    Adapter adapter = Adapter::vga;
    int scale = 0;              // 0: the largest that fits the display
    bool fullscreen = false;
    bool headless = true;       // also what tests in-process get
    bool consoleWindow = false; // the text screen in the window (tests in-process: the terminal)
    int canvasWidth = 640, canvasHeight = 480;  // the window holds the text screen and graphics
    std::string title = "qeb";  // the program's name
    bool placed = false;        // a parent lent its window: open in its place
    WindowPlace place;
    const HostBackend* window = nullptr;  // shown unless headless; none: no screen
};
void HostConfigure(const HostSettings& settings);
const HostSettings& HostConfig();
// The window went to full screen or back (Alt+Enter): a child program
// started from now on opens the same way.
void HostNoteFullscreen(bool on);
// Where the window lent to a graphical child was (HostLendWindow), for the
// child's machine; false when none is lent.
bool HostLentWindow(WindowPlace& place);

// From the backends: a key typed (a character code, or kExtendedKey | scan
// code) and a window close request.
void HostTypeKey(int key);
// The wheel, towards the user positive: the text screen's scroll-back while
// it is shown, else the mouse driver's.
void HostWheel(int notches);
void HostRequestClose();
// What a close request runs (MachineSetCloseHandler); without one it ends
// the program.
void HostSetCloseHandler(void (*handler)());
// Whether the running child is one of our programs that goes on with the
// scripted run itself (MachineChildHoldsScript): the host then leaves the
// script to it.
void HostSetChildScriptCheck(bool (*childHoldsScript)());
void HostFrameLost();  // the window must be drawn again (exposed, resized)
// The capture key: the screen as a PNG in the pictures folder (or the
// current one), named by the program and a number (qeb0001.png, next after
// the highest there); says where on standard error.
void HostCaptureScreen();
// The folder captures go to: the user's XDG pictures folder when it
// exists, else the current folder.
std::string HostPicturesFolder();
// Set by the SIGTERM handler; the next poll or wait turns it into a close.
extern volatile std::sig_atomic_t hostTerminateSignal;

// A scripted run: the steps, where relative screenshot names are rooted,
// and the script's name for messages.
void HostSetScript(std::vector<ScriptStep> steps, const std::string& name,
                   const std::string& baseDir);
bool HostScriptActive();
// Where a scripted run stands, handed to a child program and back.
struct ScriptPosition {
    uint64_t next = 0;        // index of the next step
    uint64_t clockMs = 0;     // the clock (virtual when headless)
    uint64_t sinceStepMs = 0; // how long ago the step before it ran
    int x = 0, y = 0, buttons = 0;  // the pointer
};
ScriptPosition HostScriptPosition();
void HostScriptResume(const ScriptPosition& pos);

// Ends the run with a line on standard error naming the program.
[[noreturn]] void HostFail(int exitCode, const std::string& message);
