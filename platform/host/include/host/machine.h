// The host side of a program's start: machine options, the drive map, the
// backend, and how a window close or SIGTERM reaches the program.
// Defined in machine.cpp.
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

// The window the program shows unless --headless: the program's main names
// it before MachineRun, as a module the host opens only when a window is to
// be shown ("qeb-sdl.so", found beside the program or in ../lib/qeb/ from
// it), or as a backend linked in. Without one, or when the module cannot be
// loaded (the reason goes to standard error), only a headless run has a
// screen: detection finds no graphics hardware.
struct HostBackend;
void MachineSetWindowModule(const char* fileName);
void MachineSetWindow(const HostBackend& window);

// The DOS services wait through the host and hand a child program the
// machine (MachineBeforeChild, MachineAfterChild), and the mouse driver
// takes interrupt 33h. MachineRun does it; tests that use the services in
// their own process do it once.
void MachineInstallHost();

// Around a child program (dos::exec, through dosHooks): the backend lets go
// of the terminal and hands a scripted run's remaining input and clock to
// the child, then takes back what the child left.
void MachineBeforeChild();
void MachineAfterChild();
// Whether the running child is one of our programs that goes on with the
// scripted run itself (the parent then leaves the script to it).
bool MachineChildHoldsScript();
