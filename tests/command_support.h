// Script pieces and picture checks for the tests of the menu commands: a
// choice from a pull-down menu as a hand makes it, fixture folders mapped as
// drives, and comparisons of the desk before and after a command.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "kit/geometry.h"
#include "tests/desk_probes.h"  // the start-up wait, slots, faces, SamePicture

namespace commands {

// Presses the menu's title, drags onto the entry (1-based) and lets go
// there. The boxes hang at y 44; entry e's bar is rows 50 + 10 (e - 1) to
// 59 + 10 (e - 1). Entry 0 lets go on the box's top edge: no entry.
inline std::string ChooseFromMenu(int menu, int entry) {
    const MenuPlace& place = kMenus[menu - 1];
    const int titleX = (place.zoneLeft + place.zoneRight) / 2, titleY = (kBarZone.top + kBarZone.bottom) / 2;
    const int x = place.boxX + 20, y = kMenuTop + 10 + 10 * (entry - 1);
    return "move " + std::to_string(titleX) + " " + std::to_string(titleY) + "\npress left\nwait 150\nmove " +
           std::to_string(x) + " " + std::to_string(y) + "\nwait 150\nrelease left\nwait 300\n";
}

// A single click on an icon, and the double-click wait after it.
inline std::string SelectSlot(int slot) {
    return "click " + std::to_string(SlotLeft(slot) + 15) + " " + std::to_string(SlotTop(slot) + 15) + "\nwait 700\n";
}

// A click where no zone answers, for the boxes that wait for one.
inline const std::string kClickAside = "click 580 200\nwait 300\n";
// A double click that opens the folder in the slot.
inline std::string OpenSlot(int slot) {
    return "dblclick " + std::to_string(SlotLeft(slot) + 15) + " " + std::to_string(SlotTop(slot) + 15) + "\nwait 700\n";
}

// One click on a scroll arrow of the 640 x 480 screen.
inline std::string ClickBox(const DeskBox& box) {
    return "click " + std::to_string((box.left + box.right) / 2) + " " + std::to_string((box.top + box.bottom) / 2) +
           "\nwait 300\n";
}
inline const std::string kDownArrow = ClickBox(DownArrow(639, 479));
inline const std::string kUpArrow = ClickBox(UpArrow(639));

inline std::string Shot(const std::string& name) { return "wait 300\nscreenshot " + name + ".png\n"; }

// Enter a text into the open prompt ("" for Enter alone).
inline std::string Enter(const std::string& text) {
    return (text.empty() ? "" : "type " + text + "\n") + "key enter\nwait 300\n";
}

// The Enter that ends the pause after a child program: the text screen's
// line read takes its keys from the script.
inline const std::string kPauseEnter = "key enter\n";

inline std::string Backspaces(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "key backspace\n";
    return s;
}

// A fixture machine: drive C: is the folder c of a fresh folder, and more
// drives can be added.
struct Machine {
    std::string dir = MakeTempDir();
    std::string c = dir + "/c";
    std::vector<std::string> options = {"--headless", "--drive", "C=" + c};
    // The desktop trash of its own, beside the drives (not in dir, whose
    // tree the tests compare).
    std::string data = MakeTempDir() + "/data";
    std::string trash = data + "/Trash";
    Machine() { std::filesystem::create_directories(c); }
    void AddDrive(char letter, const std::string& folder) {
        std::filesystem::create_directories(dir + "/" + folder);
        options.push_back("--drive");
        options.push_back(std::string(1, letter) + "=" + dir + "/" + folder);
    }
    // Runs the script after the start-up, then closes the window.
    RunResult Run(const std::string& script) const {
        ProgramRun run;
        run.options = options;
        run.script = kSettle + script + "wait 300\nclose\n";
        run.env = {{"XDG_DATA_HOME", data}};
        return RunProgram(run);
    }
};

inline Image Picture(const RunResult& r, const std::string& name) {
    Image pic;
    ReadPng(r.dir + "/" + name + ".png", pic);
    return pic;
}

// The rectangle (x1, y1)-(x2, y2) of the picture, corners included.
inline Image Crop(const Image& pic, int x1, int y1, int x2, int y2) {
    Image out;
    out.width = x2 - x1 + 1;
    out.height = y2 - y1 + 1;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) {
            const uint32_t rgb = pic.At(x, y);
            out.rgb.push_back(uint8_t(rgb >> 16));
            out.rgb.push_back(uint8_t(rgb >> 8));
            out.rgb.push_back(uint8_t(rgb));
        }
    return out;
}

// The desk a fresh start shows on the machine as it is now, to compare a
// command's result with.
inline Image FreshDesk(const Machine& m, const std::string& steps = "") {
    RunResult r = m.Run(steps + Shot("fresh"));
    return Picture(r, "fresh");
}

// head + a padding that names nothing + tail, 80 characters in all (the
// longest text the file operations take): ".\" steps, and one "X\..\"
// when the length is odd (the fixture needs a folder X).
inline std::string PaddedTo80(const std::string& head, const std::string& tail) {
    size_t room = 80 - head.size() - tail.size();
    std::string pad;
    if (room % 2 != 0) {
        pad = "X\\..\\";
        room -= 5;
    }
    for (; room > 0; room -= 2) pad += ".\\";
    return head + pad + tail;
}

// A file's bytes, or "(missing)".
inline std::string Contents(const std::string& path) {
    return std::filesystem::exists(path) ? ReadFile(path) : std::string("(missing)");
}

}  // namespace commands
