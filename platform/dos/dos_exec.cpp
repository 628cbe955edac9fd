// Child programs and the command line. exec resolves the DOS path to a host
// file and starts it directly (never through a shell) with the tail split
// at blanks, in the host folder of the DOS current directory, and waits; the
// shell ignores Ctrl-C meanwhile, the child gets it. With the machine's own
// text screen the child runs on a terminal drawn there; otherwise it shares
// the program's own terminal.
#include "dos_exec.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console/terminal.h"
#include "console/textscreen.h"
#include "dos/dos.h"
#include "dos/dos_emulator.h"
#include "dos/dos_hooks.h"
#include "dos/dos_system.h"
#include "dos_drives.h"
#include "dos_filebuf.h"

extern char** environ;

namespace dos {

static std::vector<std::string> params;  // the DOS command line, split
static std::string programFolder;       // set by tests; else the executable's
static int exitCode = 0;                 // of the last child
static std::string redirectIn, redirectOut;  // for the next child only
static bool redirectAppend = false;

int dosexitcode() { return exitCode; }

void RedirectNextChild(const std::string& inHost, const std::string& outHost, bool append) {
    redirectIn = inHost;
    redirectOut = outHost;
    redirectAppend = append;
}

void DosSetProgramFolder(const std::string& folder) { programFolder = folder; }

static std::string ExecutablePath() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

std::string DosProgramFolder() {
    if (!programFolder.empty()) return programFolder;
    std::string exe = ExecutablePath();
    size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string(".") : exe.substr(0, std::max<size_t>(slash, 1));
}

int paramcount() { return int(params.size()); }

// Parameter 0 is the program's name as DOS would show it, "QEB.EXE".
ShortString<255> paramstr(int index) {
    if (index > 0 && index <= int(params.size())) return ShortString<255>(params[size_t(index - 1)]);
    if (index != 0) return {};
    std::string exe = ExecutablePath();
    std::string name = exe.substr(exe.rfind('/') + 1);
    return ShortString<255>(AsciiUpper(name) + ".EXE");
}

// What a DOS program path names: a host program, a real DOS program (for
// the emulator), or nothing that can be run.
enum class ProgramKind { none, host, dos };

static ProgramKind FindProgram(std::string_view path, std::string& host, std::string& dosPath) {
    Located at;
    int err = Locate(path, at);
    if (!err && at.entry && !at.entry->isDir) {
        host = JoinHost(at.dir.path, at.entry->host);
        struct stat st;
        if (stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return ProgramKind::none;
        if (HostRunnable(at.dir.fd, at.entry->host.c_str())) return ProgramKind::host;
        if (!IsDosProgram(at.dir.fd, at.entry->host.c_str(), at.entry->name)) return ProgramKind::none;
        dosPath = DosDirText(at.path);
        return ProgramKind::dos;
    }
    // The controller is one of our own programs: when the folder named has
    // no TWIK.EXE, the twik installed beside this program stands in.
    if ((err == 0 || err == dePathNotFound) && !at.path.parts.empty() && at.path.parts.back() == "TWIK.EXE") {
        host = DosProgramFolder() + "/twik";
        if (HostRunnable(AT_FDCWD, host.c_str())) return ProgramKind::host;
    }
    return ProgramKind::none;
}

// A real DOS program goes to the machine's emulator, with the tail exactly
// as DOS keeps it; one longer than DOS can carry is refused before anything
// starts.
static void ExecDosProgram(const std::string& host, const std::string& dosPath, std::string_view cmdTail,
                           const std::string& folder) {
    DosEmulator emulator = DosInstalledEmulator();
    std::string_view text = cmdTail.substr(cmdTail.empty() || cmdTail[0] != ' ' ? 0 : 1);
    if (!emulator) {
        writeln("This program is a DOS program, and no DOS emulator is installed here.");
        return;
    }
    if (text.size() > maxDosTail) {
        writeln("Command tail too long: a DOS program takes at most " + std::to_string(maxDosTail) +
                " characters.");
        return;
    }
    DosProgramStart start;
    start.dosPath = dosPath;
    start.hostPath = host;
    start.hostDir = folder;
    start.tail = " " + std::string(text);
    FlushFiles();
    int code = 0;
    if (emulator(start, code)) {
        doserror = deOk;
        exitCode = code;
    }
}

// The one line a child that cannot be started gets on the screen before
// the pause: why not, from a look at its file (and the host's errno of the
// start, when it got that far).
static void SayWhyNotStarted(std::string_view path, int startErr) {
    const size_t cut = path.find_last_of("\\:");
    std::string name(path.substr(cut == std::string_view::npos ? 0 : cut + 1));
    std::string why;
    Located at;
    std::string host;
    if (Locate(path, at) || !at.entry) why = "Program not found - " + name;
    else if (at.entry->isDir) why = name + " is a directory, not a program";
    else host = JoinHost(at.dir.path, at.entry->host);
    if (why.empty()) {
        char head[256] = {};
        int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        ssize_t n = fd >= 0 ? ::read(fd, head, sizeof head - 1) : -1;
        if (fd >= 0) ::close(fd);
        bool script = n >= 2 && head[0] == '#' && head[1] == '!';
        bool elf = n >= 4 && head[0] == 0x7f && head[1] == 'E' && head[2] == 'L' && head[3] == 'F';
        std::string interpreter;
        if (script) {
            size_t i = 2, end;
            std::string line(head, size_t(n));
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
            for (end = i; end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\n'; end++) {
            }
            interpreter = line.substr(i, end - i);
        }
        if (n >= 0 && !script && !elf)
            why = name + " is not a program the host can run";
        else if (n < 0 || ::access(host.c_str(), X_OK) != 0 || startErr == EACCES || startErr == EPERM)
            why = "Access denied - no permission to run " + name;
        else if (script && (interpreter.empty() || ::access(interpreter.c_str(), X_OK) != 0))
            why = "Missing interpreter " + (interpreter.empty() ? std::string("(none named)") : interpreter) +
                  " for " + name;
        else
            why = name + " cannot be started" + (startErr ? std::string(": ") + std::strerror(startErr) : "");
    }
    writeln(why);
}

// One of the system's own graphical programs (the controller, or this
// program again), which opens a window of its own.
static bool OurGraphicalProgram(const std::string& program) {
    struct stat st, ours;
    if (stat(program.c_str(), &st) != 0) return false;
    for (const std::string& own : {DosProgramFolder() + "/twik", ExecutablePath()})
        if (stat(own.c_str(), &ours) == 0 && ours.st_dev == st.st_dev && ours.st_ino == st.st_ino) return true;
    return false;
}

static void ExecOnTextScreen(std::string_view path, const std::string& program, const std::vector<std::string>& words,
                             const std::string& folder) {
    FlushFiles();
    // A graphical child of ours takes the window's place while it runs.
    WindowPlace place;
    bool lent = OurGraphicalProgram(program) && dosHooks.lendWindow(place);
    dosHooks.beforeChild();  // the host gives a child on its text screen the terminal as its console
    std::vector<std::string> env;
    for (char** e = environ; *e; e++) env.emplace_back(*e);
    struct sigaction ignore = {}, savedInt;
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &savedInt);  // from the terminal we were started in
    bool started = TerminalStart(program, words, folder, env, &textScreen);
    if (started) {
        dosHooks.waitForChild();
        doserror = deOk;
        exitCode = TerminalExitCode();
    }
    sigaction(SIGINT, &savedInt, nullptr);
    DosContentsChanged();  // the child may have written anywhere
    dosHooks.afterChild();
    if (lent) dosHooks.takeBackWindow();
    if (!started) SayWhyNotStarted(path, 0);
}

void exec(std::string_view path, std::string_view cmdTail) {
    std::fflush(stdout);
    doserror = deFileNotFound;
    exitCode = 0;
    std::string inHost = redirectIn, outHost = redirectOut;
    bool append = redirectAppend;
    RedirectNextChild("", "", false);
    std::string program, dosPath;
    ProgramKind kind = FindProgram(path, program, dosPath);
    std::string folder;
    if (kind == ProgramKind::none) return SayWhyNotStarted(path, 0);
    if (CurrentHostDir(folder)) return writeln("The current directory is gone; the program cannot start there.");
    if (kind == ProgramKind::dos) return ExecDosProgram(program, dosPath, cmdTail, folder);

    std::vector<std::string> words = SplitAtBlanks(cmdTail);
    if (dosHooks.textScreen()) return ExecOnTextScreen(path, program, words, folder);
    std::vector<char*> argv;
    argv.push_back(program.data());
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    if (!inHost.empty())
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, inHost.c_str(), O_RDONLY | O_NOCTTY, 0);
    if (!outHost.empty())
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outHost.c_str(),
                                         O_WRONLY | O_CREAT | O_NOCTTY | (append ? O_APPEND : O_TRUNC), 0666);
    posix_spawnattr_t attrs;
    posix_spawnattr_init(&attrs);
    sigset_t defaults, mask;
    sigemptyset(&defaults);
    for (int s : {SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGCHLD}) sigaddset(&defaults, s);
    sigemptyset(&mask);
    posix_spawnattr_setsigdefault(&attrs, &defaults);
    posix_spawnattr_setsigmask(&attrs, &mask);
    posix_spawnattr_setflags(&attrs, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    FlushFiles();  // the child sees the files through the host only
    dosHooks.beforeChild();
    struct sigaction ignore = {}, savedInt;
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &savedInt);  // Ctrl-C is the child's
    pid_t pid;
    int spawnErr = posix_spawn(&pid, program.c_str(), &actions, &attrs, argv.data(), environ);
    if (spawnErr == 0) {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        doserror = deOk;
        exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
    }
    sigaction(SIGINT, &savedInt, nullptr);
    DosContentsChanged();
    dosHooks.afterChild();
    if (spawnErr) SayWhyNotStarted(path, spawnErr);
    posix_spawnattr_destroy(&attrs);
    posix_spawn_file_actions_destroy(&actions);
}

}  // namespace dos

void DosSetCommandLine(const std::vector<std::string>& words) {
    // The words make one DOS command line, which DOS splits at blanks again.
    std::string tail;
    for (const std::string& w : words) tail += (tail.empty() ? "" : " ") + w;
    dos::params = dos::SplitAtBlanks(tail);
}
