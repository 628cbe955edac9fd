// The machine's drive options and the machine variable, and DosRun, the
// start of a program that uses the DOS services alone. MachineRun (the
// host's start) reads the same options and variable beside its own.
#include "dos/dos_machine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "dos/dos_hooks.h"
#include "dos/dos_system.h"
#include "dos/dos_text.h"
#include "dos_bios.h"
#include "dos_drives.h"
#include "dos_exec.h"

// The words are separated by the unit separator so paths keep their blanks.
static const char kWordSeparator = '\x1f';

static bool IsDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string OptionAbsolutePath(const std::string& path) {
    char buf[PATH_MAX];
    if (realpath(path.c_str(), buf)) return buf;
    return path;
}

bool OptionNumber(const std::string& w, int lo, int hi, int& value) {
    if (w.empty() || w.size() > 3) return false;
    for (char c : w)
        if (c < '0' || c > '9') return false;
    value = std::atoi(w.c_str());
    return value >= lo && value <= hi;
}

// L=DIR[:LABEL]. The label is what follows the last colon when what comes
// before it is a folder, so folders with colons in their names still work.
static bool ParseDrive(const std::string& value, int& index, DriveOption& drive, std::string& error) {
    if (value.size() < 3 || value[1] != '=') {
        error = "expected L=DIR[:LABEL]";
        return false;
    }
    char letter = dos::AsciiUpper(value[0]);
    if (letter < 'A' || letter > 'H') {
        error = "the drive letter must be A to H";
        return false;
    }
    std::string rest = value.substr(2), dir = rest, label;
    size_t colon = rest.rfind(':');
    if (colon != std::string::npos && colon > 0 && IsDirectory(rest.substr(0, colon))) {
        dir = rest.substr(0, colon);
        label = rest.substr(colon + 1);
    }
    if (!IsDirectory(dir)) {
        error = "no such folder " + dir;
        return false;
    }
    if (label.size() > 11) {
        error = "a volume label has at most 11 characters";
        return false;
    }
    index = letter - 'A';
    drive.given = true;
    drive.dir = OptionAbsolutePath(dir);
    drive.label = label;
    return true;
}

static bool TakeDrive(const std::string& v, DosMachine& m, bool driveSeen[8], std::string& error) {
    int index = 0;
    DriveOption d;
    std::string why;
    if (!ParseDrive(v, index, d, why)) {
        error = "--drive " + v + ": " + why;
        return false;
    }
    if (driveSeen[index]) {
        error = "--drive " + v + ": drive " + char('A' + index) + " is given twice";
        return false;
    }
    driveSeen[index] = true;
    m.drives[index] = d;
    return true;
}

int DosMachineOption(const std::vector<std::string>& words, size_t& i, DosMachine& m,
                     bool driveSeen[8], std::string& error) {
    const std::string& w = words[i];
    if (w == "--no-diskette") {
        m.noDiskette = true;
        return 1;
    }
    if (w != "--drive" && w != "--floppies") return 0;
    if (i + 1 >= words.size()) {
        error = w + ": needs a value";
        return -1;
    }
    const std::string& v = words[++i];
    if (w == "--drive") return TakeDrive(v, m, driveSeen, error) ? 1 : -1;
    if (OptionNumber(v, 1, 4, m.floppies)) return 1;
    error = "--floppies " + v + ": must be 1 to 4";
    return -1;
}

int DosInheritedOption(const std::vector<std::string>& words, size_t& i, DosMachine& m) {
    const std::string& w = words[i];
    if ((w != "--system-diskette" && w != "--start-dir") || i + 1 >= words.size()) return 0;
    (w == "--start-dir" ? m.startDir : m.diskette) = words[++i];
    return 1;
}

void DosForgetParent(DosMachine& m) {
    m.startDir.clear();
    m.diskette.clear();
}

std::vector<std::string> DosMachineWords(const DosMachine& m) {
    std::vector<std::string> w;
    for (int i = 0; i < 8; i++)
        if (m.drives[i].given) {
            w.push_back("--drive");
            w.push_back(std::string(1, char('A' + i)) + "=" + m.drives[i].dir + ":" + m.drives[i].label);
        }
    if (!m.drives[0].given) {
        if (m.noDiskette || m.diskette.empty()) w.push_back("--no-diskette");
        else w.push_back("--system-diskette"), w.push_back(m.diskette);
    }
    if (!m.startDir.empty()) w.push_back("--start-dir"), w.push_back(m.startDir);
    w.push_back("--floppies");
    w.push_back(std::to_string(m.floppies));
    return w;
}

// --- the system diskette ---------------------------------------------------

static struct {
    std::string diskette;  // the folder mapped as A:, empty when A: is not it
    std::string startDir;
} systemDisk;

static bool HoldsCommandCom(const std::string& folder) {
    struct stat st;
    return stat((folder + "/COMMAND.COM").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The one place that knows where the system diskette's programs are
// installed, relative to the folder E of the running executable:
//   E/diskette               the build tree (build/qeb, build/diskette/)
//   E/../lib/qeb/diskette    an installed system (P/bin/qeb, P/lib/qeb/diskette)
//   E/../share/qeb/diskette  the same, for systems that keep it under share
//   E itself, when it holds COMMAND.COM (a utility started from the diskette)
// The first folder that holds COMMAND.COM wins; empty when none does.
static std::string FindSystemDiskette() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    std::string exe(buf, size_t(n));
    size_t slash = exe.rfind('/');
    std::string e = slash == std::string::npos || slash == 0 ? "/" : exe.substr(0, slash);
    const std::string candidates[] = {
        e + "/diskette", e + "/../lib/qeb/diskette", e + "/../share/qeb/diskette", e,
    };
    for (const std::string& c : candidates)
        if (HoldsCommandCom(c)) return OptionAbsolutePath(c);
    return {};
}

std::string dos::SystemDisketteFolder() { return systemDisk.diskette; }
std::string dos::StartHostFolder() { return systemDisk.startDir; }

void DosMachineStart(DosMachine& m) {
    if (!m.drives[2].given) m.drives[2] = {true, "/", ""};
    if (m.startDir.empty()) {
        char cwd[PATH_MAX];
        m.startDir = getcwd(cwd, sizeof cwd) ? cwd : "/";
    }
    bool diskette = !m.drives[0].given && !m.noDiskette;
    if (diskette && m.diskette.empty()) m.diskette = FindSystemDiskette();
    if (!diskette || !IsDirectory(m.diskette)) m.diskette.clear();
    systemDisk.diskette = m.diskette;
    systemDisk.startDir = m.startDir;
    for (int i = 0; i < 8; i++)
        if (m.drives[i].given) DosMapDrive(char('A' + i), m.drives[i].dir, m.drives[i].label);
    if (!m.diskette.empty()) {
        DosMapDrive('A', m.diskette, "QEB SYSTEM");
        DosProtectDrive('A');
    }
    DosSetFloppies(m.floppies);
    DosSetCommandLine(m.commandLine);
    DosStart();
}

// --- the machine variable ------------------------------------------------

std::vector<std::string> DosInheritedWords() {
    std::vector<std::string> words;
    const char* text = std::getenv(kMachineVariable);
    if (!text || !*text) return words;
    std::string word;
    for (const char* c = text; *c; c++) {
        if (*c == kWordSeparator) {
            words.push_back(word);
            word.clear();
        } else {
            word += *c;
        }
    }
    words.push_back(word);
    return words;
}

void DosExportWords(const std::vector<std::string>& words) {
    std::string text;
    for (size_t i = 0; i < words.size(); i++) {
        if (i) text += kWordSeparator;
        text += words[i];
    }
    setenv(kMachineVariable, text.c_str(), 1);
}

// --- a program over the DOS services alone --------------------------------

static struct {
    std::vector<std::string> words;  // this machine, for the children
} dosRun;

// A child is told it is one (its command line is then the DOS one); the
// host's words of the machine pass through to it unchanged.
static void PassMachineToChild() {
    std::fflush(stdout);
    std::vector<std::string> words = dosRun.words;
    words.insert(words.end(), {"--child", std::to_string(long(getpid()))});
    DosExportWords(words);
}

static void TakeMachineBack() { DosExportWords(dosRun.words); }

// Reads the variable a parent left: its drive options into m, the parent's
// pid, and the host's words, which this program keeps for its children.
// Those a parent meant for its direct child alone stay behind.
static bool ReadInherited(DosMachine& m, long& parent, std::vector<std::string>& passOn, std::string& error) {
    std::vector<std::string> words = DosInheritedWords();
    bool seen[8] = {};
    for (size_t i = 0; i < words.size(); i++) {
        int took = DosMachineOption(words, i, m, seen, error);
        if (took < 0) return false;
        if (took > 0 || DosInheritedOption(words, i, m)) continue;
        const std::string& w = words[i];
        bool forChild = w == "--child" || w == "--resume" || w == "--handback";
        if (forChild && i + 1 < words.size()) {
            if (w == "--child") parent = std::atol(words[i + 1].c_str());
            i++;
        } else {
            passOn.push_back(w);
        }
    }
    return true;
}

// The command line of a program started by hand: drive options, then the
// DOS command line after "--". What it gives replaces what was inherited.
static bool ReadCommandLine(const std::vector<std::string>& args, DosMachine& m, std::string& error) {
    DosMachine fresh = m;
    for (DriveOption& d : fresh.drives) d.given = false;
    bool seen[8] = {};
    for (size_t i = 0; i < args.size(); i++) {
        int took = DosMachineOption(args, i, fresh, seen, error);
        if (took < 0) return false;
        if (took > 0) continue;
        const std::string& w = args[i];
        if (w == "--") {
            fresh.commandLine.assign(args.begin() + long(i) + 1, args.end());
            break;
        }
        error = w[0] == '-' ? w + ": unknown option" : w + ": unexpected word (the DOS command line goes after --)";
        return false;
    }
    for (int i = 0; i < 8; i++)
        if (!fresh.drives[i].given) fresh.drives[i] = m.drives[i];
    m = fresh;
    return true;
}

int DosRun(int argc, char** argv, const char* name, void (*entry)()) {
    DosMachine m;
    long parent = 0;
    std::vector<std::string> passOn;
    std::string error;
    if (!ReadInherited(m, parent, passOn, error)) {
        std::fprintf(stderr, "%s: %s (from %s)\n", name, error.c_str(), kMachineVariable);
        return 2;
    }
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    if (parent != 0 && parent == long(getppid())) {
        m.commandLine = args;
    } else {
        DosForgetParent(m);
        if (!ReadCommandLine(args, m, error)) {
            std::fprintf(stderr, "%s: %s\n", name, error.c_str());
            return 2;
        }
    }
    DosMachineStart(m);
    dosRun.words = DosMachineWords(m);
    dosRun.words.insert(dosRun.words.end(), passOn.begin(), passOn.end());
    DosExportWords(dosRun.words);
    dosHooks.beforeChild = PassMachineToChild;
    dosHooks.afterChild = TakeMachineBack;
    entry();
    return 0;
}
