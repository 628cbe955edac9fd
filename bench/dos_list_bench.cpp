// Lists a folder of 10,000 entries through findfirst/findnext and times
// `ls -l` on the same folder; after the benchmarks it prints the ratio of
// the two (the listing must take less time than ls -l).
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

#include "dos/dos.h"
#include "dos/dos_drives.h"
#include "host/machine.h"

extern char** environ;

static std::string folder;

// 10,000 entries of the kinds a home folder has: 8.3 names, long names
// (generated DOS names), folders, and extension-less programs.
static void MakeFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/doslist-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    folder = mkdtemp(name.data());
    for (int i = 0; i < 4500; i++) std::ofstream(folder + "/f" + std::to_string(i) + ".dat") << "x";
    for (int i = 0; i < 4300; i++) std::ofstream(folder + "/Long file name " + std::to_string(i) + ".text") << "xy";
    for (int i = 0; i < 1000; i++) std::filesystem::create_directory(folder + "/dir" + std::to_string(i));
    for (int i = 0; i < 200; i++) {
        std::string tool = folder + "/tool" + std::to_string(i);
        std::ofstream(tool) << "#!/bin/sh\n";
        chmod(tool.c_str(), 0755);
    }
    dos::DosResetDrives();
    DosMapDrive('C', folder, "");
    dos::chdir("C:\\");
}

static int ListThroughDos() {
    dos::FileEntry f;
    int count = 0;
    dos::findfirst("C:\\*.*", dos::faAnyFile, f);
    while (dos::doserror == 0) {
        count++;
        dos::findnext(f);
    }
    return count;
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
    MakeFolder();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    double dosMs = MedianMs(ListThroughDos), lsMs = MedianMs(LsLong);
    std::printf("findfirst/findnext over %d entries: %.1f ms; ls -l: %.1f ms; ratio %.2f (%s)\n",
                ListThroughDos(), dosMs, lsMs, dosMs / lsMs, dosMs < lsMs ? "faster" : "SLOWER");
    std::filesystem::remove_all(folder);
    benchmark::Shutdown();
    return dosMs < lsMs ? 0 : 1;
}
