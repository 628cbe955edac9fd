// A program's start on the host: the machine options (from the environment
// a parent program left, then the command line), the drive map, the mouse
// driver, the backend and the script, SIGTERM, then the program's entry.
// The DOS services' waits and child hand-over reach the host through the
// calls installed here (MachineInstallHost).
// Also the handover of a scripted run to a child program and back.
#include "host/machine.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "console/pcchars.h"
#include "dos/dos_hooks.h"
#include "dos/dos_machine.h"
#include "host/host.h"
#include "host/hostbackend.h"
#include "host/windowmodule.h"
#include "dosbox/dosbox.h"
#include "mousedriver/mousedriver.h"

struct MachineOptions {
    DosMachine dos;               // drives, floppies, the DOS command line
    Adapter adapter = Adapter::vga;
    bool noMouse = false;
    int scale = 0;                // 0: the largest that fits
    bool fullscreen = false;
    bool headless = false;
    bool consoleTerminal = false; // --console terminal
    int dosLimitSeconds = 0;      // --dos-limit: a DOS program's time without a window; 0 the default
    std::string script;           // absolute path, empty when none
    std::string baseDir;          // where relative screenshot names are rooted
    bool help = false, version = false;
    // Only from a parent program, for its direct child:
    long parentPid = 0;
    bool resume = false;
    ScriptPosition position;
    std::string handback;         // the file that takes the child's final position
    bool placed = false;          // the parent's window place, lent to this program
    WindowPlace place;
};

struct AdapterName {
    const char* name;
    Adapter adapter;
};
static const AdapterName kAdapters[] = {
    {"vga", Adapter::vga}, {"ega", Adapter::ega}, {"ega64", Adapter::ega64},
    {"8514", Adapter::ibm8514}, {"cga", Adapter::cga}, {"herc", Adapter::herc},
    {"none", Adapter::none},
};

static MachineOptions machine;
static std::string programName = "qeb";

// The position a parent passes on or a child hands back. A child that is
// not one of ours may write anything into the handback file: six decimal
// numbers in their ranges, or nothing is taken.
static bool ParsePosition(const std::string& value, ScriptPosition& p) {
    const uint64_t most[6] = {uint64_t(1) << 40, uint64_t(1) << 50, uint64_t(1) << 50, 65535, 65535, 7};
    uint64_t n[6] = {};
    size_t at = 0;
    for (int i = 0; i < 6; i++) {
        if (i > 0 && (at >= value.size() || value[at++] != ',')) return false;
        size_t start = at;
        while (at < value.size() && value[at] >= '0' && value[at] <= '9' && at - start < 16)
            n[i] = n[i] * 10 + uint64_t(value[at++] - '0');
        if (at == start || n[i] > most[i]) return false;
    }
    if (at != value.size()) return false;
    p.next = n[0], p.clockMs = n[1], p.sinceStepMs = n[2];
    p.x = int(n[3]), p.y = int(n[4]), p.buttons = int(n[5]);
    return true;
}

static std::string FormatPosition(const ScriptPosition& p) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%llu,%llu,%llu,%d,%d,%d", (unsigned long long)p.next,
                  (unsigned long long)p.clockMs, (unsigned long long)p.sinceStepMs, p.x, p.y, p.buttons);
    return buf;
}

// --- the options -----------------------------------------------------------

// What a row reads into while one list of words is read.
struct OptionReading {
    MachineOptions& opts;
    bool scaleSeen = false, fullscreenSeen = false;
};

enum OptionFlag : uint8_t {
    kDosOption = 1,   // read and written by the DOS room (DosMachineOption, DosMachineWords)
    kFromParent = 2,  // only in the words a parent program leaves for its direct child
};

// One row per machine option: how it is read, what --help says of it and
// how it is written back for a child.
struct OptionRow {
    const char* name;     // the word, "--scale"
    const char* value;    // its value as --help names it ("N"), null when it takes none
    const char* shown;    // --help's line for it: null for the name and value, "" for none
    const char* help;     // --help's text, "\n" between its lines
    uint8_t flags;        // OptionFlag bits
    // Takes the value (empty when none); false when refused, error says why.
    bool (*read)(OptionReading& r, const std::string& value, std::string& error);
    // Appends the words that give o's setting to a child; null: none.
    void (*write)(const MachineOptions& o, std::vector<std::string>& words);
};

// A switch without a value: sets its field.
template <bool MachineOptions::*field>
static bool Switch(OptionReading& r, const std::string&, std::string&) {
    r.opts.*field = true;
    return true;
}

static bool ReadAdapter(OptionReading& r, const std::string& v, std::string& error) {
    for (const AdapterName& a : kAdapters)
        if (v == a.name) {
            r.opts.adapter = a.adapter;
            return true;
        }
    error = "--adapter " + v + ": must be vga, ega, ega64, 8514, cga, herc or none";
    return false;
}
static void WriteAdapter(const MachineOptions& o, std::vector<std::string>& w) {
    for (const AdapterName& a : kAdapters)
        if (a.adapter == o.adapter) w.push_back("--adapter"), w.push_back(a.name);
}

static bool ReadScale(OptionReading& r, const std::string& v, std::string& error) {
    if (!OptionNumber(v, 1, 16, r.opts.scale)) {
        error = "--scale " + v + ": must be 1 to 16";
        return false;
    }
    r.scaleSeen = true;
    r.opts.fullscreen = false;
    return true;
}
static void WriteScale(const MachineOptions& o, std::vector<std::string>& w) {
    if (o.scale > 0) w.push_back("--scale"), w.push_back(std::to_string(o.scale));
}

static bool ReadConsole(OptionReading& r, const std::string& v, std::string& error) {
    if (v != "window" && v != "terminal") {
        error = "--console " + v + ": must be window or terminal";
        return false;
    }
    r.opts.consoleTerminal = v == "terminal";
    return true;
}

static bool ReadScript(OptionReading& r, const std::string& v, std::string& error) {
    std::ifstream probe(v);
    if (!probe) {
        error = "--script " + v + ": cannot read it";
        return false;
    }
    r.opts.script = OptionAbsolutePath(v);
    return true;
}
static void WriteScript(const MachineOptions& o, std::vector<std::string>& w) {
    if (o.script.empty()) return;
    w.push_back("--script"), w.push_back(o.script);
    w.push_back("--script-base"), w.push_back(o.baseDir);
}

static constexpr OptionRow kOptions[] = {
    {"--drive", "L=DIR[:LABEL]", nullptr,
     "drive L (A to H) is the host folder DIR (A: is the system\n"
     "diskette and C: is / by default); the machine has as many\n"
     "drives as its highest letter, and a letter in a gap is a\n"
     "drive that is not ready",
     kDosOption, nullptr, nullptr},
    {"--no-diskette", nullptr, nullptr, "no disk in A: (unless --drive A= maps it)", kDosOption, nullptr, nullptr},
    {"--floppies", "N", nullptr, "floppy drives the BIOS reports, 1 to 4 (1)", kDosOption, nullptr, nullptr},
    {"--adapter", "NAME", nullptr, "vga, ega, ega64, 8514, cga, herc or none (vga)", 0, ReadAdapter, WriteAdapter},
    {"--no-mouse", nullptr, nullptr, "no mouse driver is installed", 0,
     Switch<&MachineOptions::noMouse>,
     [](const MachineOptions& o, std::vector<std::string>& w) {
         if (o.noMouse) w.push_back("--no-mouse");
     }},
    {"--scale", "N", nullptr,
     "N window pixels per screen pixel (the largest that fits;\n"
     "one that does not fit is lowered)",
     0, ReadScale, WriteScale},
    {"--fullscreen", nullptr, nullptr, "full screen, the largest whole scale, centred", 0,
     [](OptionReading& r, const std::string&, std::string&) {
         r.fullscreenSeen = true;
         r.opts.fullscreen = true;
         r.opts.scale = 0;
         return true;
     },
     [](const MachineOptions& o, std::vector<std::string>& w) {
         if (o.fullscreen) w.push_back("--fullscreen");
     }},
    {"--headless", nullptr, nullptr, "no window: the screen lives in memory, time is virtual", 0,
     Switch<&MachineOptions::headless>,
     [](const MachineOptions& o, std::vector<std::string>& w) {
         if (o.headless) w.push_back("--headless");
     }},
    {"--dos-limit", "SECONDS", nullptr, "without a window, a DOS program is stopped after this (60)", 0,
     [](OptionReading& r, const std::string& v, std::string& error) {
         if (OptionNumber(v, 1, 999, r.opts.dosLimitSeconds)) return true;
         error = "--dos-limit " + v + ": must be 1 to 999 seconds";
         return false;
     },
     [](const MachineOptions& o, std::vector<std::string>& w) {
         if (o.dosLimitSeconds > 0) w.push_back("--dos-limit"), w.push_back(std::to_string(o.dosLimitSeconds));
     }},
    {"--console", "window|terminal", nullptr,
     "the text screen in the window (or memory), or the terminal (window)", 0, ReadConsole,
     [](const MachineOptions& o, std::vector<std::string>& w) {
         if (o.consoleTerminal) w.push_back("--console"), w.push_back("terminal");
     }},
    {"--script", "FILE", nullptr, "mouse and keys from FILE (the script language: man %s)", 0, ReadScript,
     WriteScript},
    {"--help", nullptr, "-h, --help, --version", "", 0, Switch<&MachineOptions::help>, nullptr},
    {"-h", nullptr, "", "", 0, Switch<&MachineOptions::help>, nullptr},
    {"--version", nullptr, "", "", 0, Switch<&MachineOptions::version>, nullptr},
    // Written by the parent around a child (MachineBeforeChild), or with --script.
    {"--child", "PID", "", "", kFromParent,
     [](OptionReading& r, const std::string& v, std::string&) {
         r.opts.parentPid = std::atol(v.c_str());
         return true;
     },
     nullptr},
    {"--resume", "POSITION", "", "", kFromParent,
     [](OptionReading& r, const std::string& v, std::string&) {
         r.opts.resume = ParsePosition(v, r.opts.position);
         return true;
     },
     nullptr},
    {"--handback", "FILE", "", "", kFromParent,
     [](OptionReading& r, const std::string& v, std::string&) {
         r.opts.handback = v;
         return true;
     },
     nullptr},
    {"--window-place", "X,Y,W,H,SCALE,FULL", "", "", kFromParent,
     [](OptionReading& r, const std::string& v, std::string&) {
         int full = 0;
         WindowPlace& p = r.opts.place;
         r.opts.placed = std::sscanf(v.c_str(), "%d,%d,%d,%d,%d,%d", &p.x, &p.y, &p.width, &p.height, &p.scale,
                                     &full) == 6 && p.width > 0 && p.height > 0 && p.scale > 0;
         p.fullscreen = full != 0;
         return true;
     },
     nullptr},
    {"--script-base", "DIR", "", "", kFromParent,
     [](OptionReading& r, const std::string& v, std::string&) {
         r.opts.baseDir = v;
         return true;
     },
     nullptr},
};

// Reads option words into opts. fromParent: the words a parent program
// left in the environment, which may also carry the child's own options and
// override nothing given twice. On a refusal, error names the option.
static bool ParseWords(const std::vector<std::string>& words, bool fromParent, MachineOptions& opts,
                       std::string& error) {
    bool driveSeen[8] = {};
    OptionReading reading{opts};
    for (size_t i = 0; i < words.size(); i++) {
        const std::string& w = words[i];
        if (w == "--") {
            opts.dos.commandLine.assign(words.begin() + long(i) + 1, words.end());
            break;
        }
        int dosOption = DosMachineOption(words, i, opts.dos, driveSeen, error);
        if (dosOption < 0) return false;
        if (dosOption > 0 || (fromParent && DosInheritedOption(words, i, opts.dos))) continue;
        const OptionRow* row = nullptr;
        for (const OptionRow& r : kOptions)
            if (w == r.name && r.read && (fromParent || !(r.flags & kFromParent))) row = &r;
        if (!row) {
            error = w[0] == '-' ? w + ": unknown option"
                                : w + ": unexpected word (the DOS command line goes after --)";
            return false;
        }
        std::string v;
        if (row->value) {
            if (i + 1 >= words.size()) {
                error = w + ": needs a value";
                return false;
            }
            v = words[++i];
        }
        if (!row->read(reading, v, error)) return false;
    }
    if (reading.scaleSeen && reading.fullscreenSeen) {
        error = "--scale and --fullscreen: give one of them";
        return false;
    }
    return true;
}

// The option words that describe this machine, for the variable.
static std::vector<std::string> MachineWords(const MachineOptions& o) {
    std::vector<std::string> w = DosMachineWords(o.dos);
    for (const OptionRow& row : kOptions)
        if (row.write) row.write(o, w);
    return w;
}

static void ExportMachine(const std::vector<std::string>& extra) {
    std::vector<std::string> words = MachineWords(machine);
    words.insert(words.end(), extra.begin(), extra.end());
    DosExportWords(words);
}

// --help: a line per option of the table (its text's further lines under
// the first), then the window's own keys.
static void PrintHelp() {
    std::printf("usage: %s [machine options] [-- DOS command line]\n", programName.c_str());
    for (const OptionRow& row : kOptions) {
        if (row.shown && !*row.shown) continue;
        std::string left = row.shown ? std::string(row.shown) : std::string(row.name);
        if (!row.shown && row.value) left += std::string(" ") + row.value;
        std::string text = row.help;
        size_t at = text.find("%s");  // the manual page's name
        if (at != std::string::npos) text.replace(at, 2, programName);
        if (text.empty()) {
            std::printf("  %s\n", left.c_str());
            continue;
        }
        for (size_t start = 0, line = 0; start <= text.size(); line++) {
            size_t nl = text.find('\n', start);
            if (nl == std::string::npos) nl = text.size();
            std::printf("  %-21s  %s\n", line == 0 ? left.c_str() : "", text.substr(start, nl - start).c_str());
            start = nl + 1;
        }
    }
    std::printf(
        "keys of the window, never passed to the program:\n"
        "  Alt+Enter              full screen and back\n"
        "  PrintScreen, Ctrl+F12  the screen as a PNG in the pictures folder (else the\n"
        "                         current one), named by date and time; the name goes to\n"
        "                         standard error\n");
}

// --- SIGTERM ------------------------------------------------------------

static void OnTerminate(int) { hostTerminateSignal = 1; }

static void InstallTerminateHandler() {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnTerminate;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
}

// --- a child's end: its script position goes back to the parent ----------

static void WriteHandback() {
    if (machine.handback.empty() || !HostScriptActive()) return;
    std::ofstream out(machine.handback, std::ios::trunc);
    out << FormatPosition(HostScriptPosition()) << "\n";
}

static std::string childHandback;  // the file the running child writes

void MachineBeforeChild() {
    // The child opens its window as this one is now (Alt+Enter may have
    // changed it since the start).
    if (HostConfig().fullscreen != machine.fullscreen) {
        machine.fullscreen = HostConfig().fullscreen;
        if (machine.fullscreen) machine.scale = 0;
    }
    std::vector<std::string> extra = {"--child", std::to_string(long(getpid()))};
    // A child on the text screen's terminal gets that terminal as its console.
    if (HostConsoleWindow()) extra.insert(extra.end(), {"--console", "terminal"});
    // A graphical child opens where this program's window was.
    if (WindowPlace p; HostLentWindow(p)) {
        char place[96];
        std::snprintf(place, sizeof place, "%d,%d,%d,%d,%d,%d", p.x, p.y, p.width, p.height, p.scale,
                      p.fullscreen ? 1 : 0);
        extra.insert(extra.end(), {"--window-place", place});
    }
    childHandback.clear();
    if (HostScriptActive()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qeb-handback-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        int fd = mkstemp(name.data());
        if (fd >= 0) {
            close(fd);
            childHandback = name.data();
            extra.insert(extra.end(), {"--resume", FormatPosition(HostScriptPosition()),
                                       "--handback", childHandback});
        }
    }
    std::fflush(stdout);
    std::fflush(stderr);
    ExportMachine(extra);
}

bool MachineChildHoldsScript() {
    struct stat st;
    return !childHandback.empty() && stat(childHandback.c_str(), &st) == 0 && st.st_size > 0;
}

void MachineAfterChild() {
    if (!childHandback.empty()) {
        std::ifstream in(childHandback);
        std::string line;
        ScriptPosition p;
        // A child that is not one of ours leaves the file empty: the script
        // goes on where it stood.
        if (std::getline(in, line) && ParsePosition(line, p)) HostScriptResume(p);
        unlink(childHandback.c_str());
        childHandback.clear();
    }
    ExportMachine({});
}

// --- the start ----------------------------------------------------------

static const HostBackend* windowBackend = nullptr;
static const char* windowModule = nullptr;

void MachineSetWindow(const HostBackend& window) { windowBackend = &window; }
void MachineSetWindowModule(const char* fileName) { windowModule = fileName; }

static const WindowHostCalls windowHostCalls = {
    HostConfig, HostTypeKey, HostRequestClose, HostFrameLost,
    MouseDriverMotion, MouseDriverButton, HostWheel, HostCaptureScreen, HostNoteFullscreen,
    MouseDriverOverlay, PcFromUnicode, &screen,
};

// The folder of the running program, from the kernel's link to it.
static std::string ProgramFolder() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "";
    std::string p(path, size_t(n));
    return p.substr(0, p.rfind('/'));
}

// The window backend module, opened now that a window is to be shown: beside
// the program (the build tree) or in ../lib/qeb/ from it (an installation).
// Null, with the reason on standard error, when it cannot be loaded.
static const HostBackend* LoadWindowModule(const char* fileName) {
    std::string folder = ProgramFolder();
    std::string tried, reason;
    for (const std::string& path : {folder + "/" + fileName, folder + "/../lib/qeb/" + fileName}) {
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            const char* why = dlerror();
            if (reason.empty() || access(path.c_str(), F_OK) == 0) reason = why ? why : "cannot be opened";
            tried += (tried.empty() ? "" : ", ") + path;
            continue;
        }
        auto entry = reinterpret_cast<WindowModuleEntry>(dlsym(module, kWindowModuleEntry));
        if (entry) return entry(&windowHostCalls);
        reason = path + " has no entry " + kWindowModuleEntry;
        dlclose(module);
        break;
    }
    std::fprintf(stderr, "%s: cannot load the window backend %s (looked for %s): %s\n", programName.c_str(), fileName,
                 tried.c_str(), reason.c_str());
    return nullptr;
}

void MachineSetCloseHandler(void (*handler)()) { HostSetCloseHandler(handler); }

void MachineInstallHost() {
    dosHooks = {HostPoll, HostDelay, HostReadKey, MachineBeforeChild, MachineAfterChild,
                HostConsoleWindow, HostNextKey, HostScriptTypes, HostWaitForChild,
                HostLendWindow, HostTakeBackWindow, HostNowMs};
    HostSetChildScriptCheck(MachineChildHoldsScript);
    MouseDriverSetInstalled(true);
}

int MachineRun(int argc, char** argv, const char* name, void (*entry)()) {
    programName = name;
    MachineOptions opts;
    std::string error;

    // The machine a parent program left, then this command line. A direct
    // child of one of our programs takes its command line as the DOS one.
    std::vector<std::string> inherited = DosInheritedWords();
    if (!ParseWords(inherited, true, opts, error)) {
        std::fprintf(stderr, "%s: %s (from %s)\n", name, error.c_str(), kMachineVariable);
        return 2;
    }
    bool isChild = opts.parentPid != 0 && opts.parentPid == long(getppid());
    if (!isChild) {
        opts.resume = false;
        opts.handback.clear();
        opts.placed = false;
        DosForgetParent(opts.dos);
    }
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    if (isChild) {
        opts.dos.commandLine = args;
    } else {
        MachineOptions fresh = opts;  // what the command line gives replaces what was inherited
        for (DriveOption& d : fresh.dos.drives) d.given = false;
        if (!ParseWords(args, false, fresh, error)) {
            std::fprintf(stderr, "%s: %s\n", name, error.c_str());
            return 2;
        }
        for (int i = 0; i < 8; i++)
            if (!fresh.dos.drives[i].given) fresh.dos.drives[i] = opts.dos.drives[i];
        if (fresh.script != opts.script) fresh.baseDir.clear();
        opts = fresh;
    }
    if (opts.help) {
        PrintHelp();
        return 0;
    }
    if (opts.version) {
        std::printf("%s 2.0\n", name);
        return 0;
    }

    // The script is read whole before anything starts.
    std::vector<ScriptStep> steps;
    if (!opts.script.empty()) {
        std::ifstream in(opts.script);
        std::stringstream text;
        text << in.rdbuf();
        int badLine = 0;
        std::string badText, why;
        if (!in || !ScriptParse(text.str(), steps, badLine, badText, &why)) {
            if (!in) std::fprintf(stderr, "%s: --script %s: cannot read it\n", name, opts.script.c_str());
            else std::fprintf(stderr, "%s: script %s line %d: cannot read \"%s\"%s%s\n", name,
                              opts.script.c_str(), badLine, badText.c_str(), why.empty() ? "" : ": ",
                              why.c_str());
            return 2;
        }
    }
    if (opts.baseDir.empty()) {
        char cwd[PATH_MAX];
        opts.baseDir = getcwd(cwd, sizeof cwd) ? cwd : ".";
    }
    DosMachineStart(opts.dos);
    machine = opts;
    ExportMachine({});
    DosBoxClearStale();
    DosBoxInstall(MachineWords(machine));
    MachineInstallHost();
    if (opts.noMouse) MouseDriverSetInstalled(false);

    HostSettings settings;
    settings.adapter = opts.adapter;
    settings.scale = opts.scale;
    settings.fullscreen = opts.fullscreen;
    settings.headless = opts.headless;
    settings.consoleWindow = !opts.consoleTerminal;
    settings.title = name;
    settings.placed = opts.placed;
    settings.place = opts.place;
    if (!opts.headless && !windowBackend && windowModule) windowBackend = LoadWindowModule(windowModule);
    settings.window = windowBackend;
    HostConfigure(settings);
    // Headless, nothing but a script can give input: without one, the run
    // ends with exit code 3 at its first wait instead of hanging.
    if (!opts.script.empty() || opts.headless) HostSetScript(steps, opts.script, opts.baseDir);
    if (opts.resume) {
        HostScriptResume(opts.position);
        // Tells the parent at once that the script is ours now; the final
        // position replaces the line when this program ends.
        if (!opts.handback.empty()) std::ofstream(opts.handback, std::ios::trunc) << "running\n";
        std::atexit(WriteHandback);
    }
    InstallTerminateHandler();

    entry();
    return 0;
}
