// CopyFiles beside the host's cp on the same file, 1 GiB and a quick 256 MiB
// (--benchmark_filter=/256). The files live in a temporary folder under /tmp
// (bound to drive C:) and are removed at the end. Runs of the two alternate
// in a random order; last come, per size, the median time of each with the
// spread of its runs, the throughput, and the ratio of the medians.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "fileops/maskops.h"
#include "kit/kitstate.h"
#include "dos/dos_drives.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

fs::path benchDir;
KitState benchKit;
std::map<int64_t, std::vector<double>> copyFilesSeconds, cpSeconds;  // by MiB

std::string SourceName(int64_t mib) { return "big" + std::to_string(mib) + ".dat"; }

bool MakeSourceFile(const fs::path& path, int64_t bytes) {
    std::ofstream out(path, std::ios::binary);
    std::vector<char> chunk(1 << 20);
    uint32_t x = 12345;
    for (char& c : chunk) c = char((x = x * 1103515245u + 12345u) >> 24);
    for (int64_t done = 0; done < bytes && out; done += int64_t(chunk.size())) {
        chunk[0] = char(done >> 20);  // no two megabytes alike
        out.write(chunk.data(), std::streamsize(chunk.size()));
    }
    return bool(out);
}

bool RunCp(const fs::path& from, const fs::path& to) {
    std::string a = from.string(), b = to.string();
    char* argv[] = {const_cast<char*>("cp"), a.data(), b.data(), nullptr};
    pid_t pid;
    int status = 0;
    return posix_spawnp(&pid, "cp", nullptr, nullptr, argv, environ) == 0 && waitpid(pid, &status, 0) == pid &&
           status == 0;
}

// The source of this size, made on first use and read once through cp, so
// that every timed run starts from a warm cache with no writes pending.
bool PrepareSource(int64_t mib) {
    fs::path source = benchDir / SourceName(mib);
    if (fs::exists(source)) return true;
    if (!MakeSourceFile(source, mib << 20)) return false;
    bool ok = RunCp(source, benchDir / "copy.dat");
    fs::remove(benchDir / "copy.dat");
    sync();
    return ok;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_CopyFiles(benchmark::State& state) {
    int64_t mib = state.range(0);
    kit = &benchKit;
    if (!PrepareSource(mib)) return state.SkipWithError("cannot write the source file");
    std::string dosName = "C:\\BIG" + std::to_string(mib) + ".DAT";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(benchDir / "copy.dat");
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        CopyFiles(ShortString<80>(dosName), ShortString<80>("C:\\COPY.DAT"), benchKit.selected);
        copyFilesSeconds[mib].push_back(Seconds(start));
    }
    if (fs::file_size(benchDir / "copy.dat") != uint64_t(mib << 20)) state.SkipWithError("copy incomplete");
    state.SetBytesProcessed(state.iterations() * (mib << 20));
}

void BM_HostCp(benchmark::State& state) {
    int64_t mib = state.range(0);
    if (!PrepareSource(mib)) return state.SkipWithError("cannot write the source file");
    fs::path from = benchDir / SourceName(mib), to = benchDir / "copy.dat";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(to);
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        if (!RunCp(from, to)) {
            state.SkipWithError("cp failed");
            break;
        }
        cpSeconds[mib].push_back(Seconds(start));
    }
    state.SetBytesProcessed(state.iterations() * (mib << 20));
}

// Seven runs of each, one whole copy per run.
BENCHMARK(BM_CopyFiles)->Arg(1024)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(7);
BENCHMARK(BM_HostCp)->Arg(1024)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(7);

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void Report(const char* what, int64_t mib, const std::vector<double>& runs) {
    double median = Median(runs);
    auto [low, high] = std::minmax_element(runs.begin(), runs.end());
    std::printf("  %-9s median %.3f s (runs %.3f-%.3f s), %.2f GiB/s\n", what, median, *low, *high,
                double(mib) / 1024 / median);
}

}  // namespace

int main(int argc, char** argv) {
    char pattern[] = "/tmp/qeb_copy_bench_XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    benchDir = pattern;
    DosMapDrive('C', benchDir.string(), "BENCH");
    DosStart();

    // The machine is shared: alternating the runs spreads a busy spell over both.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(benchDir);

    for (auto& [mib, ours] : copyFilesSeconds) {
        const std::vector<double>& theirs = cpSeconds[mib];
        if (ours.empty() || theirs.empty()) continue;
        std::printf("%lld MiB:\n", static_cast<long long>(mib));
        Report("CopyFiles", mib, ours);
        Report("cp", mib, theirs);
        std::printf("  ratio of the medians %.2f\n", Median(ours) / Median(theirs));
    }
    return 0;
}
