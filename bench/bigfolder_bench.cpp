// A folder of 100,000 entries and the shell's start. Listed through
// findfirst/findnext beside `ls -l` on the same folder (runs interleaved);
// then the headless shell is started in that folder and in an empty one,
// with a script that closes it at once, and its peak memory (the kernel's
// maximum resident set) and its time from start to exit are printed. The
// listing must stay at or below half the time of ls -l, the shell in the big
// folder under 16 MiB, and in the empty one at most 5 MiB and 5 ms.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "dos/dos.h"
#include "dos/dos_drives.h"
#include "dos/dos_machine.h"

namespace {

namespace fs = std::filesystem;

std::string base, big, empty;
std::vector<double> listMs, lsMs;

// 100,000 entries of the kinds a big folder has: 8.3 names, long names
// (generated DOS names), folders and extension-less programs.
bool MakeFolders() {
    base = MakeBenchDir("qeb_bigfolder");
    if (base.empty()) return false;
    big = base + "/big";
    empty = base + "/empty";
    fs::create_directory(big);
    fs::create_directory(empty);
    FillHomeLikeFolder(big, 1000);
    std::ofstream(base + "/close.txt") << "close\n";
    DosReset();
    DosMapDrive('C', big, "");
    dos::chdir("C:\\");
    return true;
}

// Runs argv with standard output to /dev/null; the child's peak resident
// set in KiB as the kernel counts it, or -1.
long Run(std::vector<std::string> words, const std::string& cwd = "") {
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid;
    long rss = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status;
        struct rusage ru;
        if (wait4(pid, &status, 0, &ru) == pid) rss = ru.ru_maxrss;
    }
    posix_spawn_file_actions_destroy(&actions);
    return rss;
}

void BM_FindFirstNextHundredThousand(benchmark::State& state) {
    int count = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        count = ListThroughDos();
        listMs.push_back(MsSince(start));
    }
    state.counters["entries"] = count;
}

void BM_LsLongHundredThousand(benchmark::State& state) {
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        Run({"ls", "-l", big});
        lsMs.push_back(MsSince(start));
    }
}

BENCHMARK(BM_FindFirstNextHundredThousand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(9);
BENCHMARK(BM_LsLongHundredThousand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(9);

// The headless shell started with its C: drive at folder, closed at once:
// the median time over runs, and its peak resident set. The kernel counts
// into a child's peak what its parent held when it was started, so the
// peak is taken through /usr/bin/time (a small parent) when it is there.
void MeasureShell(const char* what, const std::string& folder) {
    std::vector<std::string> shell = {QEB_BINARY, "--headless", "--drive", "C=" + folder, "--script",
                                      base + "/close.txt"};
    std::vector<double> ms;
    for (int i = 0; i < 21; i++) {
        auto start = std::chrono::steady_clock::now();
        Run(shell, folder);
        ms.push_back(MsSince(start));
    }
    long rss = -1;
    if (access("/usr/bin/time", X_OK) == 0) {
        std::vector<std::string> timed = {"/usr/bin/time", "-f", "%M", "-o", base + "/rss.txt"};
        timed.insert(timed.end(), shell.begin(), shell.end());
        for (int i = 0; i < 5; i++) {
            Run(timed, folder);
            long r = -1;
            std::ifstream(base + "/rss.txt") >> r;
            rss = std::max(rss, r);
        }
    }
    std::printf("headless shell in %s: start to end %.2f ms (median of %zu), peak resident set ", what, Median(ms),
                ms.size());
    if (rss < 0) std::printf("not measured (no /usr/bin/time)\n");
    else std::printf("%.1f MiB\n", double(rss) / 1024);
}

}  // namespace

int main(int argc, char** argv) {
    if (!MakeFolders()) return 1;
    RunBenchmarksInterleaved(argc, argv);
    double ours = Median(listMs), theirs = Median(lsMs);
    if (ours > 0 && theirs > 0)
        std::printf("findfirst/findnext over %d entries: %.1f ms; ls -l: %.1f ms; ratio %.2f\n", ListThroughDos(), ours,
                    theirs, ours / theirs);
    MeasureShell("the folder of 100,000 entries", big);
    MeasureShell("an empty folder", empty);
    fs::remove_all(base);
    return 0;
}
