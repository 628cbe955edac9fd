// Lists a folder of 10,000 entries through findfirst/findnext and times
// `ls -l` on the same folder; after the benchmarks it prints the ratio of
// the two (the listing must take less time than ls -l), and the same for a
// folder of 1,000 (bigfolder_bench has 100,000).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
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
#include "host/machine.h"

static std::string folder;

// 10,000 entries of the kinds a home folder has: 8.3 names, long names
// (generated DOS names), folders, and extension-less programs.
static bool MakeFolder(int hundreds = 100) {
    folder = MakeBenchDir("doslist");
    if (folder.empty()) return false;
    FillHomeLikeFolder(folder, hundreds);
    DosReset();
    DosMapDrive('C', folder, "");
    dos::chdir("C:\\");
    return true;
}

static void LsLong() {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"ls", "-l", folder.c_str(), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, "ls", &actions, nullptr, const_cast<char**>(argv), environ) == 0) {
        int status;
        waitpid(pid, &status, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
}

static void BM_FindFirstNextTenThousand(benchmark::State& state) {
    int count = 0;
    for (auto _ : state) count = ListThroughDos();
    state.counters["entries"] = count;
}
BENCHMARK(BM_FindFirstNextTenThousand)->Unit(benchmark::kMillisecond);

static void BM_LsLongTenThousand(benchmark::State& state) {
    for (auto _ : state) LsLong();
}
BENCHMARK(BM_LsLongTenThousand)->Unit(benchmark::kMillisecond);

template <typename F>
static double MedianMs(F run) {
    std::vector<double> ms;
    for (int i = 0; i < 9; i++) {
        auto start = std::chrono::steady_clock::now();
        run();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

int main(int argc, char** argv) {
    if (!MakeFolder()) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    double dosMs = MedianMs(ListThroughDos), lsMs = MedianMs(LsLong);
    std::printf("findfirst/findnext over %d entries: %.1f ms; ls -l: %.1f ms; ratio %.2f (%s)\n",
                ListThroughDos(), dosMs, lsMs, dosMs / lsMs, dosMs < lsMs ? "faster" : "SLOWER");
    std::filesystem::remove_all(folder);
    if (MakeFolder(10)) {
        double smallDos = MedianMs(ListThroughDos), smallLs = MedianMs(LsLong);
        std::printf("findfirst/findnext over %d entries: %.2f ms; ls -l: %.2f ms; ratio %.2f\n", ListThroughDos(),
                    smallDos, smallLs, smallDos / smallLs);
        std::filesystem::remove_all(folder);
    }
    benchmark::Shutdown();
    return dosMs < lsMs ? 0 : 1;
}
