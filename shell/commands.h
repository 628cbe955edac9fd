// The menu commands: each is one step of RunCommand, run after it has saved
// the prompt area (170, 40)-(390, 90) into saveUnder. A command that repaints
// the work area and the grid sets desktopRedrawn.
#pragma once

#include <cstdint>
#include <string_view>

#include "dos/shortstring.h"

struct DeskBox;

// Shared by the commands (prompts.cpp).
bool EntryAccepted(const ShortString<255>& entry);  // not the cancel value Esc gives
// Opens the prompt box with the marker ">" and edits entry at (30, 30) in it.
void PromptEntry(const DeskBox& box, std::string_view title, ShortString<255>& entry);
void RestoreFirstPrompt();  // the screen RunCommand saved, back under the first box
// The list built again, the work area and the grid repainted: the repaint
// also takes away any box and highlight, so desktopRedrawn is set.
void RefreshDesk();

// FILE menu (filecmds.cpp).
void CopyCommand();
void GetInfoCommand();
void DeleteCommand();
void RenameCommand();
void NotAvailableNotice(uint8_t entry);  // entry 4 PRINT, 6 MOVE: their prompts, then the notice

// VIEW menu (viewcmds.cpp); SETTINGS is SettingsDialog.
void ViewAll();
void ViewPartial();
void ViewPrograms();

// DISK menu (diskcmds.cpp): entry 1 LABEL ... 5 FORMAT/S.
void DiskCommand(uint8_t entry);

// DRAWERS menu (diskcmds.cpp).
void MakeDirCommand();
void ChangeDirCommand();
void RemoveDirCommand();
void RunByPathCommand();
