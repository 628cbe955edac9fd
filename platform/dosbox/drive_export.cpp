// The drives as a FUSE file system of DOS names (see drive_export.h): every
// path is a DOS path ("/C/GAMES/HELLO.COM" is C:\GAMES\HELLO.COM) that the
// DOS services look up, list, create, rename and erase under their own rules;
// the files themselves are read and written through host descriptors.
//
// One thread serves the requests, one at a time, while the main thread only
// waits for the emulator: the DOS services are never called from two threads.
#define FUSE_USE_VERSION 31
#include "drive_export.h"

#include <fuse3/fuse.h>
#include <fuse3/fuse_lowlevel.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <thread>

#include "dos/dos.h"
#include "dos/dos_emulator.h"
#include "dos/dos_system.h"

extern char** environ;

namespace {

struct DriveExport {
    struct fuse* fuse = nullptr;
    std::thread server;
    int wake = -1;                 // eventfd: the server's loop ends when it is written
    bool shown[26] = {};           // the drive letters in the root
    std::set<int> handles;         // host descriptors of the open files
    std::set<std::string*> folders;  // the paths of the folders open for reading
    struct timespec started = {};  // the root folder's times
    std::string lastMessage;       // libfuse's last word, for a failed start
};
DriveExport driveExport;

// libfuse's messages are kept for the reason of a failed start instead of
// reaching standard error, which is the text screen's terminal.
void KeepFuseMessage(enum fuse_log_level, const char* fmt, va_list ap) {
    char text[512];
    vsnprintf(text, sizeof text, fmt, ap);
    std::string s(text);
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    if (!s.empty()) driveExport.lastMessage = s;
}

int ErrnoOfDos(int code) {
    switch (code) {
    case dos::deOk: return 0;
    case dos::deFileNotFound: case dos::dePathNotFound: case dos::deInvalidDrive: return ENOENT;
    case dos::deTooManyOpen: return EMFILE;
    case dos::deAccessDenied: return EACCES;
    case dos::deInvalidHandle: return EBADF;
    case dos::deCurrentDirectory: return EBUSY;
    case dos::deNotSameDevice: return EXDEV;
    case dos::deWriteError: return ENOSPC;
    case dos::deWriteProtected: return EROFS;
    case dos::deDriveNotReady: return ENXIO;
    default: return EIO;
    }
}

// A DOS service called with the sticky I/O result cleared before and read
// (and so cleared) after: its own failure, as a negative errno.
template <typename Service>
int DosCall(Service service) {
    dos::ioresult();
    service();
    return -ErrnoOfDos(dos::ioresult());
}

// A DOS service's refusal (5) on a folder of a read-only host mount is the
// host's own error, as the host's calls give it for files there.
int HostsRefusal(int err, const std::string& host) {
    if (err != -EACCES || host.empty()) return err;
    std::string folder = host.substr(0, host.rfind('/'));
    struct statvfs sv;
    if (statvfs(folder.empty() ? "/" : folder.c_str(), &sv) == 0 && (sv.f_flag & ST_RDONLY)) return -EROFS;
    return err;
}

// A path of the export as a DOS path. "/" is the root of letters (drive -1);
// every part after the letter must be a DOS name exactly as the services
// give it, so no other spelling reaches an entry. 0 or a negative errno.
int DosPathOf(const char* path, int& drive, std::string& dos) {
    drive = -1;
    dos.clear();
    if (!path || path[0] != '/') return -ENOENT;
    if (path[1] == '\0') return 0;
    char letter = path[1];
    if (letter < 'A' || letter > 'Z' || !driveExport.shown[letter - 'A']) return -ENOENT;
    if (path[2] != '\0' && path[2] != '/') return -ENOENT;
    drive = letter - 'A';
    dos = std::string(1, letter) + ":\\";
    const char* p = path + 2;
    bool first = true;
    while (*p == '/') {
        const char* start = ++p;
        while (*p && *p != '/') p++;
        std::string_view part(start, size_t(p - start));
        if (part.empty() && !*p) break;  // a trailing "/"
        if (!dos::IsExactDosName(part)) return -ENOENT;
        if (!first) dos += '\\';
        dos += part;
        first = false;
    }
    return 0;
}

// An entry of the export looked up through the DOS services.
struct Looked {
    int drive = -1;
    std::string dos, host;
    struct stat st = {};
    int code = 0;  // ExportLookUp's: 0 found, 2 absent (host: where it would be made)
};

int LookUp(const char* path, Looked& at) {
    if (int err = DosPathOf(path, at.drive, at.dos)) return err;
    if (at.drive < 0) return 0;
    dos::ioresult();
    at.code = dos::ExportLookUp(at.dos, at.host, at.st);
    dos::ioresult();
    return 0;
}

// The last part of a path that is to be made: a DOS name, or EINVAL.
int NewNameCheck(const char* path) {
    const char* last = std::strrchr(path, '/');
    return last && dos::IsExactDosName(last + 1) ? 0 : -EINVAL;
}

// The DOS rules for writing an existing entry: nothing on a write-protected
// drive, nothing into a file whose owner write permission is clear (root
// included), as the DOS services refuse it.
int WriteRefusal(const Looked& at) {
    if (dos::WriteProtection(at.drive) == dos::deWriteProtected) return -EROFS;
    if (S_ISREG(at.st.st_mode) && !(at.st.st_mode & S_IWUSR)) return -EACCES;
    return 0;
}

void RootStatus(struct stat* st) {
    std::memset(st, 0, sizeof *st);
    st->st_mode = S_IFDIR | 0755;
    st->st_nlink = 2;
    st->st_uid = getuid();
    st->st_gid = getgid();
    st->st_atim = st->st_mtim = st->st_ctim = driveExport.started;
}

// Opens the host file of an entry. O_NONBLOCK until it is known to be a
// regular file: a FIFO put there meanwhile must not stop the one server.
int OpenHost(const std::string& host, int flags, mode_t mode, fuse_file_info* fi) {
    int keep = flags & (O_ACCMODE | O_APPEND | O_SYNC | O_DSYNC | O_TRUNC | O_CREAT | O_EXCL);
    int fd = ::open(host.c_str(), keep | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode);
    if (fd < 0) return -errno;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        bool dir = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
        ::close(fd);
        return dir ? -EISDIR : -EACCES;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    fi->fh = uint64_t(fd);
    driveExport.handles.insert(fd);
    return 0;
}

bool Writing(int flags) { return (flags & O_ACCMODE) != O_RDONLY || (flags & O_TRUNC); }

// --- the operations ----------------------------------------------------------

void* ExInit(fuse_conn_info* conn, fuse_config* cfg) {
    // An erased file that is still open stays readable through its
    // descriptor; the library must not rename it to a hidden name instead.
    cfg->hard_remove = 1;
    cfg->nullpath_ok = 1;
    cfg->use_ino = 0;
    // The shell or another program may change the folders meanwhile: names
    // and attributes are kept by the kernel for a moment only, a name that
    // is absent not at all, and a file's cached contents only while its
    // time and size are unchanged at the next open.
    cfg->entry_timeout = 1.0;
    cfg->attr_timeout = 1.0;
    cfg->negative_timeout = 0;
    cfg->auto_cache = 1;
    cfg->ac_attr_timeout_set = 1;  // the file's time and size looked at afresh at every open
    cfg->ac_attr_timeout = 0;
    cfg->kernel_cache = 0;
    cfg->direct_io = 0;
    conn->want |= conn->capable & (FUSE_CAP_SPLICE_WRITE | FUSE_CAP_SPLICE_MOVE);
    return nullptr;
}

int ExGetattr(const char* path, struct stat* st, fuse_file_info* fi) {
    if (fi) return fstat(int(fi->fh), st) == 0 ? 0 : -errno;
    Looked at;
    if (int err = LookUp(path, at)) return err;
    if (at.drive < 0) {
        RootStatus(st);
        return 0;
    }
    if (at.code) return -ErrnoOfDos(at.code);
    *st = at.st;
    return 0;
}

int ExAccess(const char* path, int mask) {
    Looked at;
    if (int err = LookUp(path, at)) return err;
    if (at.drive < 0) return (mask & W_OK) ? -EACCES : 0;
    if (at.code) return -ErrnoOfDos(at.code);
    if (mask & W_OK)
        if (int err = WriteRefusal(at)) return err;
    return ::access(at.host.c_str(), mask) == 0 ? 0 : -errno;
}

// A folder read keeps its path: the library names it only at the open.
int ExOpendir(const char* path, fuse_file_info* fi) {
    Looked at;
    if (int err = LookUp(path, at)) return err;
    if (at.drive >= 0) {
        if (at.code) return -ErrnoOfDos(at.code);
        if (!S_ISDIR(at.st.st_mode)) return -ENOTDIR;
    }
    auto* kept = new std::string(path);
    driveExport.folders.insert(kept);
    fi->fh = reinterpret_cast<uint64_t>(kept);
    return 0;
}

int ExReleasedir(const char*, fuse_file_info* fi) {
    auto* kept = reinterpret_cast<std::string*>(fi->fh);
    driveExport.folders.erase(kept);
    delete kept;
    return 0;
}

int ExReaddir(const char* path, void* buf, fuse_fill_dir_t filler, off_t, fuse_file_info* fi,
              fuse_readdir_flags) {
    if (!path && fi) path = reinterpret_cast<std::string*>(fi->fh)->c_str();
    int drive;
    std::string dir;
    if (int err = DosPathOf(path, drive, dir)) return err;
    filler(buf, ".", nullptr, 0, fuse_fill_dir_flags(0));
    filler(buf, "..", nullptr, 0, fuse_fill_dir_flags(0));
    if (drive < 0) {
        for (int d = 0; d < 26; d++) {
            if (!driveExport.shown[d]) continue;
            char name[2] = {char('A' + d), 0};
            struct stat st = {};
            st.st_mode = S_IFDIR | 0755;
            filler(buf, name, &st, 0, fuse_fill_dir_flags(0));
        }
        return 0;
    }
    dos::ioresult();
    int code = dos::ExportList(dir, [&](const char* name, const struct stat& st) {
        filler(buf, name, &st, 0, fuse_fill_dir_flags(0));
    });
    dos::ioresult();
    return -ErrnoOfDos(code);
}

int ExOpen(const char* path, fuse_file_info* fi) {
    Looked at;
    if (int err = LookUp(path, at)) return err;
    if (at.drive < 0) return -EISDIR;
    if (at.code) return -ErrnoOfDos(at.code);
    if (S_ISDIR(at.st.st_mode)) return -EISDIR;
    if (Writing(fi->flags))
        if (int err = WriteRefusal(at)) return err;
    return OpenHost(at.host, fi->flags & ~(O_CREAT | O_EXCL), 0, fi);
}

// A new file is made on the host under the name the shell gives a new file
// of that DOS name, never through an entry DOS does not show (O_EXCL).
int ExCreate(const char* path, mode_t, fuse_file_info* fi) {
    if (int err = NewNameCheck(path)) return err;
    Looked at;
    if (int err = LookUp(path, at)) return err;
    if (at.drive < 0 || at.dos.size() <= 3) return -EEXIST;
    if (dos::WriteProtection(at.drive) == dos::deWriteProtected) return -EROFS;
    if (at.code == dos::deOk) {
        if (fi->flags & O_EXCL) return -EEXIST;
        if (S_ISDIR(at.st.st_mode)) return -EISDIR;
        if (int err = WriteRefusal(at)) return err;
        return OpenHost(at.host, fi->flags & ~(O_CREAT | O_EXCL), 0, fi);
    }
    if (at.code != dos::deFileNotFound) return -ErrnoOfDos(at.code);
    int err = OpenHost(at.host, fi->flags | O_CREAT | O_EXCL, 0666, fi);
    return err == -EEXIST ? -EACCES : err;  // a host entry DOS does not show has the name
}

// A read is handed to the library as a piece of the host file, which it
// moves into the kernel's reply without a copy through this process where
// the kernel lets it (splice), and reads itself otherwise.
int ExReadBuf(const char*, struct fuse_bufvec** bufp, size_t size, off_t offset, fuse_file_info* fi) {
    auto* src = static_cast<struct fuse_bufvec*>(malloc(sizeof(struct fuse_bufvec)));
    if (!src) return -ENOMEM;
    *src = FUSE_BUFVEC_INIT(size);
    src->buf[0].flags = fuse_buf_flags(FUSE_BUF_IS_FD | FUSE_BUF_FD_SEEK | FUSE_BUF_FD_RETRY);
    src->buf[0].fd = int(fi->fh);
    src->buf[0].pos = offset;
    *bufp = src;
    return 0;
}

int ExWrite(const char*, const char* buf, size_t size, off_t offset, fuse_file_info* fi) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = pwrite(int(fi->fh), buf + done, size - done, offset + off_t(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return done ? int(done) : -errno;
        }
        done += size_t(n);
    }
    return int(done);
}

int ExTruncate(const char* path, off_t size, fuse_file_info* fi) {
    if (fi) return ftruncate(int(fi->fh), size) == 0 ? 0 : -errno;
    Looked at;
    if (int err = LookUp(path, at)) return err;
    if (at.drive < 0) return -EISDIR;
    if (at.code) return -ErrnoOfDos(at.code);
    if (int err = WriteRefusal(at)) return err;
    return ::truncate(at.host.c_str(), size) == 0 ? 0 : -errno;
}

int ExRelease(const char*, fuse_file_info* fi) {
    int fd = int(fi->fh);
    driveExport.handles.erase(fd);
    ::close(fd);
    return 0;
}

int ExFlush(const char*, fuse_file_info*) { return 0; }

int ExFsync(const char*, int dataOnly, fuse_file_info* fi) {
    int fd = int(fi->fh);
    return (dataOnly ? fdatasync(fd) : fsync(fd)) == 0 ? 0 : -errno;
}

int ExStatfs(const char* path, struct statvfs* sv) {
    int drive;
    std::string dos;
    if (int err = DosPathOf(path, drive, dos)) return err;
    for (int d = 0; drive < 0 && d < 26; d++)
        if (driveExport.shown[d]) drive = d;  // the root: the first drive's figures
    std::string host;
    if (drive < 0 || dos::DriveHostFolder(drive, host) != 0) return -ENOENT;
    if (statvfs(host.c_str(), sv) != 0) return -errno;
    sv->f_namemax = 12;
    return 0;
}

int ExUtimens(const char* path, const struct timespec tv[2], fuse_file_info* fi) {
    Looked at;
    if (path) {
        if (int err = LookUp(path, at)) return err;
        if (at.drive < 0) return -EACCES;
        if (at.code) return -ErrnoOfDos(at.code);
        if (dos::WriteProtection(at.drive) == dos::deWriteProtected) return -EROFS;
    }
    if (fi) return futimens(int(fi->fh), tv) == 0 ? 0 : -errno;
    return utimensat(AT_FDCWD, at.host.c_str(), tv, 0) == 0 ? 0 : -errno;
}

// The read-only attribute is the owner's write permission; nothing else of a
// mode is DOS's to change.
int ExChmod(const char* path, mode_t mode, fuse_file_info* fi) {
    Looked at;
    if (path) {
        if (int err = LookUp(path, at)) return err;
        if (at.drive < 0) return -EACCES;
        if (at.code) return -ErrnoOfDos(at.code);
        if (dos::WriteProtection(at.drive) == dos::deWriteProtected) return -EROFS;
    }
    struct stat st;
    if (fi ? fstat(int(fi->fh), &st) != 0 : stat(at.host.c_str(), &st) != 0) return -errno;
    if (!S_ISREG(st.st_mode)) return 0;  // a folder has no read-only attribute
    mode_t next = (st.st_mode & 07777 & ~mode_t(S_IWUSR)) | (mode & S_IWUSR);
    if (next == (st.st_mode & 07777)) return 0;
    int res = fi ? fchmod(int(fi->fh), next) : ::chmod(at.host.c_str(), next);
    return res == 0 ? 0 : -errno;
}

int ExMkdir(const char* path, mode_t) {
    if (int err = NewNameCheck(path)) return err;
    Looked at;
    if (int err = LookUp(path, at)) return err;
    if (at.drive < 0 || at.dos.size() <= 3 || at.code == dos::deOk) return -EEXIST;
    return HostsRefusal(DosCall([&] { dos::mkdir(at.dos); }), at.host);
}

int ExRmdir(const char* path) {
    Looked at;
    if (int err = LookUp(path, at)) return err;
    if (at.drive < 0 || at.dos.size() <= 3) return -EBUSY;
    if (at.code) return -ErrnoOfDos(at.code);
    if (!S_ISDIR(at.st.st_mode)) return -ENOTDIR;
    return HostsRefusal(DosCall([&] { dos::rmdir(at.dos); }), at.host);
}

int ExUnlink(const char* path) {
    Looked at;
    if (int err = LookUp(path, at)) return err;
    if (at.drive < 0 || at.dos.size() <= 3) return -EISDIR;
    if (at.code) return -ErrnoOfDos(at.code);
    if (S_ISDIR(at.st.st_mode)) return -EISDIR;
    return HostsRefusal(DosCall([&] { dos::erase(at.dos); }), at.host);
}

// DOS moves an entry within its drive and never over another: the new name
// is a full DOS path, as the service takes it.
int ExRename(const char* from, const char* to, unsigned int flags) {
    if (flags & RENAME_EXCHANGE) return -EINVAL;
    if (int err = NewNameCheck(to)) return err;
    Looked src, dst;
    if (int err = LookUp(from, src)) return err;
    if (int err = LookUp(to, dst)) return err;
    if (src.drive < 0 || src.dos.size() <= 3 || dst.drive < 0 || dst.dos.size() <= 3) return -EBUSY;
    if (src.code) return -ErrnoOfDos(src.code);
    if (src.drive != dst.drive) return -EXDEV;
    if (dos::WriteProtection(src.drive) == dos::deWriteProtected) return -EROFS;
    if (dst.code == dos::deOk) return -EEXIST;
    return HostsRefusal(DosCall([&] { dos::rename(src.dos, dst.dos); }), src.host);
}

fuse_operations ExportOperations() {
    fuse_operations ops = {};
    ops.init = ExInit;
    ops.getattr = ExGetattr;
    ops.access = ExAccess;
    ops.opendir = ExOpendir;
    ops.readdir = ExReaddir;
    ops.releasedir = ExReleasedir;
    ops.open = ExOpen;
    ops.create = ExCreate;
    ops.read_buf = ExReadBuf;
    ops.write = ExWrite;
    ops.truncate = ExTruncate;
    ops.release = ExRelease;
    ops.flush = ExFlush;
    ops.fsync = ExFsync;
    ops.statfs = ExStatfs;
    ops.utimens = ExUtimens;
    ops.chmod = ExChmod;
    ops.mkdir = ExMkdir;
    ops.rmdir = ExRmdir;
    ops.unlink = ExUnlink;
    ops.rename = ExRename;
    return ops;
}

// The serving loop: one request at a time, until the wake descriptor is
// written or the kernel ends the connection. It waits in poll, never in a
// read of the device, so a stop is never held up by a mount that is busy.
void Serve(struct fuse* f, int wake) {
    struct fuse_session* se = fuse_get_session(f);
    int fd = fuse_session_fd(se);
    struct fuse_buf buf = {};
    while (!fuse_session_exited(se)) {
        struct pollfd pfd[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
        int n = poll(pfd, 2, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (pfd[1].revents) break;
        if (pfd[0].revents & (POLLERR | POLLHUP | POLLNVAL)) break;
        if (!(pfd[0].revents & POLLIN)) continue;
        int res = fuse_session_receive_buf(se, &buf);
        if (res == -EINTR || res == -EAGAIN) continue;
        if (res <= 0) break;
        fuse_session_process_buf(se, &buf);
    }
    free(buf.mem);
}

bool OnPath(const char* program) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string dirs(path);
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (dir.empty()) dir = ".";
        if (::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Runs fusermount3 -u -z on the mount point, without a shell, its output
// kept off the terminal. True when it succeeded.
bool FusermountDetach(const std::string& mountPoint) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"fusermount3", "-u", "-z", "--", mountPoint.c_str(), nullptr};
    pid_t pid;
    int res = posix_spawnp(&pid, "fusermount3", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (res != 0) return false;
    int status;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A folder that is the root of a mount: its device differs from its
// parent's, or it is its parent (the host's root).
bool IsMountRoot(const std::string& folder, const struct stat& st) {
    struct stat up;
    if (stat((folder + "/..").c_str(), &up) != 0) return false;
    return up.st_dev != st.st_dev || up.st_ino == st.st_ino;
}

}  // namespace

bool DriveExportStart(const std::string& mountPoint, std::string& reason) {
    if (driveExport.fuse) {
        reason = "the drives are already shown";
        return false;
    }
    const char* off = std::getenv("QEB_TEST_NO_FUSE");
    if (off && std::strcmp(off, "1") == 0) {
        reason = "FUSE turned off for a test";
        return false;
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        reason = std::string("no /dev/fuse (") + std::strerror(errno) + ")";
        return false;
    }
    if (geteuid() != 0 && !OnPath("fusermount3")) {
        reason = "no fusermount3 on PATH (Debian's fuse3 package)";
        return false;
    }
    fuse_set_log_func(KeepFuseMessage);
    driveExport.lastMessage.clear();

    std::string host;
    for (int d = 0; d < 26; d++) {
        driveExport.shown[d] = dos::DriveHostFolder(d, host) == 0;
        if (d == 0 && !dos::SystemDisketteFolder().empty()) driveExport.shown[d] = false;
    }
    clock_gettime(CLOCK_REALTIME, &driveExport.started);

    // Private to the user (no allow_other); the DOS rules, not the kernel's
    // permission checks, decide (no default_permissions).
    const char* argv[] = {"qeb", "-o", "fsname=qeb-drives,subtype=qeb", nullptr};
    struct fuse_args args = FUSE_ARGS_INIT(3, const_cast<char**>(argv));
    fuse_operations ops = ExportOperations();
    struct fuse* f = fuse_new(&args, &ops, sizeof ops, nullptr);
    fuse_opt_free_args(&args);
    if (!f) {
        reason = "FUSE could not be set up" +
                 (driveExport.lastMessage.empty() ? std::string() : ": " + driveExport.lastMessage);
        return false;
    }
    if (fuse_mount(f, mountPoint.c_str()) != 0) {
        reason = "the FUSE mount at " + mountPoint + " failed" +
                 (driveExport.lastMessage.empty() ? std::string() : ": " + driveExport.lastMessage);
        fuse_destroy(f);
        return false;
    }
    int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        reason = std::string("no event descriptor for the FUSE server (") + std::strerror(errno) + ")";
        fuse_unmount(f);
        fuse_destroy(f);
        return false;
    }
    driveExport.fuse = f;
    driveExport.wake = wake;
    // The server takes no signals: they stay the main thread's, which waits
    // for the emulator.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    driveExport.server = std::thread(Serve, f, wake);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return true;
}

// The loop ends first (woken, never blocked in the device), then the mount
// goes: the library closes the device, which ends every request still
// waiting, and detaches the mount, so a program still holding a file there
// cannot hold up the stop.
void DriveExportStop() {
    if (!driveExport.fuse) return;
    fuse_exit(driveExport.fuse);
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(driveExport.wake, &one, sizeof one);
    if (driveExport.server.joinable()) driveExport.server.join();
    fuse_unmount(driveExport.fuse);
    fuse_destroy(driveExport.fuse);
    driveExport.fuse = nullptr;
    ::close(driveExport.wake);
    driveExport.wake = -1;
    for (int fd : driveExport.handles) ::close(fd);
    driveExport.handles.clear();
    for (std::string* kept : driveExport.folders) delete kept;
    driveExport.folders.clear();
}

bool DriveExportClear(const std::string& mountPoint) {
    struct stat st;
    if (stat(mountPoint.c_str(), &st) == 0) return !IsMountRoot(mountPoint, st);
    if (errno == ENOENT) return true;
    if (errno != ENOTCONN) return false;  // anything else is not a dead connection
    bool gone = geteuid() == 0 ? umount2(mountPoint.c_str(), MNT_DETACH) == 0 : false;
    if (!gone) gone = FusermountDetach(mountPoint);
    if (!gone) return false;
    if (stat(mountPoint.c_str(), &st) == 0) return !IsMountRoot(mountPoint, st);
    return errno == ENOENT;
}
