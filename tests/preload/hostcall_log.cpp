// Preloaded into a program under test (LD_PRELOAD): writes each fsync and
// rename the program makes, with the paths involved, one a line, to the file
// named by QEB_HOSTCALL_LOG, then makes the real call. Tests read the order
// of the calls from it (a file is flushed before the name points at it).
// QEB_HOSTCALL_KILL=NAME:N kills the program with SIGKILL at its Nth call
// of NAME, before the call is made, as a power cut or a kill there would.
// QEB_HOSTCALL_FAIL=NAME:N makes the Nth call of NAME fail with EIO instead,
// as a disk that cannot write would: the real call is not made.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

// The Nth call of what, when the variable says NAME:N for it.
bool NthCall(const char* variable, const char* what, int& calls) {
    const char* asked = getenv(variable);
    size_t len = strlen(what);
    return asked && strncmp(asked, what, len) == 0 && asked[len] == ':' && ++calls == atoi(asked + len + 1);
}

// True when this call is to fail.
bool Log(const char* what, const char* a, const char* b) {
    static int failCalls = 0;
    bool fail = NthCall("QEB_HOSTCALL_FAIL", what, failCalls);
    const char* file = getenv("QEB_HOSTCALL_LOG");
    if (!file) return fail;
    int fd = open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return fail;
    char line[3 * PATH_MAX];
    int n = snprintf(line, sizeof line, "%s %s%s%s\n", what, a, b ? " " : "", b ? b : "");
    if (n > 0 && write(fd, line, size_t(n) < sizeof line ? size_t(n) : sizeof line - 1) < 0) {
    }
    close(fd);
    static int killCalls = 0;
    if (NthCall("QEB_HOSTCALL_KILL", what, killCalls)) raise(SIGKILL);
    return fail;
}

int Failed() {
    errno = EIO;
    return -1;
}

// The path an open descriptor names.
const char* PathOf(int fd, char* out) {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, out, PATH_MAX - 1);
    out[n > 0 ? n : 0] = '\0';
    return out;
}

template <typename F>
F Next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int fsync(int fd) {
    char path[PATH_MAX];
    if (Log("fsync", PathOf(fd, path), nullptr)) return Failed();
    return Next<int (*)(int)>("fsync")(fd);
}

int fdatasync(int fd) {
    char path[PATH_MAX];
    if (Log("fdatasync", PathOf(fd, path), nullptr)) return Failed();
    return Next<int (*)(int)>("fdatasync")(fd);
}

int rename(const char* from, const char* to) {
    if (Log("rename", from, to)) return Failed();
    return Next<int (*)(const char*, const char*)>("rename")(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    if (Log("renameat", from, to)) return Failed();
    return Next<int (*)(int, const char*, int, const char*)>("renameat")(fromDir, from, toDir, to);
}

}  // extern "C"
