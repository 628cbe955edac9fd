// The open files under the record-file services: each read is served from a
// read-only mapping of the file, each write is held back and reaches the host
// in large writes. Internal to platform/dos/.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace dos {

// Takes a freshly opened host descriptor into the table; one that cannot be
// looked at stays out and is then read and written directly.
void FileOpened(int fd);
// The next transfer begins at the file's end, or at byte pos. The host's
// errno, or 0.
int FileSeekEnd(int fd);
int FileSeek(int fd, off_t pos);
void FileOpened(int fd, const struct stat& st);  // st: its status, already taken
// The same for a new file without a name that stands in for the existing
// file hostName of the folder dirFd (the table takes dirFd): the close gives
// it that name, replacing the old file, only when every write and copy into
// it went through; otherwise the old file stays as it was.
void FileOpenedBeside(int fd, int dirFd, const std::string& hostName);
// The same for a file just created as hostName in the folder dirFd (the
// table takes dirFd), which a discard removes again.
void FileOpenedCreated(int fd, int dirFd, const std::string& hostName);
// Another open file is this host file (any of its names).
bool FileIsOpen(dev_t dev, ino_t ino);
// Writes what is held back, leaves the table and closes; the host's errno of
// the first failure (a held-back write included), or 0.
int FileClose(int fd);
// Closes without keeping what was written: a file written beside an old one
// leaves the old one as it was, a file created new is removed; any other is
// closed as by FileClose.
void FileDiscard(int fd);

// Transfers at the file's own position. False when fd is not in the table.
// err is the host's errno of a failure; done counts bytes, and at a failed
// write only those that reached the host and belong to this call.
bool FileRead(int fd, void* buf, size_t want, size_t& done, int& err);
bool FileWrite(int fd, const void* buf, size_t want, size_t& done, int& err);

// Copies the rest of from (from its position to its end) onto to at its
// position in the host's kernel where it can, else from from's mapping. The
// host's errno of the failure that ended it early (a short write without an
// error counts as ENOSPC), or 0; done counts the bytes copied. False when
// either is not in the table.
bool FileCopy(int from, int to, uint64_t& done, int& err);

// Everything held back reaches the host: before a child program runs, which
// sees the files only through the host.
void FlushFiles();

// Whole-count transfers that go on after a partial one; at < 0 uses and
// moves the descriptor's own offset. The host's errno, or 0 (done short of n
// without an error: the end of the file, or a write the host took none of).
int ReadAll(int fd, off_t at, void* buf, size_t n, size_t& done);
int WriteAll(int fd, off_t at, const void* buf, size_t n, size_t& done);

}  // namespace dos
