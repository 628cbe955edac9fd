// The menu commands: each is one step of RunCommand, run after it has saved
// the prompt area (170, 40)-(390, 90) into saveUnder. A command that repaints
// the work area and the grid sets desktopRedrawn.
#pragma once

#include <cstdint>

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
