// Record and untyped files: open an existing file for reading and writing,
// create with truncation, block transfers with a count done, a whole copy
// from one open file to another, close, and the one-step replace the
// settings writer uses. The table of open files
// (dos_filebuf.cpp) carries the transfers and lets rewrite refuse to empty a
// file that is open as a copy's source.
#include <sys/stat.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_system.h"
#include "dos_drives.h"
#include "dos_errors.h"
#include "dos_filebuf.h"

namespace dos {

// Closes f if it is open; returns the host's errno of the close (a write
// held back until then included), or 0.
static int CloseHandle(DosFile& f) {
    if (f.handle < 0) return 0;
    int err = FileClose(f.handle);
    f.handle = -1;
    DosContentsChanged();  // what was written takes room
    return err;
}

// A record size of 0 would make every transfer empty; it counts as 1.
static uint16_t RecordSize(uint16_t recSize) { return recSize ? recSize : 1; }

void assign(DosFile& f, std::string_view name) { f.name = name; }

// What opening and creating share: the file variable is closed and takes
// its record size, and its name must be found on a drive and not be a root.
static int LocateForOpen(DosFile& f, uint16_t recSize, Located& at) {
    CloseHandle(f);
    f.recSize = RecordSize(recSize);
    f.writeProtected = false;
    f.readingOnly = false;
    if (f.name.empty()) return deFileNotFound;
    if (int err = Locate(f.name.view(), at)) return err;
    return at.isRoot ? deAccessDenied : deOk;
}

uint8_t filemode = 2;

static void OpenExisting(DosFile& f, uint16_t recSize, bool writing) {
    Located at;
    if (int err = LocateForOpen(f, recSize, at)) return SetIoResult(err);
    if (!at.entry) return SetIoResult(deFileNotFound);
    if (at.entry->isDir) return SetIoResult(deAccessDenied);
    // A file on a write-protected disk opens, as on a floppy with its tab
    // set, and each write to it fails; so does one opened for reading.
    bool protectedDisk = WriteProtection(at.path.drive) != deOk;
    bool readOnly = protectedDisk || !writing;
    int fd = openat(at.dir.fd, at.entry->host.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return SetIoResult(DosCodeFromErrno(errno, deAccessDenied));
    // Read-only binds every user, root included (whose open went through).
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (writing && !(st.st_mode & S_IWUSR))) {
        ::close(fd);
        return SetIoResult(deAccessDenied);
    }
    FileOpened(fd, st);
    f.handle = fd;
    f.writeProtected = protectedDisk;
    f.readingOnly = !writing;
}

void reset(DosFile& f, uint16_t recSize) { OpenExisting(f, recSize, filemode != 0); }

void append(DosFile& f) {
    OpenExisting(f, 1, true);
    if (f.handle < 0) return;
    if (f.writeProtected) {
        close(f);
        return SetIoResult(deWriteProtected);
    }
    if (int err = FileSeekEnd(f.handle)) SetIoResult(DosCodeFromErrno(err, deWriteError));
}

void seek(DosFile& f, int32_t record) {
    if (f.handle < 0) return SetIoResult(deFileNotOpen);
    if (record < 0) return SetIoResult(deSeekError);
    if (int err = FileSeek(f.handle, off_t(record) * f.recSize)) SetIoResult(DosCodeFromErrno(err, deSeekError));
}

// A new file without a name in the folder of the existing file at (of
// status st): the file a link points at, when it is a link. Its descriptor,
// with the folder's (dirFd) and the name it is to replace; -1 when the host
// cannot make one there.
static int OpenBeside(const Located& at, const struct stat& st, int& dirFd, std::string& name) {
    name = at.entry->host;
    struct stat lst;
    if (fstatat(at.dir.fd, name.c_str(), &lst, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(lst.st_mode)) {
        char real[PATH_MAX];
        if (!realpath(JoinHost(at.dir.path, name).c_str(), real)) return -1;
        std::string r = real;
        std::string dir = r.substr(0, std::max<size_t>(r.rfind('/'), 1));
        name = r.substr(r.rfind('/') + 1);
        dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } else {
        dirFd = fcntl(at.dir.fd, F_DUPFD_CLOEXEC, 0);  // the folder the file was found in
    }
    if (dirFd < 0) return -1;
    int fd = openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, st.st_mode & 07777);
    if (fd < 0) {
        ::close(dirFd);
        return -1;
    }
    fchmod(fd, st.st_mode & 07777);
    // Root writes it for the old file's owner; anyone else owns it.
    [[maybe_unused]] int owned = geteuid() == 0 ? fchown(fd, st.st_uid, st.st_gid) : 0;
    return fd;
}

void rewrite(DosFile& f, uint16_t recSize) { rewrite(f, recSize, {}); }

void rewrite(DosFile& f, uint16_t recSize, std::string_view namedLike) {
    Located at;
    if (int err = LocateForOpen(f, recSize, at)) return SetIoResult(err);
    if (int err = WriteProtection(at.path.drive)) return SetIoResult(err);
    int fd;
    if (at.entry) {
        if (at.entry->isDir) return SetIoResult(deAccessDenied);
        fd = openat(at.dir.fd, at.entry->host.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) return SetIoResult(DosCodeFromErrno(errno, deAccessDenied));
        // Truncate only what is not read-only and not open as another file:
        // a copy onto its own source (any name of it) must leave it whole.
        struct stat st;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & S_IWUSR) ||
            FileIsOpen(st.st_dev, st.st_ino)) {
            ::close(fd);
            return SetIoResult(deAccessDenied);
        }
        // The new contents go beside the old file, which stays until they are
        // complete; a file of several names (hard links) is emptied in
        // place, as all its names must show the new contents.
        if (st.st_nlink == 1) {
            int dirFd = -1;
            std::string name;
            int beside = OpenBeside(at, st, dirFd, name);
            if (beside >= 0) {
                ::close(fd);
                FileOpenedBeside(beside, dirFd, name);
                f.handle = beside;
                return;
            }
        }
        if (ftruncate(fd, 0) != 0) {
            int err = errno;
            ::close(fd);
            return SetIoResult(DosCodeFromErrno(err, deAccessDenied));
        }
    } else {
        // O_EXCL: a host entry DOS does not show (a dangling link, a socket)
        // is never created through.
        std::string host = HostNameForNew(at.name);
        // A copy under its source's own DOS name keeps the source's host
        // name ("My Letter.txt"), where that names it the same here.
        std::string kept = namedLike.empty() ? std::string() : KeptHostName(namedLike, at.name);
        fd = -1;
        if (!kept.empty() && kept != host) {
            fd = openat(at.dir.fd, kept.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
            if (fd >= 0) {
                OwnEntry(at.dir, true, kept, false);
                if (HostNameGivesDosName(at.dir, kept, at.name)) {
                    host = kept;
                } else if (RenameInFolder(at.dir, kept, host) != deOk) {
                    unlinkat(at.dir.fd, kept.c_str(), 0);
                    ::close(fd);
                    fd = -1;
                }
            }
        }
        if (fd < 0) {
            fd = openat(at.dir.fd, host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
            if (fd < 0) return SetIoResult(DosCodeFromErrno(errno, deAccessDenied));
            OwnEntry(at.dir, true, host, false);
        }
        int dirFd = fcntl(at.dir.fd, F_DUPFD_CLOEXEC, 0);
        if (dirFd >= 0) {
            FileOpenedCreated(fd, dirFd, host);
            f.handle = fd;
            return;
        }
    }
    FileOpened(fd);
    f.handle = fd;
}

void discard(DosFile& f) {
    if (f.handle < 0) return SetIoResult(deFileNotOpen);
    FileDiscard(f.handle);
    f.handle = -1;
}

// A descriptor outside the table (one a caller opened itself) is read and
// written directly at its own offset.
void blockread(DosFile& f, void* buf, uint16_t count, uint16_t* result) {
    if (result) *result = 0;
    if (f.handle < 0) return SetIoResult(deFileNotOpen);
    size_t want = size_t(count) * f.recSize, got = 0;
    int err = 0;
    if (!FileRead(f.handle, buf, want, got, err)) err = ReadAll(f.handle, -1, buf, want, got);
    uint16_t done = uint16_t(got / f.recSize);
    if (result) *result = done;
    if (err) SetIoResult(DosCodeFromErrno(err, deReadError));
    else if (!result && done < count) SetIoResult(deReadError);
}

void blockwrite(DosFile& f, const void* buf, uint16_t count, uint16_t* result) {
    if (result) *result = 0;
    if (f.handle < 0) return SetIoResult(deFileNotOpen);
    if (f.writeProtected) return SetIoResult(deWriteProtected);
    if (f.readingOnly) return SetIoResult(deAccessDenied);
    size_t want = size_t(count) * f.recSize, put = 0;
    int err = 0;
    if (!FileWrite(f.handle, buf, want, put, err)) err = WriteAll(f.handle, -1, buf, want, put);
    if (err == ENOSPC || err == EDQUOT || err == EFBIG) err = 0;  // a full disk: a short count
    uint16_t done = uint16_t(put / f.recSize);
    if (result) *result = done;
    if (err) SetIoResult(DosCodeFromErrno(err, deWriteError));
    else if (!result && done < count) SetIoResult(deWriteError);
}

void blockcopy(DosFile& from, DosFile& to) {
    if (from.handle < 0 || to.handle < 0) return SetIoResult(deFileNotOpen);
    if (to.writeProtected) return SetIoResult(deWriteProtected);
    if (to.readingOnly) return SetIoResult(deAccessDenied);
    uint64_t done = 0;
    int err = 0;
    if (!FileCopy(from.handle, to.handle, done, err)) {
        // Descriptors outside the table: a plain loop at their own offsets.
        for (;;) {
            char buf[65536];
            size_t got = 0, put = 0;
            if ((err = ReadAll(from.handle, -1, buf, sizeof buf, got)) || got == 0) break;
            if ((err = WriteAll(to.handle, -1, buf, got, put))) break;
            if (put < got) {
                err = ENOSPC;
                break;
            }
        }
    }
    if (err == ENOSPC || err == EDQUOT || err == EFBIG) SetIoResult(deWriteError);
    else if (err) SetIoResult(DosCodeFromErrno(err, deReadError));
}

void close(DosFile& f) {
    if (f.handle < 0) return SetIoResult(deFileNotOpen);
    if (int err = CloseHandle(f)) SetIoResult(DosCodeFromErrno(err, deWriteError));
}

// --- replace -----------------------------------------------------------------

static void SyncFolderOf(const std::string& host) {
    std::string folder = host.substr(0, std::max<size_t>(host.rfind('/'), 1));
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        ::close(fd);
    }
}

// The target lies on another host file system (a link to elsewhere): the
// contents go to a temporary file beside it, which then takes its place.
static int CopyOver(const std::string& from, const std::string& to, mode_t mode) {
    std::string temp = to + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    int out = mkstemp(name.data());
    if (out < 0) return DosCodeFromErrno(errno, deWriteError);
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    bool ok = in >= 0;
    char buf[65536];
    while (ok) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            ok = errno == EINTR;
            continue;
        }
        for (ssize_t off = 0; ok && off < n;) {
            ssize_t w = ::write(out, buf + off, size_t(n - off));
            if (w > 0) off += w;
            else ok = w < 0 && errno == EINTR;
        }
    }
    if (in >= 0) ::close(in);
    ok = ok && fchmod(out, mode) == 0 && fsync(out) == 0;
    ok = ::close(out) == 0 && ok;
    if (ok && ::rename(name.data(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return deOk;
    }
    ::unlink(name.data());
    return deWriteError;
}

void replace(std::string_view sourcePath, std::string_view targetPath) {
    Located from;
    if (int err = Locate(sourcePath, from)) return SetIoResult(err);
    if (from.isRoot || (from.entry && from.entry->isDir)) return SetIoResult(deAccessDenied);
    if (!from.entry) return SetIoResult(deFileNotFound);
    std::string fromHost = JoinHost(from.dir.path, from.entry->host);
    DosPath target;
    if (int err = ParseDosPath(targetPath, false, target)) return SetIoResult(err);
    if (target.drive != from.path.drive) return SetIoResult(deNotSameDevice);
    if (int err = WriteProtection(target.drive)) return SetIoResult(err);
    Located to;
    if (int err = Locate(targetPath, to)) return SetIoResult(err);

    // A target that may not be replaced keeps its contents; the finished
    // source has no other use and goes.
    auto refuse = [&]() {
        ::unlink(fromHost.c_str());
        SetIoResult(deAccessDenied);
    };
    if (to.isRoot || (to.entry && to.entry->isDir)) return refuse();
    std::string toHost;
    mode_t mode = 0;
    struct stat st;
    if (to.entry) {
        toHost = JoinHost(to.dir.path, to.entry->host);
        if (stat(toHost.c_str(), &st) != 0) return SetIoResult(deFileNotFound);
        if (!(st.st_mode & S_IWUSR)) return refuse();
        mode = st.st_mode & 07777;
        char real[PATH_MAX];  // replace what a link points at, not the link
        if (lstat(toHost.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && realpath(toHost.c_str(), real))
            toHost = real;
        chmod(fromHost.c_str(), mode);
    } else {
        toHost = JoinHost(to.dir.path, HostNameForNew(to.name));
        if (lstat(toHost.c_str(), &st) == 0) return refuse();  // something DOS does not show
        mode = stat(fromHost.c_str(), &st) == 0 ? st.st_mode & 07777 : 0644;
    }
    // The contents are on disk before the name points at them. When they
    // may not be (a failed flush), the old file stays and the new one goes;
    // a file system that cannot flush at all (EINVAL) is taken as it is.
    int fd = ::open(fromHost.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        int flushed = fsync(fd);
        int err = errno;
        ::close(fd);
        if (flushed != 0 && err != EINVAL) {
            ::unlink(fromHost.c_str());
            return SetIoResult(DosCodeFromErrno(err, deWriteError));
        }
    }
    if (::rename(fromHost.c_str(), toHost.c_str()) != 0) {
        int err = errno == EXDEV ? CopyOver(fromHost, toHost, mode) : DosCodeFromErrno(errno, deAccessDenied);
        if (err) return SetIoResult(err);
    }
    SyncFolderOf(toHost);
}

}  // namespace dos
