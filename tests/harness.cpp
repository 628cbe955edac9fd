// The test harness: programs run as children in their own process group
// with standard input from /dev/null, both output streams captured, and a
// timeout that kills the whole group so no test can hang.
#include "tests/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "console/textscreen.h"
#include "host/machine.h"
#include "host/pngfile.h"

// Two ways to run code under test meet here: one forks and execs a real binary and collects its
// output, the other turns an already forked test process into the machine itself and never
// returns. Screenshots they leave behind are loaded as RGB pictures, then either compared pixel by
// pixel with stored frames or decoded cell by cell into text by matching font glyphs. Folders
// created along the way go into one process-wide list, which an exit handler empties from disk.
// The handler acts only in the process that first created a folder.
const uint32_t kPalette16[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

static std::vector<std::string> tempDirs;
static pid_t tempDirsOwner = 0;  // forked copies (death tests) leave them alone

static void RemoveTempDirs() {
    // A fork inherits both the list and the registered handler, so without this test a child
    // calling exit would delete folders its parent still uses.
    if (getpid() != tempDirsOwner) return;
    const char* keep = std::getenv("QEB_KEEP_TEST_DIRS");
    if (keep && std::strcmp(keep, "1") == 0) return;
    // With an error code, remove_all reports a failure instead of throwing, so one folder that
    // cannot be removed does not stop the rest.
    std::error_code ec;
    for (const std::string& d : tempDirs) std::filesystem::remove_all(d, ec);
}

std::string MakeTempDir() {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp overwrites the six X's in place, hence the
    // writable, null-terminated copy below.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qeb-test-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // Failure is reported as an empty string, and nothing is recorded for removal.
    if (!mkdtemp(name.data())) return "";
    // Zero means no folder has been made yet, so the handler is registered once, by the first
    // successful call.
    if (tempDirsOwner == 0) {
        tempDirsOwner = getpid();
        std::atexit(RemoveTempDirs);
    }
    tempDirs.push_back(name.data());
    return name.data();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string ReadFile(const std::string& path) {
    // A file that cannot be opened yields an empty string, the same as an empty file, so callers
    // that care must check for emptiness.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

RunResult RunProgram(const ProgramRun& run) {
    RunResult result;
    result.dir = run.dir.empty() ? MakeTempDir() : run.dir;
    std::vector<std::string> args = {run.binary};
    args.insert(args.end(), run.options.begin(), run.options.end());
    if (!run.script.empty()) {
        // The short name given to the program works because the child changes into this folder
        // before it execs.
        WriteFile(result.dir + "/script.txt", run.script);
        args.push_back("--script");
        args.push_back("script.txt");
    }
    if (!run.dosWords.empty()) {
        args.push_back("--");
        args.insert(args.end(), run.dosWords.begin(), run.dosWords.end());
    }

    // Standard input comes from a file of its own, outside the run's folder.
    std::string inputFile;
    if (!run.input.empty()) {
        inputFile = MakeTempDir() + "/input.txt";
        WriteFile(inputFile, run.input);
    }

    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) return result;
    pid_t pid = fork();
    if (pid == 0) {
        // Both child and parent set the group, since either may run first after the fork; the
        // group then exists before the parent can signal -pid.
        setpgid(0, 0);
        // Opened before the chdir below, so a relative path still means the test binary's own
        // folder.
        int devNull = open(inputFile.empty() ? "/dev/null" : inputFile.c_str(), O_RDONLY);
        dup2(devNull, 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]), close(errPipe[0]);
        // _exit skips the exit handlers and stdio buffers copied from the test process. 125 marks
        // a folder that could not be entered, 127 a failed exec.
        if (chdir(result.dir.c_str()) != 0) _exit(125);
        unsetenv("QEB_MACHINE");  // a fresh machine, whatever ran the tests
        for (const std::string& name : run.unsetEnv) unsetenv(name.c_str());
        // Set after the removals, so a variable named in both lists ends up set.
        for (const auto& [name, value] : run.env) setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // execv does not search PATH, and a relative binary path is resolved from the run's
        // folder, already current here.
        execv(argv[0], argv.data());
        _exit(127);
    }
    setpgid(pid, pid);
    // The parent must drop its copies of the write ends, or the reads below would never see end of
    // file.
    close(outPipe[1]), close(errPipe[1]);

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(run.timeoutSec);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int openStreams = 2;
    while (openStreams > 0) {
        // Recomputed on every pass, so output arriving steadily or an interrupted poll cannot
        // extend the deadline.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            result.timedOut = true;
            kill(-pid, SIGKILL);
            break;
        }
        if (poll(fds, 2, int(left)) < 0) continue;
        for (int i = 0; i < 2; i++) {
            // A hang-up also leads to a read: buffered bytes come out first, and only then does
            // read return 0 and end the stream.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, size_t(n));
            } else {
                close(fds[i].fd);
                // poll ignores a negative descriptor, so the other stream can go on alone.
                fds[i].fd = -1;
                openStreams--;
            }
        }
    }
    for (pollfd& f : fds)
        if (f.fd >= 0) close(f.fd);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    kill(-pid, SIGKILL);  // whatever the program left running
    // Tested first, because the harness's own SIGKILL would otherwise be reported as 128 + 9 =
    // 137.
    if (result.timedOut) result.exitCode = -1;
    else if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) result.exitCode = 128 + WTERMSIG(status);
    return result;
}

uint32_t Image::At(int x, int y) const {
    // Real pixels have a zero top byte, so this value can never equal one.
    if (x < 0 || y < 0 || x >= width || y >= height) return 0xFF000000u;
    // In a 640-wide picture, pixel (2, 1) starts at byte (640 + 2) * 3 = 1926.
    size_t i = (size_t(y) * width + x) * 3;
    return uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2];
}

bool ReadPng(const std::string& path, Image& image) {
    return PngRead(path, image.width, image.height, image.rgb);
}

::testing::AssertionResult MatchesGolden(const Image& actual, const std::string& name) {
    std::string golden = std::string(QEB_GOLDEN_DIR) + "/" + name + ".png";
    const char* rebase = std::getenv("QEB_REBASELINE");
    // Only the exact value 1 rebaselines; then no comparison takes place.
    if (rebase && std::strcmp(rebase, "1") == 0) {
        std::filesystem::create_directories(QEB_GOLDEN_DIR);
        if (!PngWrite(golden, actual.width, actual.height, actual.rgb.data()))
            return ::testing::AssertionFailure() << "cannot write " << golden;
        return ::testing::AssertionSuccess();
    }
    Image expected;
    bool have = ReadPng(golden, expected);
    std::string actualPath = name + ".actual.png", diffPath = name + ".diff.png";
    if (!have) {
        PngWrite(actualPath, actual.width, actual.height, actual.rgb.data());
        return ::testing::AssertionFailure() << "no golden frame " << golden << " (the frame is in "
                                             << actualPath << "; QEB_REBASELINE=1 makes it golden)";
    }
    // Sizes must agree before the pixel loop, which walks both pictures with the actual frame's
    // dimensions.
    if (expected.width != actual.width || expected.height != actual.height) {
        PngWrite(actualPath, actual.width, actual.height, actual.rgb.data());
        return ::testing::AssertionFailure() << name << ": the frame is " << actual.width << "x"
                                             << actual.height << ", golden " << expected.width << "x"
                                             << expected.height << " (see " << actualPath << ")";
    }
    long differing = 0;
    int firstX = -1, firstY = -1;
    std::vector<uint8_t> diff(actual.rgb.size());
    for (int y = 0; y < actual.height; y++)
        for (int x = 0; x < actual.width; x++) {
            size_t i = (size_t(y) * actual.width + x) * 3;
            bool same = actual.At(x, y) == expected.At(x, y);
            // The counter is raised only on a mismatch, so the position kept is the first one in
            // row order, top to bottom.
            if (!same && differing++ == 0) firstX = x, firstY = y;
            // Differences in red over a faint copy of the frame.
            diff[i] = same ? uint8_t(actual.rgb[i] / 4) : 0xFF;
            diff[i + 1] = same ? uint8_t(actual.rgb[i + 1] / 4) : 0;
            diff[i + 2] = same ? uint8_t(actual.rgb[i + 2] / 4) : 0;
        }
    if (differing == 0) return ::testing::AssertionSuccess();
    PngWrite(actualPath, actual.width, actual.height, actual.rgb.data());
    PngWrite(diffPath, actual.width, actual.height, diff.data());
    char first[64];
    std::snprintf(first, sizeof first, "(%d, %d): %06X, golden %06X", firstX, firstY,
                  actual.At(firstX, firstY), expected.At(firstX, firstY));
    return ::testing::AssertionFailure() << name << ": " << differing << " pixels differ, first at "
                                         << first << " (see " << actualPath << " and " << diffPath << ")";
}

void RunEntryOnMachine(const std::string& cwd, std::vector<std::string> options, const std::string& script,
                       void (*entry)()) {
    if (chdir(cwd.c_str()) != 0) std::exit(99);
    options.insert(options.begin(), "--headless");
    if (!script.empty()) {
        // Kept out of cwd, which is often a drive the program lists.
        const std::string scriptPath = MakeTempDir() + "/script.txt";
        WriteFile(scriptPath, script);
        options.push_back("--script");
        options.push_back(scriptPath);
    }
    std::vector<char*> argv = {const_cast<char*>("qeb")};
    // These pointers refer into the options strings, so the vector must not change from here on.
    for (std::string& o : options) argv.push_back(o.data());
    std::exit(MachineRun(int(argv.size()), argv.data(), "qeb", entry));
}

// A cell's background is the colour of its bottom right pixel, which no
// glyph of the font lights but the blocks and lines that reach the edge.
static bool CellBits(const Image& image, int col, int row, uint8_t bits[16], uint32_t& ink) {
    int x0 = col * kCellWidth, y0 = row * kCellHeight;
    // A cell not wholly inside the picture leaves bits and ink untouched; TextRow then ends the
    // row and CellInk keeps its preset 0xFF000000.
    if (x0 + kCellWidth > image.width || y0 + kCellHeight > image.height) return false;
    uint32_t bg = image.At(x0 + 7, y0 + 15);
    // Preset so that a cell of one flat colour reports that colour as its ink.
    ink = bg;
    for (int y = 0; y < kCellHeight; y++) {
        bits[y] = 0;
        for (int x = 0; x < kCellWidth; x++) {
            uint32_t c = image.At(x0 + x, y0 + y);
            // The leftmost pixel is the top bit: x = 0 sets 0x80, x = 7 sets 0x01. Any colour
            // other than the background counts as lit, and the last one scanned becomes the ink.
            if (c != bg) bits[y] = uint8_t(bits[y] | (0x80 >> x)), ink = c;
        }
    }
    return true;
}

std::string TextRow(const Image& image, int row) {
    std::string text;
    for (int col = 0; col < kTextColumns; col++) {
        uint8_t bits[16];
        uint32_t ink;
        if (!CellBits(image, col, row, bits, ink)) break;
        char found = '?';
        // Codes below 32 are never tried, and of two codes sharing a glyph the lower one is
        // reported.
        for (int c = 32; c < 256 && found == '?'; c++)
            if (std::memcmp(font8x16[c], bits, 16) == 0) found = char(c);
        text += found;
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

uint32_t CellInk(const Image& image, int col, int row) {
    uint8_t bits[16];
    uint32_t ink = 0xFF000000;
    CellBits(image, col, row, bits, ink);
    return ink;
}
