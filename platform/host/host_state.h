// The host's state and the calls its files make to one another: the waits
// (host.cpp), the presenting (host_present.cpp), the script's steps on the
// clock (host_script.cpp) and the child on the text screen (host_child.cpp).
// Internal to the room.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/textscreen.h"
#include "dos/dos_hooks.h"
#include "host/hostbackend.h"
#include "host/script.h"
#include "mousedriver/mousedriver.h"

constexpr uint32_t kIdleSleepMs = 15;       // an idle poll in the window sleeps at most this,
constexpr uint64_t kStillAfterMs = 1000;    // soon after input or drawing (input wakes it at once);
constexpr uint32_t kStillSleepMs = 5000;    // later until input or a deadline, this at the most
constexpr uint32_t kScriptSleepMs = 100;    // a scripted run in the window looks at its script this often
constexpr int kStallPolls = 200;           // idle polls with nothing left before exit 3
constexpr uint64_t kStallMs = 10000;       // or this long, even while the program draws
constexpr int kTypeAheadSize = 16;         // keys the keyboard buffer holds

enum class WaitKind { poll, delay, readKey };

struct HostState {
    HostSettings settings;
    const HostBackend* backend = &headlessBackend;
    bool screenOpen = false;

    void (*closeHandler)() = nullptr;
    bool (*childHoldsScript)() = nullptr;  // the running child goes on with the script itself
    bool closeRequested = false;
    bool closing = false;                 // the close handler is running

    int typeAhead[kTypeAheadSize] = {};
    int typeAheadCount = 0;

    uint64_t lastPollDrawCount = 0;       // screen.drawCount at the previous poll
    uint64_t activeAtMs = 0;              // the last poll that found input or drawing
    uint64_t presentedDrawCount = ~0ull;  // what the shown frame holds
    uint64_t presentedTextCount = ~0ull;  // textScreen.changeCount of the shown text frame
    bool presentedCursorLit = false;
    uint64_t textChangedAtMs = 0;         // when the shown text screen last changed
    int textWindow = -1;                  // the text screen's window: -1 not tried, 0 none, 1 open
    uint8_t textPixels[kTextWidth * kTextHeight];
    MouseCursorView presentedCursor = {};
    bool windowLent = false;              // a graphical child has the window's place
    bool windowReturning = false;         // the child ended: shown once the program waits
    uint64_t returningSinceMs = 0;
    WindowPlace lentPlace;
    uint64_t presentedAtMs = 0;
    uint32_t frameMs = 16;                // one display refresh

    bool scriptActive = false;
    std::vector<ScriptStep> steps;
    size_t next = 0;                      // the next step to run
    int64_t lastStepMs = 0;               // when the step before it ran (before the
                                          // clock's start, for a child that goes on)
    std::string scriptName, baseDir;
    int idlePolls = 0;                    // idle polls while the script cannot go on
    bool stalled = false;
    uint64_t stalledSinceMs = 0;
};
extern HostState host;

// host.cpp: input, the type-ahead, closes, when the host must look again.
bool HostTakeInput();                     // the backend's input; true when any came
int HostPopKey();                         // the type-ahead's first key, taken
void HostServiceClose();                  // a close asked for ends the program here
bool HostChildHoldsScript();              // the running child goes on with the script
uint64_t HostDueInMs(uint64_t now);       // how soon the host must look again
void HostReturnWindowIfDue(bool waiting); // a lent window back, when it is due
// host_present.cpp
void HostPresentIfChanged(bool throttled);
bool HostCursorBlinks(uint64_t now);
bool HostScreenshot(const std::string& file, bool withCursor);
// host_script.cpp
bool HostRunScript(WaitKind kind);        // the steps due; true when any ran
void HostCheckScriptStall(bool idle);
bool HostNextTimedStep(int64_t& dueMs);
bool HostNextTimedKey(int64_t& dueMs);
std::string HostScriptWords();
