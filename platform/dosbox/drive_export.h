// The machine's drives as a FUSE file system, for DOSBox to mount: one
// folder per drive letter ("C", "D"; every mapped drive that is ready but
// the system diskette), every entry under exactly its DOS name, served from
// the DOS services by a thread of this process while the program runs.
// Internal to platform/dosbox/.
#pragma once

#include <string>

// Mounts the drives at mountPoint (an empty folder). False, with reason,
// when FUSE cannot be had (no /dev/fuse, no fusermount3, a failed mount).
bool DriveExportStart(const std::string& mountPoint, std::string& reason);
// Unmounts and waits for the serving thread; nothing when none is mounted.
void DriveExportStop();
// Unmounts a mount left at mountPoint by a process that is gone (its
// connection dead). True when nothing is mounted there any more.
bool DriveExportClear(const std::string& mountPoint);
