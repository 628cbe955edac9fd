// The scripted run's steps on the machine's clock: each runs when it is
// due in the wait it may run in (a key in a key read), its position handed
// to a child and back, and the run ended when the script cannot go on.
// Start at HostRunScript.
#include <algorithm>

#include "dos/screen.h"
#include "host_state.h"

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
std::string HostScriptWords() {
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
bool HostNextTimedStep(int64_t& dueMs) {
    if (!host.scriptActive || host.next >= host.steps.size()) return false;
    const ScriptStep& s = host.steps[host.next];
    if (s.gapMs < 0 || s.kind == StepKind::key) return false;
    dueMs = host.lastStepMs + s.gapMs;
    return true;
}

// The time the next step is due when it is a key given a time of its own
// (after a wait): a child that reads gets it then.
bool HostNextTimedKey(int64_t& dueMs) {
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
        if (!HostScreenshot(s.file, s.withCursor))
            HostFail(2, HostScriptWords() + " line " + std::to_string(s.line) +
                            ": cannot write the screenshot " + s.file +
                            (screen.width > 0 || host.settings.consoleWindow ? "" : " (graphics are closed)"));
        break;
    }
}

// Runs the steps that are due. A step without a time of its own waits for
// a poll (never a delay); a key waits for a key read, one key per read.
// True when any step ran.
bool HostRunScript(WaitKind kind) {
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
void HostCheckScriptStall(bool idle) {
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
    if (usedUp) HostFail(3, "the " + HostScriptWords() + " is used up and the program still runs");
    HostFail(3, HostScriptWords() + " line " + std::to_string(host.steps[host.next].line) +
                    ": the program does not wait for a key");
}

