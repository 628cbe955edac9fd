// Probes of the shell's desk in a screenshot, shared by the tests that drive
// qeb: the start-up wait, the icon slots and their button faces, the slots
// shown highlighted, a click on a slot, and two screens compared above the
// status boxes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "kit/geometry.h"
#include "tests/harness.h"

// Start-up takes the banner's second and the settings message's two.
inline const std::string kSettle = "wait 4000\n";

constexpr uint32_t kIconFace = 0x5555FF;      // colour 9, a button's face
constexpr uint32_t kInvertedFace = 0xAA5500;  // 9 XOR 15, the face highlighted
constexpr int kGridSlots = 49;                // seven rows of seven at 640x480

// The top-left corner of the icon button in the page's slot (0 to 48).
inline int SlotLeft(int slot) { return SlotX(slot % kGridColumns); }
inline int SlotTop(int slot) { return SlotY(slot / kGridColumns); }

// A point inside a button where none of the pictures draws.
inline uint32_t Face(const Image& pic, int slot) { return pic.At(SlotLeft(slot) + 3, SlotTop(slot) + 3); }

// Icons on the page, counted from the first slot.
inline int IconCount(const Image& pic) {
    int n = 0;
    while (n < kGridSlots && (Face(pic, n) == kIconFace || Face(pic, n) == kInvertedFace)) ++n;
    return n;
}

// Slots shown highlighted, in order.
inline std::vector<int> Highlighted(const Image& pic) {
    std::vector<int> slots;
    for (int s = 0; s < kGridSlots; ++s)
        if (Face(pic, s) == kInvertedFace) slots.push_back(s);
    return slots;
}

// The same screen above the status boxes, whose free-space figure follows
// whatever else writes to the disk meanwhile.
inline bool SamePicture(const Image& a, const Image& b) {
    if (a.width == 0 || a.width != b.width || a.height != b.height) return false;
    const size_t statusRow = size_t(a.height - 25);
    return std::equal(a.rgb.begin(), a.rgb.begin() + statusRow * a.width * 3, b.rgb.begin());
}

// A click in the middle of the slot's button, with the left button unless
// another is named.
inline std::string ClickSlot(int slot, const std::string& button = "") {
    return "click " + std::to_string(SlotLeft(slot) + 15) + " " + std::to_string(SlotTop(slot) + 15) +
           (button.empty() ? "" : " " + button) + "\n";
}
