// The two status codes of the DOS services: the sticky I/O result of file and
// directory operations, and doserror of searches and exec. Host errno values
// become DOS codes in one table (dos_errors.cpp). Internal to platform/dos/.
#pragma once

namespace dos {

// Records a failure in the I/O result. The last failure wins: every failing
// operation overwrites the code, a success leaves it, ioresult clears it.
void SetIoResult(int code);

// The DOS code of a host errno; fallback for errors the table does not name
// (100 for reads, 101 for writes, 5 elsewhere).
int DosCodeFromErrno(int err, int fallback);

}  // namespace dos
