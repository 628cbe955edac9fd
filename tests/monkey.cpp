// The random scripts, the fixture and the tree checksum of the long random
// runs (monkey.h).
#include "tests/monkey.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <vector>

#include "kit/geometry.h"
#include "tests/harness.h"

namespace {

struct Zone {
    int x0, y0, x1, y1;
};

bool InZone(const Zone& z, int x, int y) { return x >= z.x0 && x <= z.x1 && y >= z.y0 && y <= z.y1; }

// Where the programs answer presses, on the 640x480 screen.
const Zone kShellZones[] = {
    {616, 25, 633, 479},  // the scroll column
    {28, 55, 550, 321},   // the icon grid
    {7, 25, 244, 42},     // the menu bar
    {245, 25, 619, 42},   // the drive bar
    {0, 0, 639, 479},     // anywhere
};
const Zone kControllerZones[] = {
    {29, 55, 558, 83},    // the role icons
    {26, 120, 555, 190},  // the two swatch rows
    {0, 0, 639, 479},     // anywhere
};
const Zone kCloseBox = {585, 0, 625, 30};
// Presses that would open a text prompt outside an episode: the button of
// drive E (whose only icon is a program) and twik's DOS PATH icon.
const Zone kShellAvoid = {360, 20, 405, 45};
const Zone kControllerAvoid = {515, 50, 560, 90};

std::string Upper(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

uint64_t Fnv(const std::string& s) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}

using Pick = std::function<int(int, int)>;

std::string At(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

// The shell's menus: entries, and the longest entry's length, which sets
// the box's width.
struct MenuShape {
    int entries, longest;
};
constexpr MenuShape kMenuShapes[kMenuCount] = {{3, 24}, {6, 8}, {5, 8}, {5, 8}, {5, 7}};

// What ends the command of (menu, entry) and brings the shell back to its
// loop: Esc for the prompts of the commands that change files and of the
// utilities (which would leave the screen), a click for GET INFO, a mask for
// PARTIAL, a folder for CHDIR (and for MKDIR and RMDIR when folders may
// change), KEEP for SETTINGS. A click outside every zone follows, which also
// ends a message box a command may have shown.
std::string EndCommand(int menu, int entry, const Pick& pick, bool foldersMayChange) {
    static const char* const masks[] = {"*.T*", "F1*.*", "", "*.#", "?.*"};
    static const char* const dirs[] = {"A", "NEW", "..", "A\\B", "\\", "Z:\\X", ""};
    std::string end;
    if (menu == 2) end = entry == 2 ? "click 300 300\n" : "key esc\n";  // GET INFO waits for a click
    if (menu == 3 && entry == 2) {
        const std::string mask = masks[pick(0, 4)];
        end = pick(0, 2) == 0 ? "key esc\n" : (mask.empty() ? "" : "type " + mask + "\n") + "key enter\n";
    }
    if (menu == 3 && entry == 5) end = "click 220 143\n";  // SETTINGS: KEEP
    if (menu == 4) end = "key esc\n";
    const bool answered = entry == 2 || (foldersMayChange && (entry == 1 || entry == 3));
    if (menu == 5 && answered) {
        const std::string dir = dirs[pick(0, 6)];
        end = pick(0, 2) == 0 ? "key esc\n" : (dir.empty() ? "" : "type " + dir + "\n") + "key enter\n";
    }
    if (menu == 5 && !answered && (entry == 1 || entry == 3 || entry == 5)) end = "key esc\n";  // MKDIR, RMDIR, RUN
    return "wait 100\n" + end + "wait 300\nclick 20 460\n";
}

// A press on a menu title, the pointer wandering, and a release on an
// entry's bar (its command then run and ended) or away from every box.
std::string MenuChoice(const Pick& pick, bool foldersMayChange) {
    const int menu = pick(1, kMenuCount);
    const MenuPlace& place = kMenus[menu - 1];
    const MenuShape& shape = kMenuShapes[menu - 1];
    const char* button = pick(0, 3) == 0 ? "right" : "left";
    std::string script = "move " + At(pick(place.zoneLeft, std::min<int>(place.zoneRight, kMenuBarRight)), pick(25, 42)) +
                         "\npress " + button + "\nwait " + std::to_string(pick(50, 150)) + "\n";
    // The wait above lets the shell see the press where it was made.
    for (int i = pick(0, 4); i > 0; --i) script += "move " + At(pick(0, 639), pick(0, 200)) + "\nwait 20\n";
    const int entry = pick(0, shape.entries);  // 0: released away from the box
    if (entry == 0) {
        script += "move " + At(pick(0, 639), pick(130, 479)) + "\n";
    } else {
        const int barTop = kMenuTop + 6 + 10 * (entry - 1);
        script += "move " + At(place.boxX + pick(3, shape.longest * 7 + 8), barTop + pick(0, 9)) + "\n";
    }
    script += "wait 30\nrelease " + std::string(button) + "\n";
    return entry == 0 ? script : script + EndCommand(menu, entry, pick, foldersMayChange);
}

}  // namespace

MonkeyFixture MakeMonkeyFixture() {
    MonkeyFixture f{MakeTempDir(), MakeTempDir(), MakeTempDir()};
    for (const char* dir : {"/A", "/A/B", "/A/B/C", "/EMPTY", "/.HID", "/Long Folder Name"})
        mkdir((f.c + dir).c_str(), 0755);
    for (int i = 1; i <= 40; ++i) WriteFile(f.c + "/F" + std::to_string(i) + ".TXT", "file " + std::to_string(i));
    WriteFile(f.c + "/weird name.txt", "x");
    WriteFile(f.c + "/README.TXT", "upper");
    WriteFile(f.c + "/readme.txt", "lower");
    WriteFile(f.c + "/A/B/deep.doc", "deep");
    WriteFile(f.c + "/Long Folder Name/inside.txt", "inside");
    WriteFile(f.c + "/locked.txt", "read-only");
    chmod((f.c + "/locked.txt").c_str(), 0444);
    mkdir((f.d + "/SUB").c_str(), 0755);
    WriteFile(f.d + "/OTHER.TXT", "other");
    WriteFile(f.d + "/SUB/X.DAT", "x");
    // Does nothing whatever its arguments, and writes nowhere.
    WriteFile(f.e + "/run", "#!/bin/sh\nexit 0\n");
    chmod((f.e + "/run").c_str(), 0755);
    return f;
}

std::string MonkeyScript(MonkeyProgram program, unsigned seed, int events, std::string& expectedDosPath) {
    std::mt19937 random(seed);
    const Pick pick = [&](int low, int high) { return low + int(random() % unsigned(high - low + 1)); };
    const bool shell = program == MonkeyProgram::shell;
    const Zone* zones = shell ? kShellZones : kControllerZones;
    const int zoneCount = shell ? 5 : 3;
    const Zone avoid = shell ? kShellAvoid : kControllerAvoid;
    std::string dosPath = "A:\\";
    std::string script = "wait 4000\n";
    auto point = [](int x, int y) { return std::to_string(x) + " " + std::to_string(y); };

    for (int i = 0; i < events;) {
        const int kind = pick(0, 99);
        if (kind < 3) {
            // An episode: open the prompt, type, edit, end it.
            // First the icon click before it is over (its 500 ms count of
            // releases would take this press for its own).
            // VIEW ALL, since a view mask left by PARTIAL may hide RUN.EXE.
            if (shell)
                script += "wait 800\nmove " + At(kMenus[2].zoneLeft + 10, 33) + "\npress left\nwait 100\nmove " +
                          At(kMenus[2].boxX + 20, kMenuTop + 10) + "\nwait 30\nrelease left\nwait 300\n" +
                          "click 383 33\nwait 100\ndblclick 44 69\nwait 700\n";
            else script += "wait 800\nclick 536 70\nwait 100\n";
            // twik's prompt starts with the path as it is; the shell's is empty.
            std::string text = shell ? "" : dosPath;
            const int pieces = pick(1, 3);
            for (int p = 0; p < pieces; p++) {
                std::string piece;
                const int n = pick(1, 12);
                for (int k = 0; k < n; k++) piece += char(pick(32, 126));
                while (!piece.empty() && piece.back() == ' ') piece.pop_back();  // type ends at the last non-blank
                if (piece.empty()) piece = "x";
                script += "type " + piece + "\n";
                text += piece;
                if (pick(0, 2) == 0) {
                    script += "key backspace\n";
                    if (!text.empty()) text.pop_back();
                }
                // Keys a text prompt has no use for change nothing in it.
                static const char* const kIgnored[] = {"up", "down", "left", "right", "f1", "f10"};
                if (pick(0, 4) == 0) script += std::string("key ") + kIgnored[pick(0, 5)] + "\n";
                i++;
            }
            const bool enter = pick(0, 2) != 0;
            script += enter ? "key enter\n" : "key esc\n";
            // The controller keeps the edited path upper-cased, cut to 80.
            if (!shell && enter) dosPath = Upper(text).substr(0, 80);
            // The pause after the program ends at an Enter; then back to
            // drive C:, where no icon is a program.
            if (shell && enter) script += "wait 500\nkey enter\n";
            if (shell) script += "wait 1000\nclick 303 33\nwait 100\n";
            i++;
            continue;
        }
        if (shell && kind >= 95) {
            // After the icon click's 500 ms count of releases.
            script += "wait 800\n" + MenuChoice(pick, false);
            i++;
            continue;
        }
        const Zone& z = zones[pick(0, zoneCount - 1)];
        const int x = pick(z.x0, z.x1), y = pick(z.y0, z.y1);
        if (InZone(kCloseBox, x, y) || InZone(avoid, x, y)) continue;
        i++;
        if (kind < 60) script += "click " + point(x, y) + (kind < 15 ? " right\n" : "\n");
        else if (kind < 75) script += "dblclick " + point(x, y) + "\n";
        else if (kind < 85) {
            // A held press, perhaps moved, let go later (a held scroll arrow).
            // No hand lets go within a few milliseconds; a menu opened by a
            // press that short would wait for the next release.
            const char* button = kind < 82 ? "left" : "right";
            script += "move " + point(x, y) + "\npress " + button + "\nwait " + std::to_string(pick(40, 900)) +
                      "\nmove " + point(pick(0, 639), pick(0, 479)) + "\nrelease " + button + "\n";
        } else if (kind < 92) {
            script += "move " + point(x, y) + "\n";
        } else {
            script += "wait " + std::to_string(pick(1, 1500)) + "\n";
        }
    }
    expectedDosPath = dosPath;
    return script + "wait 1000\nscreenshot end.png\nclick 605 15\nwait 2000\n";
}

std::string MonkeyPresses(MonkeyProgram program, unsigned seed, int count) {
    std::mt19937 random(seed);
    const Pick pick = [&](int low, int high) { return low + int(random() % unsigned(high - low + 1)); };
    const bool shell = program == MonkeyProgram::shell;
    std::string script = "wait 4000\n";
    for (int i = 0; i < count;) {
        const int x = pick(0, 639), y = pick(0, 479);
        if (InZone(kCloseBox, x, y) || (!shell && InZone(kControllerAvoid, x, y))) continue;
        ++i;
        const int kind = pick(0, 11);
        if (kind < 6) script += "click " + At(x, y) + (kind < 2 ? " right\n" : "\n");
        else if (kind < 8) script += "dblclick " + At(x, y) + "\n";
        else if (kind == 11 && shell) script += MenuChoice(pick, true);
        else script += "wait " + std::to_string(pick(1, 700)) + "\n";
    }
    return script + "screenshot end.png\nclick 605 15\nwait 2000\n";
}

std::map<std::string, std::string> TreeChecksum(const std::string& root) {
    std::map<std::string, std::string> tree;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        struct stat st;
        if (lstat(it->path().c_str(), &st) != 0) continue;
        std::string what = std::to_string(st.st_mode) + " " + std::to_string(st.st_size);
        if (S_ISREG(st.st_mode)) what += " " + std::to_string(Fnv(ReadFile(it->path().string())));
        tree[it->path().string().substr(root.size())] = what;
    }
    return tree;
}

static std::string Differences(const std::map<std::string, std::string>& before,
                               const std::map<std::string, std::string>& after) {
    std::string out;
    for (const auto& [path, what] : before) {
        auto it = after.find(path);
        if (it == after.end()) out += "  gone: " + path + "\n";
        else if (it->second != what) out += "  changed: " + path + "\n";
    }
    for (const auto& [path, what] : after)
        if (!before.count(path)) out += "  new: " + path + "\n";
    return out;
}

MonkeyResult RunMonkey(MonkeyProgram program, unsigned seed, int events, int timeoutSec) {
    MonkeyResult result;
    const MonkeyFixture f = MakeMonkeyFixture();
    const auto before = TreeChecksum(f.c), beforeD = TreeChecksum(f.d), beforeE = TreeChecksum(f.e);
    std::string dosPath;
    ProgramRun run;
    run.binary = program == MonkeyProgram::shell ? QEB_BINARY : TWIK_BINARY;
    run.options = {"--headless", "--drive", "C=" + f.c + ":MONKEY", "--drive", "D=" + f.d, "--drive", "E=" + f.e};
    run.script = MonkeyScript(program, seed, events, dosPath);
    run.timeoutSec = timeoutSec;
    RunResult r = RunProgram(run);
    std::string what = "seed " + std::to_string(seed) + ", " + std::to_string(events) + " events: ";
    if (r.timedOut) {
        result.report = what + "no end within " + std::to_string(timeoutSec) + " s";
        return result;
    }
    if (r.exitCode != 0) {
        result.report = what + "exit code " + std::to_string(r.exitCode) + ": " + r.err;
        return result;
    }
    Image end;
    if (!ReadPng(r.dir + "/end.png", end)) {
        result.report = what + "no last screenshot: the run ended early";
        return result;
    }
    auto after = TreeChecksum(f.c);
    if (program == MonkeyProgram::controller) {
        // The one change a run of twik makes: the record written at its close.
        const std::string record = ReadFile(f.c + "/twik.rec");
        if (record.size() != 96) {
            result.report = what + "twik.rec holds " + std::to_string(record.size()) + " bytes";
            return result;
        }
        const std::string saved(record.data() + 16, std::min<size_t>(uint8_t(record[15]), 80));
        if (saved != dosPath) {
            result.report = what + "the DOS path saved is \"" + saved + "\", not \"" + dosPath + "\"";
            return result;
        }
        after.erase("/twik.rec");
    }
    std::string changes = Differences(before, after) + Differences(beforeD, TreeChecksum(f.d)) +
                          Differences(beforeE, TreeChecksum(f.e));
    if (!changes.empty()) {
        result.report = what + "the tree changed:\n" + changes;
        return result;
    }
    result.ok = true;
    result.report = what + "ended through the close box, the tree as it was";
    return result;
}
