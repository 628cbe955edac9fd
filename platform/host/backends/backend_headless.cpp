// The headless backend: the screen lives in memory only and time is a
// virtual clock that moves only when the program waits, so a scripted run
// is fast and gives the same result every time.
#include <poll.h>

#include "host/hostbackend.h"

static uint64_t virtualMs = 0;

void HeadlessSetClock(uint64_t ms) { virtualMs = ms; }

static bool Probe() { return true; }
static bool Open(int, int, const char*) { return true; }
static void Close() {}
static void Present(const HostFrame&) {}
static bool Pump() { return false; }  // all input comes from the script
static void Wait(uint32_t ms) { virtualMs += ms; }
static void WaitFor(int fd, uint32_t ms) {
    pollfd p = {fd, POLLIN, 0};
    poll(&p, 1, int(ms));
}
static uint64_t Now() { return virtualMs; }
static uint32_t FrameMs() { return 16; }
static bool Lend(WindowPlace&) { return false; }
static void TakeBack() {}

const HostBackend headlessBackend = {Probe, Open, Close, Present, Pump, Wait, WaitFor, Now, FrameMs, Lend, TakeBack, true};
