// A DOS program's start and its file reads, through the shell (the drives
// exported under the shell's names, the generated configuration, the
// launcher) beside a bare DOSBox given the same configuration with the
// folder mounted directly. Headless: SDL's dummy video driver on both sides.
// Runs of the sides alternate in a random order; last come the medians, the
// shell's own part of a start (its start minus DOSBox's, goal: at most
// 50 ms) and the ratio of the reading times of a 64 MiB file (the start
// taken off each side; goal: at most 2).
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

namespace fs = std::filesystem;

std::string benchDir;
std::map<std::string, std::vector<double>> ms;  // by side and task

constexpr int64_t kBigBytes = int64_t(64) << 20;

bool Prepare() {
    if (!benchDir.empty()) return true;
    benchDir = MakeBenchDir("qeb-dosbox-bench");
    if (benchDir.empty()) return false;
    for (const char* d : {"/c", "/home", "/run"}) fs::create_directories(benchDir + d);
    chmod((benchDir + "/run").c_str(), 0700);
    for (const char* p : {"EXITCODE.COM", "READALL.COM"})
        fs::copy_file(std::string(QEB_DOS_PROGRAMS_DIR) + "/" + p, benchDir + "/c/" + p);
    std::ofstream big(benchDir + "/c/big.dat", std::ios::binary);
    std::vector<char> chunk(1 << 20, 'x');
    for (int64_t done = 0; done < kBigBytes; done += int64_t(chunk.size()))
        big.write(chunk.data(), std::streamsize(chunk.size()));
    // DOSBox's own run: the settings the shell gives it, the folder mounted
    // directly.
    std::ostringstream conf;
    conf << "[sdl]\nfullscreen=false\noutput=surface\npriority=normal,normal\nmapperfile=" << benchDir
         << "/mapper.map\n[dosbox]\nmachine=svga_s3\ncaptures=" << benchDir
         << "\n[render]\nframeskip=0\naspect=false\nscaler=none\n[cpu]\ncore=auto\ncputype=auto\ncycles=auto\n"
            "[midi]\nmpu401=intelligent\nmididevice=none\n[ipx]\nipx=false\n[autoexec]\n@echo off\nmount c \""
         << benchDir << "/c\"\nc:\n";
    for (const auto& [name, tail] : {std::pair<const char*, const char*>{"start", "EXITCODE.COM 0"},
                                    {"read", "READALL.COM BIG.DAT"}}) {
        std::ofstream(benchDir + "/bare-" + name + ".conf") << conf.str() << tail << "\n";
        // The shell: RUN with the tail, then the pause's Enter.
        std::ofstream(benchDir + "/shell-" + name + ".txt")
            << "wait 4000\nmove 190 31\npress left\nwait 150\nmove 220 94\nwait 150\nrelease left\nwait 300\ntype C:\\"
            << std::string(tail).substr(0, std::string(tail).find(' ')) << "\nkey enter\nwait 300\ntype "
            << std::string(tail).substr(std::string(tail).find(' ') + 1)
            << "\nkey enter\nwait 300\nkey enter\nwait 300\nclose\n";
    }
    return true;
}

void Environment() {
    setenv("HOME", (benchDir + "/home").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (benchDir + "/run").c_str(), 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("QEB_MACHINE");
}

void Side(benchmark::State& state, bool shell, const std::string& task) {
    if (!Prepare()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    Environment();
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        bool ok = shell ? RunTool({QEB_BINARY, "--headless", "--drive", "C=" + benchDir + "/c", "--script",
                                   benchDir + "/shell-" + task + ".txt"})
                        : RunTool({"dosbox", "-conf", benchDir + "/bare-" + task + ".conf", "-c", "exit"});
        double took = MsSince(start);
        if (!ok) state.SkipWithError("the run failed");
        state.SetIterationTime(took / 1000);
        ms[std::string(shell ? "shell " : "dosbox ") + task].push_back(took);
    }
}

void Report() {
    if (ms.empty()) return;
    std::printf("\nmedians, ms:");
    for (const auto& [side, runs] : ms) std::printf("  %s %.1f", side.c_str(), Median(runs));
    double shellStart = Median(ms["shell start"]), boxStart = Median(ms["dosbox start"]);
    double shellRead = Median(ms["shell read"]) - shellStart, boxRead = Median(ms["dosbox read"]) - boxStart;
    std::printf("\nthe shell's own part of a start: %.1f ms (goal: at most 50)\n", shellStart - boxStart);
    if (boxRead > 0)
        std::printf("reading 64 MiB: %.1f ms through the shell's drives, %.1f ms mounted directly: %.2fx "
                    "(goal: at most 2)\n",
                    shellRead, boxRead, shellRead / boxRead);
}

}  // namespace

BENCHMARK_CAPTURE(Side, shell_start, true, "start")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
BENCHMARK_CAPTURE(Side, dosbox_start, false, "start")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
BENCHMARK_CAPTURE(Side, shell_read, true, "read")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK_CAPTURE(Side, dosbox_read, false, "read")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

int main(int argc, char** argv) {
    RunBenchmarksInterleaved(argc, argv);
    Report();
    if (!benchDir.empty()) fs::remove_all(benchDir);
    return 0;
}
