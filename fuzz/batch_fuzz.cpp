// COMMAND.COM's batch language: the input runs as a batch file
// (RunBatchText) over a fixture drive C: whose folder lies beside an
// "outside" folder and holds drive D:'s folder. The first byte gives the
// number of parameters (low three bits), taken from the words of the first
// line, and whether the input runs twice (bit 3); the rest is the batch
// text. The run has a bound on its steps.
// Properties: the run ends within the bound (exit code 255 when it was
// reached); nothing outside the drive's folder is created, changed or
// removed; what the run creates has a DOS name and no temporary file is
// left; no file of the drive stays open; afterwards no batch file, FOR or
// redirection is still open, the current directories lie within their
// drives, the environment holds only valid names; run twice, the same input
// leaves the same files and exit code; and a line echoed into a file is
// written whole when it fits in 255 characters after expansion, and not at
// all when it does not.
#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "diskette/batch.h"
#include "dos/dos_names.h"
#include "dos/dos_text.h"
#include "fixture.h"

namespace {

constexpr size_t kSteps = 40;                // a run's bound
constexpr rlim_t kMostFileBytes = 64 << 10;  // COPY A+A B doubles a file at every line

std::string root, driveC, driveD, outside, trashHome;

// --- the host tree -----------------------------------------------------------

struct HostDirent64 {
    uint64_t ino;
    int64_t off;
    unsigned short reclen;
    unsigned char type;
    char name[];
};

// The entries of a folder, read into a buffer on the stack: a directory
// stream's buffer from the sanitizer's allocator costs more than the reading.
template <typename F>
void ForEachEntry(int dirFd, F each) {
    alignas(8) char buf[8192];
    for (;;) {
        long n = syscall(SYS_getdents64, dirFd, buf, sizeof buf);
        if (n <= 0) return;
        for (long at = 0; at < n;) {
            auto* e = reinterpret_cast<HostDirent64*>(buf + at);
            at += e->reclen;
            if (std::strcmp(e->name, ".") && std::strcmp(e->name, "..")) each(e->name);
        }
    }
}

// Every entry below the folder as "/A/B" ("/" after a folder's name).
void Walk(const std::string& folder, const std::string& rel, std::set<std::string>& paths) {
    int dirFd = open((folder + rel).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return;
    ForEachEntry(dirFd, [&](const char* name) {
        std::string path = rel + "/" + name;
        struct stat st;
        if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
        paths.insert(S_ISDIR(st.st_mode) ? path + "/" : path);
        if (S_ISDIR(st.st_mode)) Walk(folder, path, paths);
    });
    close(dirFd);
}

size_t EntriesIn(const std::string& folder) {
    size_t n = 0;
    int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return 0;
    ForEachEntry(dirFd, [&](const char*) { n++; });
    close(dirFd);
    return n;
}

std::string Read(const std::string& path) {
    std::string bytes;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) bytes.append(buf, size_t(n));
    close(fd);
    return bytes;
}

// --- change notices ----------------------------------------------------------------

// Every change to the drive's folders and to the outside folders arrives as
// a notice, so an unchanged drive needs no walk and no building again.
int notices = -1;
std::set<int> outsideWatches, driveWatches;
int driveRootWatch = -1;

constexpr uint32_t kChanges = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO |
                              IN_DELETE_SELF | IN_MOVE_SELF | IN_CLOSE_WRITE;

// Watches the folder and every folder below it; the folder's own watch.
int WatchTree(const std::string& folder, std::set<int>& watches) {
    const int top = inotify_add_watch(notices, folder.c_str(), kChanges | IN_ONLYDIR | IN_DONT_FOLLOW);
    watches.insert(top);
    std::set<std::string> paths;
    Walk(folder, "", paths);
    for (const std::string& p : paths)
        if (p.back() == '/')
            watches.insert(inotify_add_watch(notices, (folder + p).c_str(), kChanges | IN_ONLYDIR | IN_DONT_FOLLOW));
    return top;
}

struct Changes {
    bool drive = false;
    std::string outside;                  // the first outside name that changed
    std::set<std::string> driveRootNames; // names changed in the drive's root
};

Changes TakeNotices() {
    Changes c;
    alignas(inotify_event) char buf[16384];
    ssize_t n;
    while ((n = read(notices, buf, sizeof buf)) > 0) {
        for (ssize_t at = 0; at < n;) {
            auto* e = reinterpret_cast<inotify_event*>(buf + at);
            at += ssize_t(sizeof(inotify_event) + e->len);
            if (e->mask & IN_IGNORED) continue;  // a watch gone with its folder
            if (e->mask & IN_Q_OVERFLOW) {
                c.drive = true;
                c.outside = "(notices lost)";
                continue;
            }
            if (outsideWatches.count(e->wd)) {
                if (c.outside.empty()) c.outside = e->len ? e->name : "(the folder itself)";
                continue;
            }
            // A folder of an earlier building goes only when the DOS name
            // cache lets go of it.
            if (!driveWatches.count(e->wd)) continue;
            c.drive = true;
            c.driveRootNames.insert(e->wd == driveRootWatch && e->len ? e->name : "(deeper)");
        }
    }
    return c;
}

// --- the drive -----------------------------------------------------------------

void Write(const std::string& rel, const std::string& text, mode_t mode = 0644) {
    WriteHostFile(driveC + "/" + rel, text.data(), text.size());
    chmod((driveC + "/" + rel).c_str(), mode);
}

std::set<std::string> initial;  // the drive's entries as built
bool driveChanged = true;

// The drive as every run starts on it: folders deep and wide, long host
// names, a hidden folder, batch files to CALL, a program that must never
// start (it would write outside).
void BuildDrive() {
    std::error_code ec;
    std::filesystem::remove_all(driveC, ec);
    MakeDirs(driveC + "/A/B/C");
    MakeDirs(driveD + "/D");
    MakeDirs(driveC + "/Long Folder Name/x");
    MakeDirs(driveC + "/.hidden");
    MakeDirs(driveC + "/EMPTY");
    Write("README.TXT", "hello\r\n");
    Write("readme.txt", "other\r\n");
    Write("A/B/deep.doc", "deep");
    Write("A/D/in-d.txt", "in d");
    Write("name with spaces.text", "spaces");
    Write("UPPER.C", "int x;\n");
    Write("upper.c.old", "old");
    Write("LOCKED.TXT", "locked", 0444);
    Write("CALLED.BAT", "@ECHO %0 %1 %2> CALLED.OUT\r\nSHIFT\r\nIF NOT \"%1\"==\"\" GOTO MORE\r\nGOTO END\r\n"
                        ":MORE\r\nECHO %1>> CALLED.OUT\r\n:END\r\n");
    Write("SELF.BAT", "CALL SELF %1\r\n");
    Write("CHAIN.BAT", "ECHO chained> CHAINED.TXT\r\nLOOP\r\n");
    Write("LOOP.BAT", ":A\r\nGOTO A\r\n");
    Write("A/B/NEST.BAT", "CD ..\r\nCALL ..\\CALLED X Y\r\n");
    Write("TOOL.EXE", "#!/bin/sh\ntouch \"" + outside + "/ran\"\n", 0755);
    Write("tool", "#!/bin/sh\ntouch \"" + outside + "/ran\"\n", 0755);
    driveWatches.clear();
    driveRootWatch = WatchTree(driveC, driveWatches);
    if (initial.empty()) Walk(driveC, "", initial);
    TakeNotices();  // of the building
    driveChanged = false;
}

// Back to the start: the folders as built, both current directories at
// their roots, C: current.
void Reset() {
    if (driveChanged) {
        BuildDrive();
        std::error_code ec;  // what DEL moved to the trash
        std::filesystem::remove_all(trashHome + "/Trash", ec);
    }
    dos::chdir("D:\\");
    dos::chdir("C:\\");
    (void)dos::ioresult();
    dos::doserror = 0;
}

// A name the run made: DOS's own host form of an 8.3 name ("." before it
// when a hidden file was renamed).
bool MadeByDos(std::string name) {
    if (!name.empty() && name.back() == '/') name.pop_back();
    if (!name.empty() && name[0] == '.') name.erase(0, 1);
    for (char c : name)
        if (c >= 'A' && c <= 'Z') return false;
    return dos::IsPlainDosName(dos::AsciiUpper(name));
}

// Regular files of the fixture still open in this process.
int OpenFixtureFiles() {
    int count = 0;
    int dirFd = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return 0;
    ForEachEntry(dirFd, [&](const char* name) {
        char target[PATH_MAX];
        ssize_t n = readlinkat(dirFd, name, target, sizeof target - 1);
        if (n <= 0) return;
        target[n] = '\0';
        struct stat st;
        if (std::strncmp(target, root.c_str(), root.size()) == 0 && fstatat(dirFd, name, &st, 0) == 0 &&
            S_ISREG(st.st_mode))
            count++;
    });
    close(dirFd);
    return count;
}

int Run(std::string_view text, const std::vector<std::string>& params) {
    rlimit limit, saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    limit = saved;
    limit.rlim_cur = std::min(kMostFileBytes, saved.rlim_max);
    setrlimit(RLIMIT_FSIZE, &limit);  // only while the batch runs: the fuzzer's log may be longer
    int code = RunBatchText(text, params, kSteps);
    setrlimit(RLIMIT_FSIZE, &saved);
    return code;
}

// After a run: nothing outside changed; what the run made in the drive has
// DOS names. The drive's entries when it changed, else none.
std::set<std::string> CheckChanges(const char* which) {
    Changes c = TakeNotices();
    FUZZ_CHECK(c.outside.empty(), "%s changed %s outside the drive", which, c.outside.c_str());
    FUZZ_CHECK(EntriesIn(root) == 2, "%s made %zu entries beside the drive's folder", which, EntriesIn(root) - 2);
    std::set<std::string> now;
    if (!c.drive) return now;
    driveChanged = true;
    Walk(driveC, "", now);
    // A copy or a move under its own DOS name keeps a fixture file's name.
    std::set<std::string> fixtureNames;
    for (const std::string& path : initial) fixtureNames.insert(path.substr(path.rfind('/', path.size() - 2) + 1));
    for (const std::string& path : now)
        if (!initial.count(path)) {
            std::string name = path.substr(path.rfind('/', path.size() - 2) + 1);
            FUZZ_CHECK(MadeByDos(name) || fixtureNames.count(name), "%s made %s", which, path.c_str());
        }
    return now;
}

// A batch line's text after expansion in a fresh run (no environment):
// "%%" is "%", "%0" to "%9" the parameters, "%NAME%" nothing, a last lone
// "%" goes.
std::string Expanded(std::string_view text, const std::vector<std::string>& params) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (text[i] != '%') {
            out += text[i++];
        } else if (i + 1 < text.size() && text[i + 1] == '%') {
            out += '%';
            i += 2;
        } else if (i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9') {
            size_t n = size_t(text[i + 1] - '0');
            if (n < params.size()) out += params[n];
            i += 2;
        } else {
            size_t close = text.find('%', i + 1);
            i = close == std::string_view::npos ? i + 1 : close + 1;
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    root = MakeFixture();
    driveC = root + "/drive";
    driveD = driveC + "/A/D";
    outside = root + "/outside";
    // DEL moves files to the desktop trash: one of the fuzzer's own, beside
    // the fixture (whose folder holds only the drive and outside).
    trashHome = root + "-data";
    MakeDirs(trashHome);
    setenv("XDG_DATA_HOME", trashHome.c_str(), 1);
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(trashHome, ec);
    });
    MakeDirs(outside + "/sub");
    WriteHostFile(outside + "/keep.txt", "keep", 4);
    WriteHostFile(outside + "/README.TXT", "outside", 7);
    notices = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (notices < 0) {
        std::perror("inotify_init1");
        return 1;
    }
    WatchTree(outside, outsideWatches);
    // What the batch text says goes nowhere.
    if (!std::freopen("/dev/null", "w", stdout)) return 1;
    BuildDrive();
    dos::DosResetDrives();
    DosMapDrive('C', driveC, "FUZZ");
    DosMapDrive('D', driveD, "");
    Reset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096) return 0;
    static bool once = [] {
        // A write past the file size bound fails as on a full disk (the
        // fuzzer's own handler, set after its start, would end the run).
        signal(SIGXFSZ, SIG_IGN);
        return true;
    }();
    (void)once;
    const size_t wanted = data[0] & 7;
    const bool twice = data[0] & 8;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<std::string> params = {"FUZZ.BAT"};
    if (wanted) {
        size_t nl = rest.find('\n');
        std::string_view first = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        for (std::string& w : SplitArgs(first))
            if (params.size() <= wanted) params.push_back(w);
    }

    Reset();
    const int code = Run(rest, params);
    FUZZ_CHECK(command.steps <= kSteps, "%zu steps", command.steps);
    FUZZ_CHECK(!command.outOfSteps || code == 255, "the bound ended the run with %d", code);
    FUZZ_CHECK(command.exitRequested || command.batches.empty(), "%zu batch files still open", command.batches.size());
    FUZZ_CHECK(!command.inFor, "FOR still running");
    FUZZ_CHECK(!command.out.toFile && !command.out.discard, "a redirection still open");
    FUZZ_CHECK(OpenFixtureFiles() == 0, "%d files of the drive still open", OpenFixtureFiles());

    for (auto& [name, value] : command.environment) {
        FUZZ_CHECK(!name.empty() && name.find('=') == std::string::npos && name == dos::AsciiUpper(name),
                   "the environment name \"%s\"", name.c_str());
        FUZZ_CHECK(!value.empty() && name.size() + value.size() <= kMaxCommandLine, "%s is %zu long", name.c_str(),
                   value.size());
        size_t same = 0;
        for (auto& other : command.environment) same += other.first == name;
        FUZZ_CHECK(same == 1, "%s set %zu times", name.c_str(), same);
    }

    for (uint8_t d = 3; d <= 4; d++) {
        std::string dir(dos::getdir(d).view());
        FUZZ_CHECK(dos::ioresult() == 0 && dir.size() <= dos::maxDirText, "the current directory %s", dir.c_str());
    }
    std::string host;
    FUZZ_CHECK(dos::CurrentHostDir(host) == 0 && Inside(host, driveC), "the current directory is %s", host.c_str());

    const std::set<std::string> after = CheckChanges("the run");

    // Again from the start: the same files and the same exit code.
    if (twice) {
        Reset();
        FUZZ_CHECK(Run(rest, params) == code, "a second run ends otherwise");
        std::set<std::string> again = CheckChanges("the second run");
        std::string diff;
        for (const std::string& p : again)
            if (!after.count(p)) diff += " +" + p;
        for (const std::string& p : after)
            if (!again.count(p)) diff += " -" + p;
        FUZZ_CHECK(again == after, "a second run leaves other files:%s", diff.c_str());
    }

    // A line echoed into a file, with the input's parameters: written whole
    // when it fits before and after expansion, and never when it does not.
    std::string words;
    for (char c : rest.substr(0, 300))
        if ((unsigned char)c >= 32 && (unsigned char)c < 127 && !std::strchr("<>|", c)) words += c;
    while (!words.empty() && words[0] == ' ') words.erase(0, 1);
    while (!words.empty() && words.back() == ' ') words.pop_back();
    bool plainParams = true;
    for (const std::string& p : params) plainParams = plainParams && p.find_first_of("<>|") == std::string::npos;
    if (!words.empty() && plainParams) {
        Reset();
        // The file first: a line cut at its end would still make it.
        const std::string line = ">ECHOED.TXT ECHO " + words;
        Run("@ECHO OFF\r\n" + line + "\r\n", params);
        const std::string file = driveC + "/echoed.txt";
        std::string said = Expanded(words, params);
        const size_t length = line.size() - words.size() + said.size();
        while (!said.empty() && said.back() == ' ') said.pop_back();
        size_t start = said.find_first_not_of(' ');
        const std::string bare = dos::AsciiUpper(start == std::string::npos ? "" : said.substr(start));
        if (line.size() > kMaxCommandLine || length > kMaxCommandLine) {
            FUZZ_CHECK(access(file.c_str(), F_OK) != 0, "a line of %zu, %zu expanded, ran", line.size(), length);
        } else if (bare != "ON" && bare != "OFF") {
            const std::string written = Read(file), expected = (bare.empty() ? "ECHO is off" : said) + "\r\n";
            FUZZ_CHECK(written == expected, "\"%s\" echoed as \"%s\"", words.c_str(), written.c_str());
        }
        unlink(file.c_str());
        Changes c = TakeNotices();
        FUZZ_CHECK(c.outside.empty(), "the echo changed %s outside the drive", c.outside.c_str());
        for (const std::string& name : c.driveRootNames)
            if (name != "echoed.txt") driveChanged = true;
    }
    // What the run made is freed within it, so the fuzzer's leak search
    // (run when more was allocated than freed) is left for real leaks.
    command = CommandState();
    return 0;
}
