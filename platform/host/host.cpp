// The host side of the programs' waits: polling, delays and key reads over
// the chosen backend, the type-ahead, the screen opened and closed, the
// window lent to a graphical child, window close and SIGTERM. The script's
// steps, the presenting and a child on the text screen have files of their
// own (host_state.h). Start at HostPoll.
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "console/termkeys.h"
#include "dos/dos.h"
#include "dos/screen.h"
#include "host_state.h"

volatile std::sig_atomic_t hostTerminateSignal = 0;

HostState host;


// --- settings -----------------------------------------------------------

// The largest screen of each adapter, so the window never changes size as
// the text screen and graphics take turns.
static void CanvasOf(Adapter a, int& w, int& h) {
    switch (a) {
    case Adapter::ibm8514: w = 1024, h = 768; break;
    case Adapter::herc: w = 720, h = 348; break;
    case Adapter::ega: case Adapter::ega64: w = 640, h = 350; break;
    case Adapter::cga: w = 640, h = 200; break;
    case Adapter::none: w = 0, h = 0; break;
    default: w = 640, h = 480; break;
    }
    w = std::max(w, kTextWidth);
    h = std::max(h, kTextHeight);
}

void HostConfigure(const HostSettings& settings) {
    host.settings = settings;
    CanvasOf(settings.adapter, host.settings.canvasWidth, host.settings.canvasHeight);
    host.textWindow = -1;
    host.backend = settings.headless || !settings.window ? &headlessBackend : settings.window;
    if (settings.headless) HeadlessSetClock(0);  // every run starts at the same time
}

const HostSettings& HostConfig() { return host.settings; }

void HostNoteFullscreen(bool on) { host.settings.fullscreen = on; }

void HostSetCloseHandler(void (*handler)()) { host.closeHandler = handler; }
void HostSetChildScriptCheck(bool (*childHoldsScript)()) { host.childHoldsScript = childHoldsScript; }
bool HostChildHoldsScript() { return host.childHoldsScript && host.childHoldsScript(); }

void HostFail(int exitCode, const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", host.settings.title.c_str(), message.c_str());
    dos::halt(exitCode);
}

// --- screen -------------------------------------------------------------

Adapter HostAdapter() {
    if (host.settings.adapter == Adapter::none || !host.backend->probe()) return Adapter::none;
    if (!host.settings.headless && !host.settings.window) return Adapter::none;  // no window to show
    return host.settings.adapter;
}

bool HostOpenScreen(int width, int height) {
    if (host.settings.adapter == Adapter::none) return false;
    host.screenOpen = host.backend->open(width, height, host.settings.title.c_str());
    host.frameMs = host.backend->frameMs();
    host.presentedDrawCount = ~0ull;  // the first frame is always shown
    return host.screenOpen;
}

void HostCloseScreen() {
    // With the text screen in the window, the window stays and shows it,
    // cleared as a mode change clears it.
    if (host.settings.consoleWindow) {
        TextClear(textScreen);
        host.textWindow = host.screenOpen ? 1 : host.textWindow;
        host.presentedTextCount = ~0ull;
    } else if (host.screenOpen) {
        host.backend->close();
    }
    host.screenOpen = false;
}

bool HostConsoleWindow() {
    if (!host.settings.consoleWindow) return false;
    if (host.backend->virtualTime) return true;
    if (host.textWindow < 0) {
        // Without a display the text goes to the terminal after all.
        host.textWindow = host.backend->open(kTextWidth, kTextHeight, host.settings.title.c_str()) ? 1 : 0;
        host.presentedTextCount = ~0ull;
    }
    return host.textWindow == 1;
}

bool HostLendWindow(WindowPlace& place) {
    if (host.windowReturning) {
        // Still hidden from the last child: the same place again.
        host.windowReturning = false;
        place = host.lentPlace;
        return true;
    }
    if (host.windowLent || !host.backend->lend(place)) return false;
    host.windowLent = true;
    host.lentPlace = place;
    return true;
}

bool HostLentWindow(WindowPlace& place) {
    if (!host.windowLent || host.windowReturning) return false;
    place = host.lentPlace;
    return true;
}

// The window comes back when the program next waits with its screen drawn
// (after a graphical child, the program redraws its whole screen first), or
// after half a second whatever it shows.
void HostTakeBackWindow() {
    if (!host.windowLent || host.windowReturning) return;
    host.windowReturning = true;
    host.returningSinceMs = host.backend->now();
}

void HostReturnWindowIfDue(bool waiting) {
    if (!host.windowReturning) return;
    if (!waiting && host.backend->now() - host.returningSinceMs < 500) return;
    host.windowReturning = false;
    host.windowLent = false;
    host.backend->takeBack();
    host.presentedTextCount = ~0ull;
    host.presentedDrawCount = ~0ull;
}

// --- keyboard and close -------------------------------------------------

static void PushKey(int code) {
    if (host.typeAheadCount < kTypeAheadSize) host.typeAhead[host.typeAheadCount++] = code;
}

// The text screen is what the window shows (graphics closed), so its
// scroll-back can be looked at.
static bool TextScreenShown() { return !host.screenOpen && host.settings.consoleWindow; }

constexpr int kScrollByKey = kTextRows / 2;  // Shift+PgUp, Shift+PgDn: half a screen
constexpr int kScrollByNotch = 3;            // the wheel

void HostTypeKey(int key) {
    if (key & kShiftedKey) {
        key &= ~kShiftedKey;
        bool up = key == (kExtendedKey | 73), down = key == (kExtendedKey | 81);
        if ((up || down) && TextScreenShown() && TextScrollView(textScreen, up ? kScrollByKey : -kScrollByKey))
            return;
    }
    // Any other key returns to the live screen, and goes to the program.
    TextViewLive(textScreen);
    if (key & kExtendedKey) {
        PushKey(0);
        PushKey(key & 0xFF);
    } else {
        PushKey(key & 0xFF);
    }
}

int HostPopKey() {
    int key = host.typeAhead[0];
    host.typeAheadCount--;
    std::memmove(host.typeAhead, host.typeAhead + 1, sizeof(int) * size_t(host.typeAheadCount));
    return key;
}

void HostWheel(int notches) {
    if (TextScreenShown() && TextScrollView(textScreen, -kScrollByNotch * notches)) return;
    MouseDriverWheel(notches);
}

void HostRequestClose() { host.closeRequested = true; }

// A close asked for by the window, the script or SIGTERM ends the program
// the way its own close box does, from inside whatever it waits in.
void HostServiceClose() {
    if (hostTerminateSignal) {
        hostTerminateSignal = 0;
        host.closeRequested = true;
    }
    if (!host.closeRequested || host.closing) return;
    host.closeRequested = false;
    host.closing = true;
    if (host.closeHandler) host.closeHandler();
    else dos::halt(0);
    host.closing = false;
}

// --- waits --------------------------------------------------------------

bool HostTakeInput() {
    if (hostTerminateSignal) return true;
    if (!host.backend->pump()) return false;
    host.activeAtMs = host.backend->now();
    return true;
}

// What a poll that found nothing new costs: headless, a millisecond of the
// virtual clock; in the window, a short sleep that input cuts short.
// How soon the host must look again whatever comes: a timed step of the
// script, a frame held back by the throttle, the text cursor's next blink
// (and its last, after which it stays lit), the lent window's return.
uint64_t HostDueInMs(uint64_t now) {
    uint64_t ms = UINT64_MAX;
    auto until = [&](uint64_t at) { ms = std::min(ms, at <= now ? 0 : at - now); };
    int64_t due = 0;
    if (HostNextTimedStep(due) || HostNextTimedKey(due)) until(due < 0 ? 0 : uint64_t(due));
    if (host.screenOpen && screen.drawCount != host.presentedDrawCount) until(host.presentedAtMs + host.frameMs);
    if (!host.screenOpen && host.textWindow == 1 && host.settings.consoleWindow) {
        if (textScreen.changeCount != host.presentedTextCount) until(host.presentedAtMs + host.frameMs);
        else if (HostCursorBlinks(now)) until(std::min(now + kCursorBlinkMs - now % kCursorBlinkMs,
                                                   host.textChangedAtMs + kCursorBlinkForMs));
    }
    if (host.windowReturning) until(host.returningSinceMs + 500);
    return ms;
}

static void PollPause(bool idle) {
    if (host.backend->virtualTime) {
        host.backend->wait(1);
        return;
    }
    uint64_t now = host.backend->now();
    if (!idle) {
        host.activeAtMs = now;
        return;
    }
    // Soon after something happened the poll looks again shortly; a still
    // program sleeps until input comes or the next thing it is due to
    // show: no tick of its own (the program's own deadlines are delays).
    uint64_t sleepMs = now - host.activeAtMs < kStillAfterMs ? kIdleSleepMs
                       : host.scriptActive                   ? kScriptSleepMs
                                                             : kStillSleepMs;
    sleepMs = std::min(sleepMs, HostDueInMs(now));
    if (sleepMs > 0) host.backend->wait(uint32_t(sleepMs));
}

void HostPoll() {
    bool fresh = HostTakeInput();
    fresh |= HostRunScript(WaitKind::poll);
    HostServiceClose();
    bool drawn = screen.drawCount != host.lastPollDrawCount;
    host.lastPollDrawCount = screen.drawCount;
    HostReturnWindowIfDue(!drawn);
    HostPresentIfChanged(true);
    if (fresh) return;
    HostCheckScriptStall(!drawn);
    PollPause(!drawn);
}

uint64_t HostNowMs() { return host.backend->now(); }

void HostDelay(uint32_t ms) {
    HostReturnWindowIfDue(true);
    HostPresentIfChanged(false);
    uint64_t end = host.backend->now() + ms;
    for (;;) {
        HostTakeInput();
        HostRunScript(WaitKind::delay);
        HostServiceClose();
        HostPresentIfChanged(true);
        uint64_t now = host.backend->now();
        if (now >= end) break;
        // The wait ends early on input, which may need showing (the cursor).
        uint64_t slice = end - now;
        int64_t due = 0;
        if (HostNextTimedStep(due) && due > int64_t(now)) slice = std::min(slice, uint64_t(due) - now);
        if (!host.backend->virtualTime) slice = std::max<uint64_t>(1, std::min(slice, HostDueInMs(now)));
        host.backend->wait(uint32_t(slice));
    }
}

static bool CloseWaits() { return hostTerminateSignal != 0 || host.closeRequested; }

// A program whose console is the terminal it runs in (a child on another
// program's text screen, or --console terminal) reads keys there while it
// shows no graphics; the end of input is a close.
static int TerminalConsoleKey() {
    std::fflush(stdout);
    int key = TermReadKey(STDIN_FILENO, CloseWaits);
    if (key < 0) host.closeRequested = true;
    HostServiceClose();
    if (key < 0) return 27;
    HostTypeKey(key & kTermExtended ? kExtendedKey | (key & 0xFF) : key);
    return HostPopKey();
}

// Waits for a key; the type-ahead emptied first when flush.
static int ReadKey(bool flush) {
    if (flush) host.typeAheadCount = 0;
    if (host.typeAheadCount == 0 && !host.settings.consoleWindow && !host.screenOpen && !host.scriptActive &&
        isatty(STDIN_FILENO))
        return TerminalConsoleKey();
    HostReturnWindowIfDue(true);
    HostPresentIfChanged(false);
    for (;;) {
        bool fresh = HostTakeInput();
        fresh |= HostRunScript(WaitKind::readKey);
        HostServiceClose();
        if (host.typeAheadCount > 0) return HostPopKey();
        if (host.scriptActive && host.next >= host.steps.size())
            HostFail(3, "the " + HostScriptWords() + " is used up while the program waits for a key");
        HostPresentIfChanged(true);
        if (!fresh) PollPause(true);
    }
}

int HostReadKey() { return ReadKey(true); }
int HostNextKey() { return ReadKey(false); }

bool HostScriptTypes() { return host.scriptActive && host.backend->virtualTime; }

