// The shell's routines: start-up and the main loop, the desk's click
// handlers, program launching and the settings.
#pragma once

#include <cstdint>
#include <string_view>

#include "shell/desktop.h"

// Start-up and main loop; ShellMain is the program's entry.
void ShellMain();
void ShellInit();
void EventLoop();
void DispatchClick(uint16_t x, uint16_t y, uint16_t buttons);

// The desk: icon grid, scroll arrows, drive bar.
void ScrollGrid(uint16_t x, uint16_t y);
void IconClick(uint16_t x, uint16_t y, uint16_t buttons);
void DriveClick(uint16_t x, uint16_t y, uint16_t buttons);
void PaceHeldPress();  // the repeat of a held scroll arrow or parent box
void ShowNewDirectory();  // the current directory from its first row, nothing selected
// The wheel over the desk: one row a notch, towards the user down.
void WheelScroll(uint16_t x, uint16_t y, int notches);

// The menu bar: the five menus and the parent-directory box.
void MenuBarClick(uint16_t x, uint16_t buttons);
void OpenMenu(uint8_t menu, uint16_t buttons);
void RunCommand(uint8_t menu, uint8_t entry);

// Program launching; desktopRedrawn is its answer.
void LaunchProgram(std::string_view program, std::string_view extension);
// A program of the DOS utility directory (dosPath), by its file name.
ShortString<255> UtilityProgram(std::string_view program);

// Settings.
void LoadSettings();
void SettingsDialog();
