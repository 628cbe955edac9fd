// The host side of a program's start: machine options, the drive map, the
// backend, and how a window close or SIGTERM reaches the program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Runs entry (which ends through dos::halt) on the machine described by the
// host command line. Returns an exit code when the options are refused.
int MachineRun(int argc, char** argv, const char* programName, void (*entry)());

// Called when the user closes the window or the process gets SIGTERM, from
// inside whatever wait the program is in; it ends the program.
void MachineSetCloseHandler(void (*handler)());

// Drive map and DOS command line, set up from the machine options.
void DosMapDrive(char letter, const std::string& hostDir, const std::string& label);
void DosSetFloppies(int count);
void DosSetCommandLine(const std::vector<std::string>& words);
void DosStart();  // picks the current drive and directory from the host's

// Around a child program (dos::exec): the backend lets go of the terminal
// and hands a scripted run's remaining input and clock to the child, then
// takes back what the child left.
// A child on the text screen's terminal gets that terminal as its console.
void MachineBeforeChild(bool onTextScreen = false);
void MachineAfterChild();
// Whether the running child is one of our programs that goes on with the
// scripted run itself (the parent then leaves the script to it).
bool MachineChildHoldsScript();
