// Reads a 64 MiB file through the drives' FUSE export and straight from its
// host folder, in the 64 KiB pieces a DOS program asks for. Through the
// export twice: just after the host file changed (the export drops what the
// kernel kept of it: every byte comes through the server) and unchanged
// since the last read (the kernel's cache of it kept). After the
// benchmarks it prints the medians of interleaved runs and their ratios to
// the direct read (the first must be below 2).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "dos/dos.h"
#include "dos/dos_drives.h"
#include "dos/dos_machine.h"
#include "dosbox/drive_export.h"
#include "host/machine.h"

static std::string folder, hostFile, exportFile;
static constexpr size_t fileSize = 64u << 20;

// Reads the whole file in 64 KiB pieces; the bytes read.
static size_t ReadWhole(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    static std::vector<char> buf(64 << 10);
    size_t total = 0;
    ssize_t n;
    while ((n = ::read(fd, buf.data(), buf.size())) > 0) total += size_t(n);
    ::close(fd);
    return total;
}

// A new modification time on the host: the export's next open of the file
// no longer takes what the kernel kept of it.
static void ChangeOnHost() {
    static long tick = 0;
    struct timespec t[2];
    clock_gettime(CLOCK_REALTIME, &t[0]);
    t[0].tv_nsec = (t[0].tv_nsec + ++tick) % 1000000000L;
    t[1] = t[0];
    utimensat(AT_FDCWD, hostFile.c_str(), t, 0);
}

static bool MakeFolder(std::string& reason) {
    folder = MakeBenchDir("dosexport");
    if (folder.empty()) return false;
    hostFile = folder + "/c/Big Data File.bin";
    std::filesystem::create_directories(folder + "/c");
    std::filesystem::create_directories(folder + "/mnt");
    {
        std::vector<char> block(1 << 20);
        for (size_t i = 0; i < block.size(); i++) block[i] = char(i * 7);
        FILE* f = std::fopen(hostFile.c_str(), "wb");
        if (!f) return false;
        for (size_t i = 0; i < fileSize / block.size(); i++) std::fwrite(block.data(), 1, block.size(), f);
        std::fclose(f);
    }
    DosReset();
    DosMapDrive('C', folder + "/c", "");
    dos::chdir("C:\\");
    dos::FileEntry e;
    dos::findfirst("C:\\*.BIN", dos::faAnyFile, e);
    if (dos::doserror) return false;
    exportFile = folder + "/mnt/C/" + std::string(e.name.view());
    return DriveExportStart(folder + "/mnt", reason);
}

static void BM_ReadDirect(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ReadWhole(hostFile));
    state.SetBytesProcessed(int64_t(state.iterations() * fileSize));
}
BENCHMARK(BM_ReadDirect)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_ReadExportAfterAChange(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        ChangeOnHost();
        state.ResumeTiming();
        benchmark::DoNotOptimize(ReadWhole(exportFile));
    }
    state.SetBytesProcessed(int64_t(state.iterations() * fileSize));
}
BENCHMARK(BM_ReadExportAfterAChange)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_ReadExportUnchanged(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ReadWhole(exportFile));
    state.SetBytesProcessed(int64_t(state.iterations() * fileSize));
}
BENCHMARK(BM_ReadExportUnchanged)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    std::string reason;
    if (!MakeFolder(reason)) {
        std::fprintf(stderr, "dosbox_export_bench: no export: %s\n", reason.c_str());
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        return 1;
    }
    if (ReadWhole(exportFile) != fileSize) {
        std::fprintf(stderr, "dosbox_export_bench: %s does not read whole\n", exportFile.c_str());
        DriveExportStop();
        return 1;
    }
    RunBenchmarksInterleaved(argc, argv);

    std::vector<double> direct, changed, unchanged;
    for (int i = 0; i < 15; i++) {
        auto t = std::chrono::steady_clock::now();
        ReadWhole(hostFile);
        direct.push_back(MsSince(t));
        ChangeOnHost();
        t = std::chrono::steady_clock::now();
        ReadWhole(exportFile);
        changed.push_back(MsSince(t));
        t = std::chrono::steady_clock::now();
        ReadWhole(exportFile);
        unchanged.push_back(MsSince(t));
    }
    double d = Median(direct), c = Median(changed), u = Median(unchanged);
    std::printf("64 MiB read, medians of 15 interleaved runs: direct %.1f ms, export after a change %.1f ms "
                "(ratio %.2f, goal below 2), export unchanged %.1f ms (ratio %.2f)\n",
                d, c, c / d, u, u / d);
    DriveExportStop();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}
