// Placeholder until the host backends land.
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/screen.h"
// Lets a program link and run with no host behind it: the calls return at once with fixed answers,
// and only MachineRun acts, by calling entry.
ScreenBuffer screen;
Adapter HostAdapter() { return Adapter::vga; }
bool HostOpenScreen(int, int) { return true; }
void HostCloseScreen() {}
void HostPresent() {}
void HostPoll() {}
// HostDelay does not advance this clock, so the difference between two readings is 0.
uint64_t HostNowMs() { return 0; }
void HostDelay(uint32_t) {}
int HostReadKey() { return 13; }
// The options go unread, and the 0 is reached only if entry itself returns.
int MachineRun(int, char**, const char*, void (*entry)()) { entry(); return 0; }
void MachineSetCloseHandler(void (*)()) {}
#include "platform/mousedriver.h"
void MouseDriverInterrupt(dos::Registers&) {}
bool MouseDriverInstalled() { return true; }
void MouseDriverSetInstalled(bool) {}
void MouseDriverMotion(int, int) {}
void MouseDriverButton(int, bool) {}
// The empty braces zero the view, so visible is false.
MouseCursorView MouseDriverCursor() { return {}; }
void MachineBeforeChild() {}
void MachineAfterChild() {}
