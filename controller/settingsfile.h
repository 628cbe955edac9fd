// The settings file "twik.rec": one 96-byte record carrying the colour
// roles, the desk pattern, the DOS drive and the DOS path from the
// controller to the shell. Read by both programs, written by the controller.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kit/kitstate.h"
#include "dos/dos.h"
#include "dos/shortstring.h"

// The record exactly as it lies in the file: little-endian words, then two
// counted texts, no padding. The word order is the file's own, not the order
// of the roles on the controller's screen or in KitState.
#pragma pack(push, 1)
struct SettingsRecord {
    int16_t backgroundColor;  // "BACKGROUND"
    int16_t deskPattern;      // "PATTERN TEX", fill style 0..11
    int16_t deskColor;        // "DESK COLOR"
    int16_t foregroundColor;  // "FOREGRND CLR"
    int16_t blotColor;        // "BLOTT COLOR"
    int16_t iconColor;        // "ICON COLOR"
    ShortString<2> dosDrive;  // stored and shown, never edited
    ShortString<80> dosPath;  // "  DOS PATH": COMMAND.COM and the DOS utilities
};
#pragma pack(pop)
static_assert(sizeof(SettingsRecord) == 96, "the settings file holds one 96-byte record");
static_assert(offsetof(SettingsRecord, backgroundColor) == 0);
static_assert(offsetof(SettingsRecord, deskPattern) == 2);
static_assert(offsetof(SettingsRecord, deskColor) == 4);
static_assert(offsetof(SettingsRecord, foregroundColor) == 6);
static_assert(offsetof(SettingsRecord, blotColor) == 8);
static_assert(offsetof(SettingsRecord, iconColor) == 10);
static_assert(offsetof(SettingsRecord, dosDrive) == 12);
static_assert(offsetof(SettingsRecord, dosPath) == 15);
// The record is copied to and from the file as it sits in memory.
static_assert(std::endian::native == std::endian::little, "the file's words are little-endian");

constexpr std::string_view kSettingsFileName = "twik.rec";

enum SettingsReadResult {
    settingsRead,        // the record was read
    settingsOpenFailed,  // missing, bad path, access refused (read-only included)
    settingsReadFailed,  // opened, but fewer than 96 bytes (I/O result 100)
};

// Foreground 15, background 0, pattern 9, desk 1, blot 4, icon 9, "A:", "A:\".
SettingsRecord DefaultSettings();

// Opens the existing file for reading and writing and reads one record into
// record, which changes only when a whole record was read. A result pending
// from before the open counts as a failed open. The file is closed again
// whatever the outcome; the I/O result is left clear.
SettingsReadResult ReadSettingsFile(dos::DosFile& file, std::string_view name, SettingsRecord& record);

// Words go to their roles unchanged (no range check); the drive and the path
// are cut to 2 and 80 characters, also when their length bytes say more.
void ApplySettingsRecord(const SettingsRecord& record, KitState& state);

// Copies the roles, the drive and the path (length byte and characters) of
// state into record; the bytes after each text keep what record held.
void FillSettingsRecord(const KitState& state, SettingsRecord& record);

// Fills record from state and writes it as the file name. The record goes to
// a new file in the same directory first, which is then moved over the old
// one, so the file always holds either its old or its new record. A
// read-only file keeps its contents. A result left pending by an earlier
// step does not stop the write. Returns false when nothing was replaced;
// the I/O result is left clear.
bool WriteSettingsFile(std::string_view name, SettingsRecord& record, const KitState& state);

// The new file WriteSettingsFile writes first: "twik.$$$" beside name.
ShortString<80> SettingsTempName(std::string_view name);

// Removes a new file that a write killed midway left beside name; both
// programs call it when they start. The I/O result is left clear.
void RemoveSettingsLeftover(std::string_view name);

// Test seam: when set, called after the new file is complete and closed and
// before it is moved over the old one. Returning false abandons the write at
// that point, as a crash or a full disk there would.
extern bool (*settingsBeforeReplace)(std::string_view tempName);
