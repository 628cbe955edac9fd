// CopyFiles beside the host's cp on the same data: one file of 1 GiB, one of
// 64 MiB (--benchmark_filter=/64 runs it alone), and 1,000 files of 4 KiB
// copied into an empty folder by one CopyFiles and by one cp. The files live
// in a temporary folder under /tmp or $TMPDIR (bound to drive C:) and are removed at the
// end. Each copy starts after a sync with the source warm in the page cache.
// Runs of the two alternate in a random order; last come, per case, the
// median time of each with the spread of its runs, the throughput, and the
// ratio of the medians (above 1: slower than cp).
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

#include "bench_support.h"
#include "fileops/maskops.h"
#include "kit/kitstate.h"
#include "dos/dos_drives.h"

namespace {

namespace fs = std::filesystem;

fs::path benchDir;
KitState benchKit;
std::map<int64_t, std::vector<double>> copyFilesSeconds, cpSeconds;  // by MiB, 0 the small files
constexpr int kSmallFiles = 1000;
constexpr int64_t kSmallBytes = 4096;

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

bool RunCp(const fs::path& from, const fs::path& to) { return RunTool({"cp", from.string(), to.string()}); }

// The small files, made on first use: D:\F0000.DAT ... with distinct bytes,
// copied to E:.
bool PrepareSmallFiles() {
    fs::path dir = benchDir / "small";
    if (!fs::is_empty(dir)) return true;
    std::string bytes(kSmallBytes, '\0');
    for (int i = 0; i < kSmallFiles; i++) {
        for (size_t j = 0; j < bytes.size(); j++) bytes[j] = char(i * 31 + j * 7);
        char name[16];
        std::snprintf(name, sizeof name, "f%04d.dat", i);
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    sync();
    return true;
}

void EmptyFolder(const fs::path& dir) {
    for (auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
    sync();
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

void BM_CopyFiles(benchmark::State& state) {
    int64_t mib = state.range(0);
    kit = &benchKit;
    if (!PrepareSource(mib)) return state.SkipWithError("cannot write the source file");
    std::string dosName = "C:\\BIG" + std::to_string(mib) + ".DAT";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(benchDir / "copy.dat");
        sync();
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
        sync();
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

void BM_CopyFilesSmall(benchmark::State& state) {
    kit = &benchKit;
    PrepareSmallFiles();
    fs::path to = benchDir / "smallcp";
    for (auto _ : state) {
        state.PauseTiming();
        EmptyFolder(to);
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        CopyFiles(ShortString<80>("D:\\*.*"), ShortString<80>("E:\\"), benchKit.selected);
        copyFilesSeconds[0].push_back(Seconds(start));
    }
    int copied = 0;
    for (auto& e : fs::directory_iterator(to)) copied += e.file_size() == uint64_t(kSmallBytes);
    if (copied != kSmallFiles) state.SkipWithError("copy incomplete");
}

void BM_HostCpSmall(benchmark::State& state) {
    PrepareSmallFiles();
    fs::path to = benchDir / "smallcp";
    std::vector<std::string> words = {"cp"};
    for (auto& e : fs::directory_iterator(benchDir / "small")) words.push_back(e.path().string());
    words.push_back(to.string());
    for (auto _ : state) {
        state.PauseTiming();
        EmptyFolder(to);
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        if (!RunTool(words)) {
            state.SkipWithError("cp failed");
            break;
        }
        cpSeconds[0].push_back(Seconds(start));
    }
}

// Seven runs of each, one whole copy per run.
BENCHMARK(BM_CopyFiles)->Arg(1024)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(7);
BENCHMARK(BM_HostCp)->Arg(1024)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(7);
BENCHMARK(BM_CopyFilesSmall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(9);
BENCHMARK(BM_HostCpSmall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(9);

void Report(const char* what, double mib, const std::vector<double>& runs) {
    double median = Median(runs);
    auto [low, high] = std::minmax_element(runs.begin(), runs.end());
    std::printf("  %-9s median %.3f s (runs %.3f-%.3f s), %.2f GiB/s\n", what, median, *low, *high,
                mib / 1024 / median);
}

}  // namespace

int main(int argc, char** argv) {
    benchDir = MakeBenchDir("qeb_copy_bench");
    if (benchDir.empty()) return 1;
    DosMapDrive('C', benchDir.string(), "BENCH");
    fs::create_directory(benchDir / "small");
    fs::create_directory(benchDir / "smallcp");
    DosMapDrive('D', (benchDir / "small").string(), "SMALL");
    DosMapDrive('E', (benchDir / "smallcp").string(), "COPIES");
    DosStart();

    RunBenchmarksInterleaved(argc, argv);
    fs::remove_all(benchDir);

    for (auto& [mib, ours] : copyFilesSeconds) {
        const std::vector<double>& theirs = cpSeconds[mib];
        if (ours.empty() || theirs.empty()) continue;
        if (mib) std::printf("%lld MiB:\n", static_cast<long long>(mib));
        else std::printf("%d files of %lld KiB:\n", kSmallFiles, static_cast<long long>(kSmallBytes >> 10));
        double total = mib ? double(mib) : double(kSmallFiles * kSmallBytes) / (1 << 20);
        Report("CopyFiles", total, ours);
        Report("cp", total, theirs);
        std::printf("  ratio of the medians %.2f\n", Median(ours) / Median(theirs));
    }
    return 0;
}
