// The open files of the record-file services and what they hold in memory.
// A read copies from a read-only mapping of the file. A write is held back:
// as plain bytes in a buffer, or, when they are the very bytes just read from
// another open file, as that file's range (an extent), which reaches the host
// as a copy inside the kernel (or one large write straight from the mapping).
// A whole copy (FileCopy) never brings the bytes into the program at all. A
// file created over an existing one is written beside it, without a name,
// and takes its place at the close. Start at FileRead, FileWrite, FileCopy.
#include "dos_filebuf.h"

#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace dos {

constexpr off_t kWindowBytes = off_t(8) << 20;     // reach of a mapping, a multiple of the page size
constexpr size_t kExtentBytes = size_t(1) << 20;   // written at this size, the source still in the cache
constexpr size_t kBufferBytes = size_t(64) << 10;  // plain bytes held back; larger writes go straight
// The host is handed at most this much in one write. Larger writes make it
// take larger page-cache blocks, which were measured to make a copy slower,
// up to three times slower on some runs.
constexpr size_t kPieceBytes = size_t(64) << 10;

struct OpenFile {
    int fd;
    dev_t dev;
    ino_t ino;
    off_t pos = 0;              // where the next transfer begins
    const char* map = nullptr;  // the window: the file's bytes [mapStart, mapStart + mapLen)
    off_t mapStart = 0;
    size_t mapLen = 0;
    bool noMap = false;         // the host cannot map the file: reads go to the host
    off_t heldStart = 0;        // held back: the bytes [heldStart, pos) of the file,
    size_t heldLen = 0;
    OpenFile* from = nullptr;   // which are from's bytes at fromPos,
    off_t fromPos = 0;
    std::vector<char> bytes;    // or else these
    int lostErr = 0;            // errno of a held-back write that failed, for the next write or the close
    int besideDir = -1;         // written beside the file besideName of this folder,
    std::string besideName;     // which it replaces at the close
    bool failed = false;        // a write or copy into it went wrong: the old file stays
    int createdDir = -1;        // made new as createdName of this folder, which
    std::string createdName;    // a discard removes again
};

static std::vector<std::unique_ptr<OpenFile>> files;

// The bytes the last read delivered. A write of the same bytes to another
// file becomes an extent of them.
struct LastRead {
    OpenFile* file = nullptr;
    off_t pos = 0;
    size_t len = 0;
};
static LastRead lastRead;

static OpenFile* Find(int fd) {
    for (auto& f : files)
        if (f->fd == fd) return f.get();
    return nullptr;
}

static bool SameFile(const OpenFile& a, const OpenFile& b) { return a.dev == b.dev && a.ino == b.ino; }

int ReadAll(int fd, off_t at, void* buf, size_t n, size_t& done) {
    done = 0;
    while (done < n) {
        char* to = static_cast<char*>(buf) + done;
        ssize_t got = at < 0 ? ::read(fd, to, n - done) : ::pread(fd, to, n - done, at + off_t(done));
        if (got > 0) done += size_t(got);
        else if (got == 0) return 0;
        else if (errno != EINTR) return errno;
    }
    return 0;
}

int WriteAll(int fd, off_t at, const void* buf, size_t n, size_t& done) {
    done = 0;
    while (done < n) {
        const char* from = static_cast<const char*>(buf) + done;
        size_t piece = std::min(n - done, kPieceBytes);
        ssize_t put = at < 0 ? ::write(fd, from, piece) : ::pwrite(fd, from, piece, at + off_t(done));
        if (put > 0) done += size_t(put);
        else if (put == 0) return 0;
        else if (errno != EINTR) return errno;
    }
    return 0;
}

// The kernel copies n bytes of in at inPos to out at outPos. The host's
// errno, or 0 (done short of n: the source ended, or the target took no
// more). refused: the kernel cannot copy between these two files and
// nothing was copied; the caller then moves the bytes itself.
static int CopyRange(int in, off_t inPos, int out, off_t outPos, size_t n, size_t& done, bool& refused) {
    done = 0;
    refused = false;
    while (done < n) {
        loff_t from = inPos + off_t(done), to = outPos + off_t(done);
        ssize_t put = copy_file_range(in, &from, out, &to, std::min(n - done, size_t(1) << 30), 0);
        if (put > 0) {
            done += size_t(put);
        } else if (put == 0) {
            return 0;
        } else if (errno != EINTR) {
            int err = errno;
            refused = done == 0 && (err == EXDEV || err == EINVAL || err == EOPNOTSUPP || err == ENOSYS);
            return err;
        }
    }
    return 0;
}

// --- the window --------------------------------------------------------------

// A mapped file that another program shrinks raises SIGBUS at a touch past
// its new end. A copy out of the window catches it, and the host is read.
static sigjmp_buf* faultJump = nullptr;
static struct sigaction faultBefore;
static bool faultCaught = false;

static void OnFault(int, siginfo_t*, void*) {
    if (faultJump) siglongjmp(*faultJump, 1);
    // Not a touch of ours: the touch repeats under what was there before.
    sigaction(SIGBUS, &faultBefore, nullptr);
    faultCaught = false;
}

static void CatchFaults() {
    if (faultCaught) return;
    struct sigaction sa = {};
    sa.sa_sigaction = OnFault;
    sa.sa_flags = SA_SIGINFO | SA_NODEFER;  // no mask to restore after the jump
    sigemptyset(&sa.sa_mask);
    faultCaught = sigaction(SIGBUS, &sa, &faultBefore) == 0;
}

static int Copy(void* to, const void* from, size_t n) {
    std::memcpy(to, from, n);
    return 0;
}
static int Differ(void* a, const void* b, size_t n) { return std::memcmp(a, b, n) != 0; }

// op over window bytes; -1 when they are gone.
static int Guarded(int (*op)(void*, const void*, size_t), void* a, const void* window, size_t n) {
    sigjmp_buf jump;
    if (sigsetjmp(jump, 0) != 0) {
        faultJump = nullptr;
        return -1;
    }
    faultJump = &jump;
    int r = op(a, window, n);
    faultJump = nullptr;
    return r;
}

static int Flush(OpenFile& f);

// A failure of a write that no write of f asked for waits for f's next
// write or its close.
static void FlushKeepingError(OpenFile& f) {
    if (int err = Flush(f); err && !f.lostErr) f.lostErr = err;
}

static void Unmap(OpenFile& f) {
    if (!f.map) return;
    for (auto& g : files)  // their extents point into the window
        if (g->from == &f) FlushKeepingError(*g);
    munmap(const_cast<char*>(f.map), f.mapLen);
    f.map = nullptr;
    f.mapLen = 0;
}

// The window holds the byte at pos; false past the file's end or when the
// host cannot map it.
static bool MapAt(OpenFile& f, off_t pos) {
    if (f.map && pos >= f.mapStart && pos < f.mapStart + off_t(f.mapLen)) return true;
    struct stat st;
    if (f.noMap || fstat(f.fd, &st) != 0 || pos >= st.st_size) return false;
    Unmap(f);
    CatchFaults();
    off_t start = pos / kWindowBytes * kWindowBytes;
    size_t len = size_t(std::min(kWindowBytes, st.st_size - start));
    void* m = mmap(nullptr, len, PROT_READ, MAP_SHARED, f.fd, start);
    if (m == MAP_FAILED) {
        f.noMap = true;
        return false;
    }
    madvise(m, len, MADV_SEQUENTIAL);  // read ahead far when the file is not in the cache
    f.map = static_cast<const char*>(m);
    f.mapStart = start;
    f.mapLen = len;
    return true;
}

static bool InWindow(const OpenFile& f, off_t pos, size_t len) {
    return f.map && pos >= f.mapStart && pos + off_t(len) <= f.mapStart + off_t(f.mapLen);
}

// --- what is held back --------------------------------------------------------

// Writes what f holds back. At a failure the file goes on from the last byte
// that reached the host, so it always holds a beginning of what was written.
static int Flush(OpenFile& f) {
    if (f.heldLen == 0) return 0;
    const char* from = f.from ? f.from->map + (f.fromPos - f.from->mapStart) : f.bytes.data();
    size_t done = 0;
    struct stat st;
    int err = 0;
    // A source that another program cut short no longer holds the bytes.
    if (f.from && (fstat(f.from->fd, &st) != 0 || st.st_size < f.fromPos + off_t(f.heldLen))) err = EIO;
    bool refused = true;
    if (!err && f.from) {
        err = CopyRange(f.from->fd, f.fromPos, f.fd, f.heldStart, f.heldLen, done, refused);
        if (refused) err = 0;  // written from the window below
        else if (!err && done < f.heldLen) err = EIO;  // the source was cut short meanwhile
    }
    if (!err && refused) err = WriteAll(f.fd, f.heldStart, from, f.heldLen, done);
    if (!err && done < f.heldLen) err = ENOSPC;  // the host took no more
    if (err) {
        f.pos = f.heldStart + off_t(done);
        f.failed = true;
    }
    f.heldLen = 0;
    f.from = nullptr;
    f.bytes.clear();
    return err;
}

// Before f's host file is read, what any open file of it holds back reaches
// it. Before it is written, so do the extents drawn from it, which copy its
// bytes as they were; f's own held-back bytes stay.
static void Settle(const OpenFile& f, bool writing) {
    for (auto& g : files) {
        if (writing && g.get() == &f) continue;
        if ((g->heldLen && SameFile(*g, f)) || (writing && g->from && SameFile(*g->from, f)))
            FlushKeepingError(*g);
    }
}

// --- the services -------------------------------------------------------------

static OpenFile* Take(int fd, const struct stat& st) {
    auto f = std::make_unique<OpenFile>();
    f->fd = fd;
    f->dev = st.st_dev;
    f->ino = st.st_ino;
    files.push_back(std::move(f));
    return files.back().get();
}

static OpenFile* Take(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 ? Take(fd, st) : nullptr;
}

void FileOpened(int fd) { Take(fd); }
void FileOpened(int fd, const struct stat& st) { Take(fd, st); }

void FileOpenedBeside(int fd, int dirFd, const std::string& hostName) {
    OpenFile* f = Take(fd);
    if (!f) {
        ::close(dirFd);
        return;
    }
    f->besideDir = dirFd;
    f->besideName = hostName;
}

void FileOpenedCreated(int fd, int dirFd, const std::string& hostName) {
    OpenFile* f = Take(fd);
    if (!f) {
        ::close(dirFd);
        return;
    }
    f->createdDir = dirFd;
    f->createdName = hostName;
}

// The file written beside takes the place of the old one: it gets a
// temporary name of its own, which then replaces the old name in one step.
// Where it cannot be given a name, its bytes go over the old file instead.
static int TakePlace(OpenFile& f) {
    char self[40];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", f.fd);
    for (int attempt = 0; attempt < 100; attempt++) {
        char temp[300];
        std::snprintf(temp, sizeof temp, ".%.200s.%d-%d~", f.besideName.c_str(), int(getpid()), attempt);
        if (linkat(AT_FDCWD, self, f.besideDir, temp, AT_SYMLINK_FOLLOW) != 0 &&
            linkat(f.fd, "", f.besideDir, temp, AT_EMPTY_PATH) != 0) {
            if (errno == EEXIST) continue;
            break;
        }
        if (renameat(f.besideDir, temp, f.besideDir, f.besideName.c_str()) == 0) return 0;
        int err = errno;
        unlinkat(f.besideDir, temp, 0);
        return err;
    }
    int old = openat(f.besideDir, f.besideName.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
    if (old < 0) return errno;
    int err = 0;
    for (off_t at = 0;;) {
        char buf[65536];
        size_t got = 0, put = 0;
        err = ReadAll(f.fd, at, buf, sizeof buf, got);
        if (err || got == 0) break;
        err = WriteAll(old, at, buf, got, put);
        if (!err && put < got) err = ENOSPC;
        if (err) break;
        at += off_t(got);
    }
    if (::close(old) != 0 && !err && errno != EINTR) err = errno;
    return err;
}

int FileSeek(int fd, off_t pos) {
    for (auto& f : files)
        if (f->fd == fd) {
            if (int err = Flush(*f)) return err;
            f->pos = pos;
            return 0;
        }
    return ::lseek(fd, pos, SEEK_SET) < 0 ? errno : 0;
}

int FileSeekEnd(int fd) {
    for (auto& f : files)
        if (f->fd == fd) {
            if (int err = Flush(*f)) return err;
            struct stat st;
            if (fstat(fd, &st) != 0) return errno;
            f->pos = st.st_size;
            return 0;
        }
    return ::lseek(fd, 0, SEEK_END) < 0 ? errno : 0;
}

bool FileIsOpen(dev_t dev, ino_t ino) {
    for (auto& f : files)
        if (f->dev == dev && f->ino == ino) return true;
    return false;
}

int FileClose(int fd) {
    int err = 0;
    if (OpenFile* f = Find(fd)) {
        Unmap(*f);
        int held = Flush(*f);
        err = f->lostErr ? f->lostErr : held;
        if (f->besideDir >= 0) {
            if (!err && !f->failed) err = TakePlace(*f);
            ::close(f->besideDir);
        }
        if (f->createdDir >= 0) ::close(f->createdDir);
        if (lastRead.file == f) lastRead = {};
        files.erase(std::find_if(files.begin(), files.end(), [&](auto& g) { return g.get() == f; }));
    }
    int closeErr = ::close(fd) == 0 || errno == EINTR ? 0 : errno;
    return err ? err : closeErr;
}

void FileDiscard(int fd) {
    OpenFile* f = Find(fd);
    if (!f || (f->besideDir < 0 && f->createdDir < 0)) {
        FileClose(fd);
        return;
    }
    Settle(*f, true);  // copies drawn from it keep its bytes
    Unmap(*f);
    f->heldLen = 0;  // what is held back never reaches the host
    f->bytes.clear();
    f->from = nullptr;
    if (f->besideDir >= 0) ::close(f->besideDir);  // the old file stays as it was
    if (f->createdDir >= 0) {
        // Only the file made here goes, not one another program has put
        // under its name since.
        struct stat st;
        if (fstatat(f->createdDir, f->createdName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == f->dev &&
            st.st_ino == f->ino)
            unlinkat(f->createdDir, f->createdName.c_str(), 0);
        ::close(f->createdDir);
    }
    if (lastRead.file == f) lastRead = {};
    files.erase(std::find_if(files.begin(), files.end(), [&](auto& g) { return g.get() == f; }));
    ::close(fd);
}

bool FileRead(int fd, void* buf, size_t want, size_t& done, int& err) {
    OpenFile* f = Find(fd);
    if (!f) return false;
    done = 0;
    err = 0;
    Settle(*f, false);
    char* to = static_cast<char*>(buf);
    off_t start = f->pos;
    while (done < want && MapAt(*f, f->pos)) {
        size_t n = std::min(want - done, size_t(f->mapStart + off_t(f->mapLen) - f->pos));
        if (Guarded(Copy, to + done, f->map + (f->pos - f->mapStart), n) < 0) {
            Unmap(*f);
            break;
        }
        done += n;
        f->pos += off_t(n);
    }
    if (done < want) {
        size_t more = 0;
        err = ReadAll(f->fd, f->pos, to + done, want - done, more);
        done += more;
        f->pos += off_t(more);
    }
    lastRead = done && InWindow(*f, start, done) ? LastRead{f, start, done} : LastRead{};
    return true;
}

bool FileWrite(int fd, const void* buf, size_t want, size_t& done, int& err) {
    OpenFile* f = Find(fd);
    if (!f) return false;
    done = 0;
    err = 0;
    if (want == 0) return true;
    if ((err = f->lostErr)) {
        f->lostErr = 0;  // nothing goes on after the bytes that were lost
        f->failed = true;
        return true;
    }
    Settle(*f, true);
    const off_t start = f->pos;
    const char* from = static_cast<const char*>(buf);

    OpenFile* src = lastRead.file;
    bool extent = false;
    if (src && !SameFile(*src, *f) && want <= lastRead.len) {
        Settle(*src, false);  // the window then shows the file as it is
        extent = InWindow(*src, lastRead.pos, want) &&
                 Guarded(Differ, const_cast<char*>(from), src->map + (lastRead.pos - src->mapStart), want) == 0;
    }
    if (extent) {
        bool joins = f->from == src && f->fromPos + off_t(f->heldLen) == lastRead.pos;
        if (f->heldLen && !joins) err = Flush(*f);
        if (!err) {
            if (!f->heldLen) {
                f->from = src;
                f->fromPos = lastRead.pos;
                f->heldStart = f->pos;
            }
            f->heldLen += want;
            f->pos += off_t(want);
            if (f->heldLen >= kExtentBytes) err = Flush(*f);
        }
    } else {
        if (f->from || f->heldLen + want > kBufferBytes) err = Flush(*f);
        if (!err && want >= kBufferBytes) {
            size_t put = 0;
            err = WriteAll(f->fd, f->pos, from, want, put);
            if (!err && put < want) err = ENOSPC;
            f->pos += off_t(put);
        } else if (!err) {
            if (!f->heldLen) {
                f->heldStart = f->pos;
                f->bytes.reserve(kBufferBytes);
            }
            f->bytes.insert(f->bytes.end(), from, from + want);
            f->heldLen += want;
            f->pos += off_t(want);
        }
    }
    done = f->pos > start ? std::min(size_t(f->pos - start), want) : 0;
    if (err || done < want) f->failed = true;
    return true;
}

bool FileCopy(int from, int to, uint64_t& done, int& err) {
    OpenFile* s = Find(from);
    OpenFile* t = Find(to);
    done = 0;
    err = 0;
    if (!s || !t) return false;
    if ((err = t->lostErr)) {
        t->lostErr = 0;
        t->failed = true;
        return true;
    }
    Settle(*s, false);
    Settle(*t, true);
    if (int held = Flush(*t)) {
        err = held;
        return true;
    }
    lastRead = {};
    bool refused = true;
    if (!SameFile(*s, *t)) {
        for (;;) {
            size_t n = 0;
            err = CopyRange(s->fd, s->pos, t->fd, t->pos, size_t(1) << 30, n, refused);
            s->pos += off_t(n);
            t->pos += off_t(n);
            done += n;
            if (err || n < (size_t(1) << 30)) break;
        }
        if (refused && done == 0) err = 0;
        else refused = false;
    }
    // Where the kernel cannot copy: straight from the window, then whatever
    // the host still reads past it.
    while (refused && !err && MapAt(*s, s->pos)) {
        size_t n = size_t(s->mapStart + off_t(s->mapLen) - s->pos), put = 0;
        err = WriteAll(t->fd, t->pos, s->map + (s->pos - s->mapStart), n, put);
        if (!err && put < n) err = ENOSPC;
        if (err == EFAULT) err = EIO;  // the source was cut short meanwhile
        s->pos += off_t(put);
        t->pos += off_t(put);
        done += put;
    }
    while (refused && !err) {
        char buf[65536];
        size_t got = 0, put = 0;
        err = ReadAll(s->fd, s->pos, buf, sizeof buf, got);
        s->pos += off_t(got);
        if (err || got == 0) break;
        err = WriteAll(t->fd, t->pos, buf, got, put);
        if (!err && put < got) err = ENOSPC;
        t->pos += off_t(put);
        done += put;
    }
    if (err) t->failed = true;
    return true;
}

void FlushFiles() {
    for (auto& f : files) FlushKeepingError(*f);
}

// A program that ends with files open leaves them as written, as DOS does
// when it closes them at the program's end. (After the table: it goes first.)
// A file written beside an old one then takes its place.
static struct FlushAtExit {
    ~FlushAtExit() {
        FlushFiles();
        for (auto& f : files)
            if (f->besideDir >= 0 && !f->lostErr && !f->failed) TakePlace(*f);
    }
} flushAtExit;

}  // namespace dos
