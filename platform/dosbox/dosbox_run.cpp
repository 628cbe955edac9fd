// A real DOS program's run in DOSBox: the run's private folder, DOSBox's
// configuration and language file (nothing of the user's is read or
// written), the launcher's parameters, DOSBox's start in the shell's window
// place, the wait, and the exit code handed back. Start at RunInDosBox.
#include "dosbox/dosbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_emulator.h"
#include "dos/dos_hooks.h"
#include "dos/dos_system.h"
#include "drive_export.h"

extern const unsigned char kLauncherCom[];
extern const size_t kLauncherComSize;
extern char** environ;

namespace {

constexpr char kLauncherDrive = 'Y';  // the launcher's own folder, in DOSBox only
constexpr int kDefaultLimitSeconds = 60;

struct DosBoxState {
    bool headless = false;
    std::string adapter = "vga";
    int scale = 0;               // 0: the largest that fits (the window's own)
    bool fullscreen = false;
    int limitSeconds = 0;        // headless wall-clock limit; 0: the default
    std::string root;            // the private runtime folder of every run
} dosbox;

// The folders of one run: root/PID, the export's mount point and the
// launcher's folder.
struct RunFolders {
    std::string run, drives, launch;
};

volatile sig_atomic_t terminateAsked = 0;
void OnTerminate(int) { terminateAsked = 1; }

uint64_t NowMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
}

// The private folder the runs live in: in the user's runtime folder, else
// /tmp/qeb-UID; it must be ours and no one else's. Made only for a run: a
// start that merely looks for killed runs leaves no folder behind.
bool RuntimeRoot(std::string& root, bool make) {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    std::string base = xdg && *xdg == '/' ? std::string(xdg) + "/qeb" : "";
    // Its path goes into DOSBox's mount lines, where " and % mean something.
    if (base.empty() || base.find_first_of("\"%") != std::string::npos)
        base = "/tmp/qeb-" + std::to_string(long(getuid()));
    if (make) mkdir(base.c_str(), 0700);
    struct stat st;
    if (lstat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
        (st.st_mode & 077) != 0)
        return false;
    root = base;
    return true;
}

bool WriteFile(const std::string& path, const void* data, size_t size) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, p + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    bool ok = done == size && ::close(fd) == 0;
    if (done != size) ::close(fd);
    // Checked: DOSBox writes a configuration of its own into the user's home
    // when the one it is given cannot be read.
    struct stat st;
    return ok && stat(path.c_str(), &st) == 0 && size_t(st.st_size) == size;
}

bool WriteText(const std::string& path, const std::string& text) { return WriteFile(path, text.data(), text.size()); }

std::string ReadSmallFile(const std::string& path) {
    std::string text;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return text;
    char buf[256];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0 && text.size() < 4096) text.append(buf, size_t(n));
    ::close(fd);
    return text;
}

// Removes the run's folder: the launcher's files and the empty mount point.
void RemoveRunFolder(const RunFolders& f) {
    if (DIR* d = opendir(f.launch.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                unlinkat(dirfd(d), e->d_name, 0);
        closedir(d);
    }
    rmdir(f.launch.c_str());
    rmdir(f.drives.c_str());
    rmdir(f.run.c_str());
}

RunFolders FoldersOf(const std::string& root, long pid) {
    RunFolders f;
    f.run = root + "/" + std::to_string(pid);
    f.drives = f.run + "/drives";
    f.launch = f.run + "/launch";
    return f;
}

std::string FindOnPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        std::string full = (dir.empty() ? "." : dir) + "/" + program;
        struct stat st;
        if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(full.c_str(), X_OK) == 0) return full;
        start = end + 1;
    }
    return "";
}

// The machine types DOSBox has for the adapters the machine may have.
const char* MachineType(const std::string& adapter) {
    if (adapter == "ega" || adapter == "ega64") return "ega";
    if (adapter == "cga") return "cga";
    if (adapter == "herc") return "hercules";
    return "svga_s3";
}

const char* Scaler(int scale) {
    if (scale <= 1) return "none";
    return scale == 2 ? "normal2" : "normal3";
}

// The volume label of a drive as DOS keeps it (11 characters, no dot),
// for DOSBox's mount line; empty when it has none or one that line cannot
// carry.
std::string DriveLabel(char letter) {
    dos::FileEntry f;
    dos::findfirst(std::string(1, letter) + ":\\*.*", dos::faVolumeID, f);
    dos::ioresult();
    if (dos::doserror != 0 || !(f.attr & dos::faVolumeID)) {
        dos::doserror = 0;
        return "";
    }
    std::string label(f.name.view());
    if (label.size() > 8 && label[8] == '.') label.erase(8, 1);
    if (label.find_first_of("\"%") != std::string::npos) return "";
    return label;
}

// The drives DOSBox is given: letter and host folder (the export's own
// folder for it, or with no export the program's folder alone).
struct Mount {
    char letter;
    std::string folder, label;
};

std::vector<Mount> ExportedDrives(const std::string& mountPoint) {
    std::vector<Mount> mounts;
    std::string diskette = dos::SystemDisketteFolder();
    for (int d = 0; d < 26; d++) {
        std::string host;
        if (dos::DriveHostFolder(d, host) != 0) continue;
        if (d == 0 && !diskette.empty()) continue;  // its programs are Linux programs
        char letter = char('A' + d);
        mounts.push_back({letter, mountPoint + "/" + std::string(1, letter), DriveLabel(letter)});
    }
    return mounts;
}

std::string Configuration(const std::vector<Mount>& mounts, const RunFolders& f, int scale, bool fullscreen) {
    std::string c;
    c += "[sdl]\n";
    c += std::string("fullscreen=") + (fullscreen ? "true" : "false") + "\n";
    c += "fullresolution=desktop\nwindowresolution=original\noutput=surface\n";
    c += "priority=normal,normal\n";  // the default raises DOSBox above the shell's whole group
    c += "mapperfile=" + f.launch + "/mapper.map\n";
    c += "[dosbox]\n";
    c += "language=" + f.launch + "/messages.lng\n";
    c += std::string("machine=") + MachineType(dosbox.adapter) + "\n";
    c += "captures=" + f.launch + "\n";
    c += "[render]\nframeskip=0\naspect=false\n";
    c += std::string("scaler=") + Scaler(scale) + "\n";
    c += "[cpu]\ncore=auto\ncputype=auto\ncycles=auto\n";  // fixed cycles burn a core while a program waits
    c += "[midi]\nmpu401=intelligent\nmididevice=none\n";
    c += "[ipx]\nipx=false\n";
    c += "[autoexec]\n@echo off\n";
    for (const Mount& m : mounts) {
        c += "mount ";
        c += char(m.letter + 'a' - 'A');
        c += " \"" + m.folder + "\"";
        if (!m.label.empty()) c += " -label \"" + m.label + "\"";
        c += "\n";
    }
    c += std::string("mount ") + char(kLauncherDrive + 'a' - 'A') + " \"" + f.launch + "\"\n";
    c += std::string(1, kLauncherDrive) + ":\\LAUNCH.COM\nexit\n";
    return c;
}

// DOSBox's messages blanked where they would show its banner or the host's
// paths on the program's screen.
std::string Messages() {
    static const char* const kBlank[] = {
        "SHELL_STARTUP_BEGIN", "SHELL_STARTUP_CGA", "SHELL_STARTUP_HERC", "SHELL_STARTUP_DEBUG",
        "SHELL_STARTUP_END", "PROGRAM_MOUNT_STATUS_1", "PROGRAM_MOUNT_STATUS_2", "PROGRAM_MOUNT_WARNING_WIN",
        "PROGRAM_MOUNT_WARNING_OTHER", "PROGRAM_MOUNT_ERROR_1", "PROGRAM_MOUNT_ERROR_2",
    };
    std::string text;
    for (const char* key : kBlank) text += std::string(":") + key + "\n.\n";
    return text;
}

// What the launcher reads: the program, its tail, the current drive, then
// the current directory of every drive it is given.
std::string LauncherParameters(const std::string& program, const std::string& tail, char current,
                               const std::vector<std::pair<char, std::string>>& dirs) {
    std::string p = program + "\n" + tail + "\n" + std::string(1, current) + "\n";
    for (const auto& d : dirs) p += d.second + "\n";
    return p;
}

std::string DosErrorWords(int code) {
    switch (code) {
    case 2: return "file not found";
    case 3: return "path not found";
    case 5: return "access denied";
    case 8: return "not enough memory";
    case 11: return "not a valid program";
    case 13: return "the launcher's parameters are damaged";
    default: return "DOS error " + std::to_string(code);
    }
}

// Starts DOSBox, in a process group of its own that ends with this process.
pid_t StartDosBox(const std::string& dosboxPath, const RunFolders& f, const WindowPlace* place) {
    std::string conf = f.launch + "/dosbox.conf";
    std::string log = f.launch + "/dosbox.log";
    std::vector<std::string> args = {dosboxPath, "-conf", conf};
    std::vector<std::string> env;
    for (char** e = environ; *e; e++) {
        std::string_view v(*e);
        if (v.starts_with("SDL_VIDEO_WINDOW_POS=") || v.starts_with("SDL_VIDEO_CENTERED=") ||
            v.starts_with("SDL_VIDEODRIVER=") || v.starts_with("SDL_AUDIODRIVER="))
            continue;
        env.emplace_back(*e);
    }
    if (dosbox.headless) {
        env.emplace_back("SDL_VIDEODRIVER=dummy");
        env.emplace_back("SDL_AUDIODRIVER=dummy");
    } else if (place) {
        env.push_back("SDL_VIDEO_WINDOW_POS=" + std::to_string(place->x) + "," + std::to_string(place->y));
    }
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    pid_t parent = getpid();
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        // Only calls that are safe between fork and exec from here.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        setpgid(0, 0);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int s : {SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGCHLD}) signal(s, SIG_DFL);
        if (in >= 0) dup2(in, STDIN_FILENO);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
        }
        if (chdir(f.launch.c_str()) != 0) _exit(127);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (in >= 0) ::close(in);
    if (out >= 0) ::close(out);
    return pid;
}

// Waits for DOSBox. A termination asked of the shell meanwhile ends DOSBox
// first; headless, a program that runs past the limit is stopped. Returns
// the wait status; stopped tells a stop for the limit.
int WaitForDosBox(pid_t pid, bool& stopped) {
    struct sigaction wake = {}, savedTerm, ignore = {}, savedInt;
    wake.sa_handler = OnTerminate;
    sigemptyset(&wake.sa_mask);
    terminateAsked = 0;
    sigaction(SIGTERM, &wake, &savedTerm);
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &savedInt);  // Ctrl-C is the program's
    int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
    int limit = dosbox.limitSeconds > 0 ? dosbox.limitSeconds : kDefaultLimitSeconds;
    uint64_t start = NowMs(), killAt = 0;
    int status = 0;
    stopped = false;
    for (;;) {
        pid_t got = waitpid(pid, &status, WNOHANG);
        if (got == pid || (got < 0 && errno != EINTR)) break;
        uint64_t now = NowMs();
        if (dosbox.headless && !stopped && now - start >= uint64_t(limit) * 1000) {
            stopped = true;
            kill(pid, SIGKILL);
        }
        if (terminateAsked && !killAt) {
            kill(pid, SIGTERM);
            killAt = now + 2000;
        }
        if (killAt && now >= killAt) kill(pid, SIGKILL);
        int waitMs = 200;
        if (dosbox.headless && !stopped) waitMs = int(std::min<uint64_t>(200, uint64_t(limit) * 1000 - (now - start)) + 1);
        if (pidfd >= 0) {
            pollfd p = {pidfd, POLLIN, 0};
            poll(&p, 1, waitMs);
        } else {
            timespec ts = {0, 20 * 1000000L};
            nanosleep(&ts, nullptr);
        }
    }
    if (pidfd >= 0) ::close(pidfd);
    sigaction(SIGINT, &savedInt, nullptr);
    sigaction(SIGTERM, &savedTerm, nullptr);
    if (terminateAsked) raise(SIGTERM);  // the shell's own handling, now that DOSBox is gone
    return status;
}

bool RunInDosBox(const dos::DosProgramStart& start, int& exitCode) {
    exitCode = 0;
    std::string dosboxPath = FindOnPath("dosbox");
    if (dosboxPath.empty()) {
        dos::writeln("DOS programs run in DOSBox, which is not installed: install the package dosbox.");
        return false;
    }
    if (start.tail.find_first_of("\r\n") != std::string::npos) {
        dos::writeln("A DOS program's command tail cannot hold a line break.");
        return false;
    }
    DosBoxClearStale();
    if (dosbox.root.empty() && !RuntimeRoot(dosbox.root, true)) {
        dos::writeln("Cannot make a private folder for the DOS program's run.");
        return false;
    }
    RunFolders f = FoldersOf(dosbox.root, long(getpid()));
    mkdir(f.run.c_str(), 0700);
    mkdir(f.drives.c_str(), 0700);
    mkdir(f.launch.c_str(), 0700);

    // The drives under the shell's DOS names, their current directories
    // and labels, all read before the export's thread serves them; without
    // FUSE, the program's own folder alone, under DOSBox's names.
    std::vector<Mount> mounts = ExportedDrives(f.drives);
    std::vector<std::pair<char, std::string>> dirs;
    for (const Mount& m : mounts) {
        ShortString<80> dir = dos::getdir(uint8_t(m.letter - 'A' + 1));
        if (dos::ioresult() == 0) dirs.push_back({m.letter, std::string(dir.view())});
    }
    char current = start.dosPath.empty() ? 'C' : start.dosPath[0];
    ShortString<80> here = dos::getdir(0);
    if (dos::ioresult() == 0 && !here.empty()) current = here[0];
    std::string program = start.dosPath;
    std::string reason;
    bool exported = DriveExportStart(f.drives, reason);
    if (!exported) {
        dos::writeln("No FUSE (" + reason + "): the program sees its own folder only; names may differ.");
        std::string folder = start.hostPath.substr(0, start.hostPath.rfind('/'));
        if (folder.empty()) folder = "/";
        current = start.dosPath.empty() ? 'C' : start.dosPath[0];
        mounts = {{current, folder, ""}};
        program = std::string(1, current) + ":\\" + start.dosPath.substr(start.dosPath.rfind('\\') + 1);
        dirs = {{current, std::string(1, current) + ":\\"}};
    }

    WindowPlace place;
    bool lent = !dosbox.headless && dosHooks.lendWindow(place);
    int scale = lent ? place.scale : (dosbox.scale > 0 ? dosbox.scale : 2);
    bool fullscreen = lent ? place.fullscreen : dosbox.fullscreen;
    bool written = WriteFile(f.launch + "/LAUNCH.COM", kLauncherCom, kLauncherComSize) &&
                   WriteText(f.launch + "/RUN.DAT", LauncherParameters(program, start.tail, current, dirs)) &&
                   WriteText(f.launch + "/messages.lng", Messages()) &&
                   WriteText(f.launch + "/dosbox.conf",
                             Configuration(mounts, f, dosbox.headless ? 1 : scale, !dosbox.headless && fullscreen));
    pid_t pid = written ? StartDosBox(dosboxPath, f, lent ? &place : nullptr) : -1;
    int status = 0;
    bool stopped = false;
    if (pid > 0) status = WaitForDosBox(pid, stopped);
    if (exported) DriveExportStop();
    if (lent) dosHooks.takeBackWindow();

    std::string result = ReadSmallFile(f.launch + "/EXIT.DAT");
    std::string log = ReadSmallFile(f.launch + "/dosbox.log");
    RemoveRunFolder(f);
    if (!written || pid < 0) {
        dos::writeln("Cannot start DOSBox: its files for the run cannot be written.");
        return false;
    }
    if (!result.empty() && result[0] == 'E') {
        dos::writeln("DOSBox cannot start this program: " + DosErrorWords(std::atoi(result.c_str() + 1)) + ".");
        return false;
    }
    if (!result.empty()) {
        exitCode = std::atoi(result.c_str());
        return true;
    }
    if (stopped) {
        dos::writeln("The DOS program was stopped after " +
                     std::to_string(dosbox.limitSeconds > 0 ? dosbox.limitSeconds : kDefaultLimitSeconds) +
                     " seconds without a window.");
        exitCode = 255;
        return true;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        // DOSBox itself failed before the program could run (no display,
        // a broken installation); what it said is its log's last line.
        std::string last = log;
        while (!last.empty() && (last.back() == '\n' || last.back() == '\r')) last.pop_back();
        last = last.substr(last.rfind('\n') + 1);
        dos::writeln("DOSBox ended before the program ran" + (last.empty() ? std::string(".") : ": " + last));
        return false;
    }
    // Its window was closed, or it was killed: as a program ended by Ctrl-C.
    exitCode = 255;
    return true;
}

}  // namespace

void DosBoxInstall(const std::vector<std::string>& words) {
    for (size_t i = 0; i < words.size(); i++) {
        const std::string& w = words[i];
        bool more = i + 1 < words.size();
        if (w == "--") break;
        if (w == "--headless") dosbox.headless = true;
        else if (w == "--fullscreen") dosbox.fullscreen = true, dosbox.scale = 0;
        else if (w == "--adapter" && more) dosbox.adapter = words[++i];
        else if (w == "--scale" && more) dosbox.scale = std::atoi(words[++i].c_str()), dosbox.fullscreen = false;
        else if (w == "--dos-limit" && more) dosbox.limitSeconds = std::atoi(words[++i].c_str());
    }
    dos::DosSetEmulator(RunInDosBox);
}

void DosBoxClearStale() {
    if (dosbox.root.empty() && !RuntimeRoot(dosbox.root, false)) return;
    DIR* d = opendir(dosbox.root.c_str());
    if (!d) return;
    std::vector<long> gone;
    while (dirent* e = readdir(d)) {
        char* end = nullptr;
        long pid = std::strtol(e->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        if (pid == long(getpid()) || kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        gone.push_back(pid);
    }
    closedir(d);
    for (long pid : gone) {
        RunFolders f = FoldersOf(dosbox.root, pid);
        if (DriveExportClear(f.drives)) RemoveRunFolder(f);
    }
}
