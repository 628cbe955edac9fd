// The host side of the programs' waits: polling, delays and key reads over
// the chosen backend, the type-ahead, presenting frames, window close and
// SIGTERM, and the scripted run's steps on the host clock. Start at HostPoll.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "dos/dos.h"
#include "dos/screen.h"
#include "host/hostbackend.h"
#include "mousedriver/mousedriver.h"
#include "pngfile.h"

volatile std::sig_atomic_t hostTerminateSignal = 0;

constexpr uint32_t kIdleSleepMs = 15;       // an idle poll in the window sleeps at most this
constexpr uint32_t kDelaySliceMs = 10;     // a window delay looks at the host this often
constexpr int kStallPolls = 200;           // idle polls with nothing left before exit 3
constexpr uint64_t kStallMs = 10000;       // or this long, even while the program draws
constexpr int kTypeAheadSize = 16;         // keys the keyboard buffer holds

enum class WaitKind { poll, delay, readKey };

static struct {
    HostSettings settings;
    const HostBackend* backend = &headlessBackend;
    bool screenOpen = false;

    void (*closeHandler)() = nullptr;
    bool closeRequested = false;
    bool closing = false;                 // the close handler is running

    int typeAhead[kTypeAheadSize] = {};
    int typeAheadCount = 0;

    uint64_t lastPollDrawCount = 0;       // screen.drawCount at the previous poll
    uint64_t presentedDrawCount = ~0ull;  // what the shown frame holds
    MouseCursorView presentedCursor = {};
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
} host;

// --- settings -----------------------------------------------------------

void HostConfigure(const HostSettings& settings) {
    host.settings = settings;
    host.backend = settings.headless || !settings.window ? &headlessBackend : settings.window;
    if (settings.headless) HeadlessSetClock(0);  // every run starts at the same time
}

const HostSettings& HostConfig() { return host.settings; }

void HostSetCloseHandler(void (*handler)()) { host.closeHandler = handler; }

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
    if (host.screenOpen) host.backend->close();
    host.screenOpen = false;
}

static bool SameCursor(const MouseCursorView& a, const MouseCursorView& b) {
    if (a.visible != b.visible) return false;
    if (!a.visible) return true;
    return a.x == b.x && a.y == b.y && a.hotX == b.hotX && a.hotY == b.hotY &&
           std::memcmp(a.screenMask, b.screenMask, sizeof a.screenMask) == 0 &&
           std::memcmp(a.cursorMask, b.cursorMask, sizeof a.cursorMask) == 0;
}

// Shows the screen when its pixels or the cursor changed; throttled to one
// frame per display refresh, unless the program is about to wait.
static void PresentIfChanged(bool throttled) {
    if (!host.screenOpen || host.backend->virtualTime) return;
    MouseCursorView cursor = MouseDriverCursor();
    if (screen.drawCount == host.presentedDrawCount && SameCursor(cursor, host.presentedCursor)) return;
    uint64_t now = host.backend->now();
    if (throttled && now - host.presentedAtMs < host.frameMs) return;
    host.backend->present();
    host.presentedDrawCount = screen.drawCount;
    host.presentedCursor = cursor;
    host.presentedAtMs = now;
}

void HostPresent() { PresentIfChanged(true); }

void HostFrameLost() { host.presentedDrawCount = ~0ull; }

// Writes the screen (and, asked for, the cursor as presented) as a PNG.
static bool Screenshot(const std::string& file, bool withCursor) {
    if (screen.width <= 0 || screen.height <= 0) return false;
    int w = screen.width, h = screen.height;
    std::vector<uint8_t> frame(screen.pixels, screen.pixels + size_t(w) * h);
    if (withCursor) MouseDriverOverlay(frame.data(), w, h, screen.colors);
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    for (size_t i = 0; i < frame.size(); i++) {
        uint32_t c = screen.palette[frame[i]];
        rgb[i * 3] = uint8_t(c >> 16), rgb[i * 3 + 1] = uint8_t(c >> 8), rgb[i * 3 + 2] = uint8_t(c);
    }
    std::string path = file;
    if (path.empty() || path[0] != '/') path = host.baseDir + "/" + path;
    return PngWrite(path, w, h, rgb.data());
}

// --- keyboard and close -------------------------------------------------

static void PushKey(int code) {
    if (host.typeAheadCount < kTypeAheadSize) host.typeAhead[host.typeAheadCount++] = code;
}

void HostTypeKey(int key) {
    if (key & kExtendedKey) {
        PushKey(0);
        PushKey(key & 0xFF);
    } else {
        PushKey(key & 0xFF);
    }
}

static int PopKey() {
    int key = host.typeAhead[0];
    host.typeAheadCount--;
    std::memmove(host.typeAhead, host.typeAhead + 1, sizeof(int) * size_t(host.typeAheadCount));
    return key;
}

void HostRequestClose() { host.closeRequested = true; }

// A close asked for by the window, the script or SIGTERM ends the program
// the way its own close box does, from inside whatever it waits in.
static void ServiceClose() {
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

// --- the script ---------------------------------------------------------

void HostSetScript(std::vector<ScriptStep> steps, const std::string& name, const std::string& baseDir) {
    host.scriptActive = true;
    host.steps = std::move(steps);
    host.next = 0;
    host.lastStepMs = int64_t(host.backend->now());
    host.scriptName = name;
    host.baseDir = baseDir;
}

bool HostScriptActive() { return host.scriptActive; }

ScriptPosition HostScriptPosition() {
    ScriptPosition p;
    p.next = host.next;
    p.clockMs = host.backend->now();
    p.sinceStepMs = uint64_t(int64_t(p.clockMs) - host.lastStepMs);
    MouseCursorView c = MouseDriverCursor();
    p.x = c.x, p.y = c.y, p.buttons = MouseDriverButtons();
    return p;
}

void HostScriptResume(const ScriptPosition& p) {
    host.next = p.next <= host.steps.size() ? size_t(p.next) : host.steps.size();
    if (host.backend->virtualTime && p.clockMs > host.backend->now()) HeadlessSetClock(p.clockMs);
    // The two processes' clocks differ in the window: what counts is how
    // long ago the last step ran.
    host.lastStepMs = int64_t(host.backend->now()) - int64_t(p.sinceStepMs);
    MouseDriverMotion(p.x, p.y);
    for (int b = 0; b < 3; b++) MouseDriverButton(b, (p.buttons >> b) & 1);
    host.stalled = false;
    host.idlePolls = 0;
}

// The time the next step is due, when it has one and may run in a delay.
static bool NextTimedStep(int64_t& dueMs) {
    if (!host.scriptActive || host.next >= host.steps.size()) return false;
    const ScriptStep& s = host.steps[host.next];
    if (s.gapMs < 0 || s.kind == StepKind::key) return false;
    dueMs = host.lastStepMs + s.gapMs;
    return true;
}

static void RunStep(const ScriptStep& s) {
    switch (s.kind) {
    case StepKind::move: MouseDriverMotion(s.x, s.y); break;
    case StepKind::press: MouseDriverButton(s.button, true); break;
    case StepKind::release: MouseDriverButton(s.button, false); break;
    case StepKind::key: HostTypeKey(s.key); break;
    case StepKind::close: host.closeRequested = true; break;
    case StepKind::pause: break;
    case StepKind::screenshot:
        if (!Screenshot(s.file, s.withCursor))
            HostFail(2, "script " + host.scriptName + " line " + std::to_string(s.line) +
                            ": cannot write the screenshot " + s.file +
                            (screen.width > 0 ? "" : " (graphics are closed)"));
        break;
    }
}

// Runs the steps that are due. A step without a time of its own waits for
// a poll (never a delay); a key waits for a key read, one key per read.
// True when any step ran.
static bool RunScript(WaitKind kind) {
    bool ran = false;
    while (host.scriptActive && host.next < host.steps.size()) {
        const ScriptStep& s = host.steps[host.next];
        int64_t now = int64_t(host.backend->now());
        int64_t at = now;
        if (s.gapMs < 0) {
            if (kind == WaitKind::delay) break;
        } else {
            at = host.lastStepMs + s.gapMs;
            if (now < at) break;
        }
        if (s.kind == StepKind::key && kind != WaitKind::readKey) break;
        host.next++;
        host.lastStepMs = at;
        ran = true;
        RunStep(s);
        if (s.kind == StepKind::key) break;
    }
    if (ran) {
        host.stalled = false;
        host.idlePolls = 0;
    }
    return ran;
}

// The script cannot go on: used up, or a key waits for a program that only
// polls the mouse. Counted over idle polls; ends the run with exit code 3.
static void CheckScriptStall(bool idle) {
    if (!host.scriptActive) return;
    bool usedUp = host.next >= host.steps.size();
    bool keyWaits = !usedUp && host.steps[host.next].kind == StepKind::key;
    if (!usedUp && !keyWaits) {
        host.stalled = false;
        return;
    }
    uint64_t now = host.backend->now();
    if (!host.stalled) {
        host.stalled = true;
        host.stalledSinceMs = now;
        host.idlePolls = 0;
    }
    if (idle) host.idlePolls++;
    if (host.idlePolls < kStallPolls && now - host.stalledSinceMs < kStallMs) return;
    if (usedUp) HostFail(3, "the script " + host.scriptName + " is used up and the program still runs");
    HostFail(3, "script " + host.scriptName + " line " + std::to_string(host.steps[host.next].line) +
                    ": the program does not wait for a key");
}

// --- waits --------------------------------------------------------------

static bool TakeHostInput() {
    if (hostTerminateSignal) return true;
    return host.backend->pump();
}

// What a poll that found nothing new costs: headless, a millisecond of the
// virtual clock; in the window, a short sleep that input cuts short.
static void PollPause(bool idle) {
    if (host.backend->virtualTime) {
        host.backend->wait(1);
        return;
    }
    if (!idle) return;
    uint64_t now = host.backend->now();
    uint64_t sleepMs = kIdleSleepMs;
    int64_t due = 0;
    if (NextTimedStep(due)) sleepMs = due <= int64_t(now) ? 0 : std::min<uint64_t>(sleepMs, uint64_t(due) - now);
    if (screen.drawCount != host.presentedDrawCount && host.screenOpen) {
        uint64_t slot = host.presentedAtMs + host.frameMs;
        sleepMs = slot <= now ? 0 : std::min<uint64_t>(sleepMs, slot - now);
    }
    if (sleepMs > 0) host.backend->wait(uint32_t(sleepMs));
}

void HostPoll() {
    bool fresh = TakeHostInput();
    fresh |= RunScript(WaitKind::poll);
    ServiceClose();
    bool drawn = screen.drawCount != host.lastPollDrawCount;
    host.lastPollDrawCount = screen.drawCount;
    PresentIfChanged(true);
    if (fresh) return;
    CheckScriptStall(!drawn);
    PollPause(!drawn);
}

uint64_t HostNowMs() { return host.backend->now(); }

void HostDelay(uint32_t ms) {
    PresentIfChanged(false);
    uint64_t end = host.backend->now() + ms;
    for (;;) {
        TakeHostInput();
        RunScript(WaitKind::delay);
        ServiceClose();
        PresentIfChanged(true);
        uint64_t now = host.backend->now();
        if (now >= end) break;
        uint64_t slice = end - now;
        int64_t due = 0;
        if (NextTimedStep(due) && due > int64_t(now)) slice = std::min(slice, uint64_t(due) - now);
        if (!host.backend->virtualTime) slice = std::min<uint64_t>(slice, kDelaySliceMs);
        host.backend->wait(uint32_t(slice));
    }
}

int HostReadKey() {
    host.typeAheadCount = 0;  // the type-ahead is emptied first
    PresentIfChanged(false);
    for (;;) {
        bool fresh = TakeHostInput();
        fresh |= RunScript(WaitKind::readKey);
        ServiceClose();
        if (host.typeAheadCount > 0) return PopKey();
        if (host.scriptActive && host.next >= host.steps.size())
            HostFail(3, "the script " + host.scriptName + " is used up while the program waits for a key");
        PresentIfChanged(true);
        if (!fresh) PollPause(true);
    }
}
