// CopyFiles on a 1 GiB file beside the host's cp on the same file. The
// files live in a temporary folder under /tmp (bound to drive C:) and are
// removed at the end; the ratio of the two mean times is printed last.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fileops/maskops.h"
#include "kit/kitstate.h"
#include "platform/machine.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int64_t kFileBytes = int64_t(1) << 30;

fs::path benchDir;
KitState benchKit;
double copyFilesSeconds = 0, cpSeconds = 0;
int copyFilesRuns = 0, cpRuns = 0;

bool MakeSourceFile(const fs::path& path) {
    std::ofstream out(path, std::ios::binary);
    std::vector<char> chunk(1 << 20);
    uint32_t x = 12345;
    for (char& c : chunk) c = char((x = x * 1103515245u + 12345u) >> 24);
    for (int64_t done = 0; done < kFileBytes && out; done += int64_t(chunk.size())) {
        chunk[0] = char(done >> 20);  // no two megabytes alike
        out.write(chunk.data(), std::streamsize(chunk.size()));
    }
    return bool(out);
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_CopyFiles(benchmark::State& state) {
    kit = &benchKit;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(benchDir / "copy.dat");
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        CopyFiles(ShortString<80>("C:\\BIG.DAT"), ShortString<80>("C:\\COPY.DAT"));
        copyFilesSeconds += Seconds(start);
        copyFilesRuns++;
    }
    if (fs::file_size(benchDir / "copy.dat") != uint64_t(kFileBytes)) state.SkipWithError("copy incomplete");
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}

void BM_HostCp(benchmark::State& state) {
    std::string from = (benchDir / "big.dat").string(), to = (benchDir / "copy.dat").string();
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(to);
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        char* argv[] = {const_cast<char*>("cp"), from.data(), to.data(), nullptr};
        pid_t pid;
        int status = 0;
        if (posix_spawnp(&pid, "cp", nullptr, nullptr, argv, environ) != 0 ||
            waitpid(pid, &status, 0) != pid || status != 0) {
            state.SkipWithError("cp failed");
            break;
        }
        cpSeconds += Seconds(start);
        cpRuns++;
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}

// Five runs of each, one whole copy per run, both from a warm cache.
BENCHMARK(BM_CopyFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
BENCHMARK(BM_HostCp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    char pattern[] = "/tmp/qeb_copy_bench_XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    benchDir = pattern;
    if (!MakeSourceFile(benchDir / "big.dat")) {
        std::fprintf(stderr, "cannot write the 1 GiB source file in %s\n", pattern);
        fs::remove_all(benchDir);
        return 1;
    }
    DosMapDrive('C', benchDir.string(), "BENCH");
    DosStart();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(benchDir);

    if (copyFilesRuns > 0 && cpRuns > 0) {
        double ours = copyFilesSeconds / copyFilesRuns, theirs = cpSeconds / cpRuns;
        std::printf("CopyFiles %.3f s, cp %.3f s per GiB: ratio %.2f\n", ours, theirs, ours / theirs);
    }
    return 0;
}
