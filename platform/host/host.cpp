// The host side of the programs' waits: polling, delays and key reads over
// the chosen backend, the type-ahead, presenting frames, window close and
// SIGTERM, and the scripted run's steps on the host clock. Start at HostPoll.
#include <dirent.h>
#include <poll.h>
#include <strings.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>

#include "console/termkeys.h"
#include "console/terminal.h"
#include "console/textscreen.h"
#include "dos/dos.h"
#include "dos/screen.h"
#include "host/hostbackend.h"
#include "mousedriver/mousedriver.h"
#include "pngfile.h"

volatile std::sig_atomic_t hostTerminateSignal = 0;

constexpr uint32_t kIdleSleepMs = 15;       // an idle poll in the window sleeps at most this,
constexpr uint64_t kStillAfterMs = 1000;    // soon after input or drawing (input wakes it at once);
constexpr uint32_t kStillSleepMs = 5000;    // later until input or a deadline, this at the most
constexpr uint32_t kScriptSleepMs = 100;    // a scripted run in the window looks at its script this often
constexpr int kStallPolls = 200;           // idle polls with nothing left before exit 3
constexpr uint64_t kStallMs = 10000;       // or this long, even while the program draws
constexpr int kTypeAheadSize = 16;         // keys the keyboard buffer holds

enum class WaitKind { poll, delay, readKey };

static struct {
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
} host;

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
static bool ChildHoldsScript() { return host.childHoldsScript && host.childHoldsScript(); }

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

static void PresentIfChanged(bool throttled);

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

static void ReturnWindowIfDue(bool waiting) {
    if (!host.windowReturning) return;
    if (!waiting && host.backend->now() - host.returningSinceMs < 500) return;
    host.windowReturning = false;
    host.windowLent = false;
    host.backend->takeBack();
    host.presentedTextCount = ~0ull;
    host.presentedDrawCount = ~0ull;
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
// In the window the cursor blinks for a while after the text screen last
// changed, then stays lit: each blink costs a whole frame, which a quiet
// screen need not pay for (desktop terminals stop blinking the same way).
static bool CursorBlinks(uint64_t now) { return now - host.textChangedAtMs < kCursorBlinkForMs; }

static void PresentText(bool throttled) {
    if (host.textWindow != 1) return;
    uint64_t now = host.backend->now();
    if (textScreen.changeCount != host.presentedTextCount) host.textChangedAtMs = now;
    bool lit = !CursorBlinks(now) || TextCursorLit(now);
    if (textScreen.changeCount == host.presentedTextCount && lit == host.presentedCursorLit) return;
    if (throttled && now - host.presentedAtMs < host.frameMs) return;
    TextRender(textScreen, host.textPixels, lit);
    host.backend->present({host.textPixels, kTextWidth, kTextHeight, kTextPalette, false});
    host.presentedTextCount = textScreen.changeCount;
    host.presentedCursorLit = lit;
    host.presentedAtMs = now;
    host.presentedDrawCount = ~0ull;  // graphics, when they come back, are shown anew
}

static void PresentIfChanged(bool throttled) {
    if (host.backend->virtualTime) return;
    if (!host.screenOpen) {
        if (host.settings.consoleWindow && screen.width == 0) PresentText(throttled);
        return;
    }
    host.presentedTextCount = ~0ull;
    MouseCursorView cursor = MouseDriverCursor();
    if (screen.drawCount == host.presentedDrawCount && SameCursor(cursor, host.presentedCursor)) return;
    uint64_t now = host.backend->now();
    if (throttled && now - host.presentedAtMs < host.frameMs) return;
    host.backend->present({screen.pixels, screen.width, screen.height, screen.palette, true});
    host.presentedDrawCount = screen.drawCount;
    host.presentedCursor = cursor;
    host.presentedAtMs = now;
}

void HostPresent() { PresentIfChanged(true); }

void HostFrameLost() {
    host.presentedDrawCount = ~0ull;
    host.presentedTextCount = ~0ull;
}

// Writes the screen (and, asked for, the cursor as presented) as a PNG.
static bool Screenshot(const std::string& file, bool withCursor) {
    bool text = screen.width <= 0 && host.settings.consoleWindow;
    if (!text && (screen.width <= 0 || screen.height <= 0)) return false;
    int w = text ? kTextWidth : screen.width, h = text ? kTextHeight : screen.height;
    std::vector<uint8_t> frame(size_t(w) * h);
    if (text) {
        TextRender(textScreen, frame.data(), withCursor && TextCursorLit(host.backend->now()));
    } else {
        frame.assign(screen.pixels, screen.pixels + size_t(w) * h);
        if (withCursor) MouseDriverOverlay(frame.data(), w, h, screen.colors);
    }
    const uint32_t* palette = text ? kTextPalette : screen.palette;
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    for (size_t i = 0; i < frame.size(); i++) {
        uint32_t c = palette[frame[i]];
        rgb[i * 3] = uint8_t(c >> 16), rgb[i * 3 + 1] = uint8_t(c >> 8), rgb[i * 3 + 2] = uint8_t(c);
    }
    std::string path = file;
    if (path.empty() || path[0] != '/') path = host.baseDir + "/" + path;
    return PngWrite(path, w, h, rgb.data());
}

// The pictures folder: XDG_PICTURES_DIR from the environment, or as the
// user's folder list in the configuration folder names it ("$HOME/...").
std::string HostPicturesFolder() {
    auto isDir = [](const std::string& p) {
        struct stat st;
        return !p.empty() && stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    };
    const char* home = std::getenv("HOME");
    std::string folder;
    if (const char* env = std::getenv("XDG_PICTURES_DIR"); env && *env) {
        folder = env;
    } else {
        const char* config = std::getenv("XDG_CONFIG_HOME");
        std::string list = config && *config ? std::string(config) : std::string(home ? home : "") + "/.config";
        std::ifstream in(list + "/user-dirs.dirs");
        std::string line;
        while (std::getline(in, line)) {
            const std::string key = "XDG_PICTURES_DIR=\"";
            if (line.compare(0, key.size(), key) != 0) continue;
            std::string value = line.substr(key.size());
            if (size_t end = value.rfind('"'); end != std::string::npos) value.resize(end);
            if (value.compare(0, 5, "$HOME") == 0) value = std::string(home ? home : "") + value.substr(5);
            folder = value;
        }
    }
    if (folder.empty() || folder[0] != '/' || !isDir(folder)) {
        char cwd[PATH_MAX];
        folder = getcwd(cwd, sizeof cwd) ? cwd : ".";
    }
    return folder;
}

void HostCaptureScreen() {
    const char* name = host.settings.title.c_str();
    const bool textShown = screen.width <= 0 && host.settings.consoleWindow;  // graphics closed
    if (!textShown && (screen.width <= 0 || screen.height <= 0)) {
        std::fprintf(stderr, "%s: no screenshot: nothing is on the screen\n", name);
        return;
    }
    // qeb0001.png, qeb0002.png, ...: a name the desk shows as typed
    // (QEB0001.PNG), numbered on from the highest one in the folder.
    const std::string folder = HostPicturesFolder(), title = host.settings.title;
    int highest = 0;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            const char* n = e->d_name;
            if (strncasecmp(n, title.c_str(), title.size()) != 0) continue;
            n += title.size();
            int digits = 0, number = 0;
            while (n[digits] >= '0' && n[digits] <= '9' && digits < 9) number = number * 10 + (n[digits++] - '0');
            if (digits >= 4 && strcasecmp(n + digits, ".png") == 0) highest = std::max(highest, number);
        }
        closedir(d);
    }
    std::string path;
    struct stat st;
    for (int n = highest + 1;; n++) {
        char name[32];
        std::snprintf(name, sizeof name, "%04d.png", n);
        path = folder + "/" + title + name;
        if (stat(path.c_str(), &st) != 0) break;
    }
    if (Screenshot(path, false)) std::fprintf(stderr, "%s: screenshot written to %s\n", name, path.c_str());
    else std::fprintf(stderr, "%s: cannot write the screenshot %s\n", name, path.c_str());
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

static int PopKey() {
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

// "script FILE" in the messages, or "script" alone for a headless run
// without a script file.
static std::string ScriptWords() {
    return host.scriptName.empty() ? std::string("script") : "script " + host.scriptName;
}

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

// The time the next step is due when it is a key given a time of its own
// (after a wait): a child that reads gets it then.
static bool NextTimedKey(int64_t& dueMs) {
    if (!host.scriptActive || host.next >= host.steps.size()) return false;
    const ScriptStep& s = host.steps[host.next];
    if (s.gapMs < 0 || s.kind != StepKind::key) return false;
    dueMs = host.lastStepMs + s.gapMs;
    return true;
}

static void RunStep(const ScriptStep& s) {
    switch (s.kind) {
    case StepKind::move: MouseDriverMotion(s.x, s.y); break;
    case StepKind::press: MouseDriverButton(s.button, true); break;
    case StepKind::release: MouseDriverButton(s.button, false); break;
    case StepKind::wheel: HostWheel(s.notches); break;
    case StepKind::key: HostTypeKey(s.key); break;
    case StepKind::close: host.closeRequested = true; break;
    case StepKind::pause: break;
    case StepKind::screenshot:
        if (!Screenshot(s.file, s.withCursor))
            HostFail(2, ScriptWords() + " line " + std::to_string(s.line) +
                            ": cannot write the screenshot " + s.file +
                            (screen.width > 0 || host.settings.consoleWindow ? "" : " (graphics are closed)"));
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
    if (usedUp) HostFail(3, "the " + ScriptWords() + " is used up and the program still runs");
    HostFail(3, ScriptWords() + " line " + std::to_string(host.steps[host.next].line) +
                    ": the program does not wait for a key");
}

// --- waits --------------------------------------------------------------

static bool TakeHostInput() {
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
static uint64_t HostDueInMs(uint64_t now) {
    uint64_t ms = UINT64_MAX;
    auto until = [&](uint64_t at) { ms = std::min(ms, at <= now ? 0 : at - now); };
    int64_t due = 0;
    if (NextTimedStep(due) || NextTimedKey(due)) until(due < 0 ? 0 : uint64_t(due));
    if (host.screenOpen && screen.drawCount != host.presentedDrawCount) until(host.presentedAtMs + host.frameMs);
    if (!host.screenOpen && host.textWindow == 1 && host.settings.consoleWindow) {
        if (textScreen.changeCount != host.presentedTextCount) until(host.presentedAtMs + host.frameMs);
        else if (CursorBlinks(now)) until(std::min(now + kCursorBlinkMs - now % kCursorBlinkMs,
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
    bool fresh = TakeHostInput();
    fresh |= RunScript(WaitKind::poll);
    ServiceClose();
    bool drawn = screen.drawCount != host.lastPollDrawCount;
    host.lastPollDrawCount = screen.drawCount;
    ReturnWindowIfDue(!drawn);
    PresentIfChanged(true);
    if (fresh) return;
    CheckScriptStall(!drawn);
    PollPause(!drawn);
}

uint64_t HostNowMs() { return host.backend->now(); }

void HostDelay(uint32_t ms) {
    ReturnWindowIfDue(true);
    PresentIfChanged(false);
    uint64_t end = host.backend->now() + ms;
    for (;;) {
        TakeHostInput();
        RunScript(WaitKind::delay);
        ServiceClose();
        PresentIfChanged(true);
        uint64_t now = host.backend->now();
        if (now >= end) break;
        // The wait ends early on input, which may need showing (the cursor).
        uint64_t slice = end - now;
        int64_t due = 0;
        if (NextTimedStep(due) && due > int64_t(now)) slice = std::min(slice, uint64_t(due) - now);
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
    ServiceClose();
    if (key < 0) return 27;
    HostTypeKey(key & kTermExtended ? kExtendedKey | (key & 0xFF) : key);
    return PopKey();
}

// Waits for a key; the type-ahead emptied first when flush.
static int ReadKey(bool flush) {
    if (flush) host.typeAheadCount = 0;
    if (host.typeAheadCount == 0 && !host.settings.consoleWindow && !host.screenOpen && !host.scriptActive &&
        isatty(STDIN_FILENO))
        return TerminalConsoleKey();
    ReturnWindowIfDue(true);
    PresentIfChanged(false);
    for (;;) {
        bool fresh = TakeHostInput();
        fresh |= RunScript(WaitKind::readKey);
        ServiceClose();
        if (host.typeAheadCount > 0) return PopKey();
        if (host.scriptActive && host.next >= host.steps.size())
            HostFail(3, "the " + ScriptWords() + " is used up while the program waits for a key");
        PresentIfChanged(true);
        if (!fresh) PollPause(true);
    }
}

int HostReadKey() { return ReadKey(true); }
int HostNextKey() { return ReadKey(false); }

bool HostScriptTypes() { return host.scriptActive && host.backend->virtualTime; }

// --- a child on the text screen -------------------------------------------

static uint64_t RealMs() {
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch()).count());
}

// Keys typed go to the child, an extended key as one.
static bool KeysToChild() {
    bool any = host.typeAheadCount > 0;
    while (host.typeAheadCount > 0) {
        int key = PopKey();
        if (key == 0 && host.typeAheadCount > 0) key = kTermExtended | PopKey();
        TerminalKey(key);
    }
    return any;
}

// A close while the child runs hangs its terminal up first, so the child
// ends with the program instead of outliving it.
static void ServiceCloseWithChild() {
    if (host.closeRequested || hostTerminateSignal) TerminalHangUp();
    ServiceClose();
}

// In the window: the child runs on the real clock; the window takes keys
// and shows the text screen (the cursor blinking) as output comes.
static void WaitForChildInWindow() {
    while (!TerminalEnded()) {
        TerminalPump(size_t(1) << 18);
        TakeHostInput();
        if (!ChildHoldsScript()) RunScript(WaitKind::readKey);
        KeysToChild();
        ServiceCloseWithChild();
        PresentIfChanged(true);
        // Until the child writes or ends (its SIGCHLD cuts the wait short),
        // input comes, or the host is due to show something.
        uint64_t now = host.backend->now();
        uint64_t ms = std::max<uint64_t>(1, std::min<uint64_t>(host.scriptActive ? kScriptSleepMs : kStillSleepMs,
                                                               HostDueInMs(now)));
        host.backend->waitFor(TerminalFd(), uint32_t(ms));
    }
}

static void WaitOnTerminal(uint32_t ms) {
    pollfd p = {TerminalFd(), POLLIN, 0};
    poll(&p, 1, int(ms));
}

// Headless: the child runs on the real clock while the virtual one stands
// still; the script goes on only while the child waits for input (every
// process of it asleep, one reading the terminal), so each key reaches it
// when it reads, as a person's would, and every run sees the same screens.
// A child that never waits (it runs on and on) gets the next step after a
// few seconds all the same, so a script can still interrupt it or end.
static void WaitForChildHeadless() {
    constexpr uint64_t kQuietMs = 10;    // no output this long before asking whether it waits
    constexpr uint64_t kBusyMs = 3000;   // a child that never waits gets the next step after this
    uint64_t lastOutput = RealMs(), lastStep = RealMs();
    bool waits = false;
    while (!TerminalEnded()) {
        bool busyTooLong = RealMs() - lastStep > kBusyMs;
        if (TerminalPump(size_t(1) << 20) && !busyTooLong) {
            lastOutput = RealMs();
            waits = false;
            continue;
        }
        if (ChildHoldsScript()) {  // one of our programs goes on with the script itself
            WaitOnTerminal(10);
            lastStep = RealMs();
            continue;
        }
        uint64_t quiet = RealMs() - lastOutput;
        if (!busyTooLong && quiet < kQuietMs) {
            WaitOnTerminal(uint32_t(kQuietMs - quiet));
            continue;
        }
        if (!busyTooLong && !waits && !(waits = TerminalWaitsForInput())) {
            WaitOnTerminal(5);
            continue;
        }
        bool ran = RunScript(WaitKind::readKey);
        ServiceCloseWithChild();
        if (ran) lastStep = RealMs();
        if (KeysToChild()) {
            lastOutput = RealMs();  // give it time to take the key
            waits = false;
            continue;
        }
        if (ran) continue;
        int64_t due = 0;
        uint64_t now = host.backend->now();
        // A key with a wait before it, for a child that waits: the clock
        // goes on to it at once rather than a millisecond per look.
        if (waits && NextTimedKey(due) && due > int64_t(now)) {
            host.backend->wait(uint32_t(due - int64_t(now)));
            continue;
        }
        CheckScriptStall(true);
        host.backend->wait(NextTimedStep(due) && due > int64_t(now) ? uint32_t(due - int64_t(now)) : 1);
        WaitOnTerminal(1);
    }
}

static void OnChildSignal(int) {}

void HostWaitForChild() {
    // The child's end cuts a wait on the terminal short.
    struct sigaction wake = {}, saved;
    wake.sa_handler = OnChildSignal;
    sigemptyset(&wake.sa_mask);
    sigaction(SIGCHLD, &wake, &saved);
    if (host.backend->virtualTime) WaitForChildHeadless();
    else WaitForChildInWindow();
    sigaction(SIGCHLD, &saved, nullptr);
    TerminalFinish();
    host.presentedTextCount = ~0ull;
    PresentIfChanged(false);
}
