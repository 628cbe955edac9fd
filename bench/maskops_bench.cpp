// COPY, RENAME and DELETE of *.* over drives of 500, 2,000 and 8,000 files of
// 4 KiB, each beside the host's tool run once over all of the same files:
// cp into an empty folder, mv into a sibling folder, and, since DELETE moves
// the files to the desktop trash, the desktop's own `gio trash` (the goal:
// within 2x of it). The trash is one of the run's own, emptied before each
// run. The files live in
// folders of a temporary folder under /tmp or $TMPDIR (the source is drive D:, the
// target drive E:), removed at the end; each run starts
// after a sync. Runs of the two sides alternate in a random order; last come,
// per case, the medians, the time per file and the ratio of the medians, which
// stays about the same from size to size when the cost grows linearly.
// --benchmark_filter=/500 runs the smallest size alone.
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
#include "dos/dos.h"
#include "dos/dos_drives.h"

namespace {

namespace fs = std::filesystem;

fs::path benchDir;
KitState benchKit;
// seconds by (operation, side, files)
std::map<std::string, std::map<int, std::vector<double>>> seconds;

std::string FileName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%05d.dat", i);
    return name;
}

// The folders stay (drives are mapped onto them); their files are made anew.
void MakeFiles(const fs::path& dir, int count) {
    for (auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
    std::string bytes(4096, '\0');
    for (int i = 0; i < count; i++) {
        for (size_t j = 0; j < bytes.size(); j += 64) bytes[j] = char(i + j);
        std::ofstream(dir / FileName(i), std::ios::binary) << bytes;
    }
}

std::vector<std::string> Args(const char* tool, const fs::path& dir, int count) {
    std::vector<std::string> words = {tool};
    for (int i = 0; i < count; i++) words.push_back((dir / FileName(i)).string());
    return words;
}

size_t CountFiles(const fs::path& dir) {
    return size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// One timed run: prepare (untimed), then run; false ends the benchmark.
template <typename Prepare, typename Run>
void Measure(benchmark::State& state, const std::string& key, Prepare prepare, Run run) {
    int count = int(state.range(0));
    kit = &benchKit;
    for (auto _ : state) {
        state.PauseTiming();
        prepare(count);
        sync();
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        if (!run(count)) return state.SkipWithError("the run failed");
        seconds[key][count].push_back(Seconds(start));
    }
}

fs::path Src() { return benchDir / "src"; }
fs::path Dst() { return benchDir / "dst"; }

void EmptyDst() {
    for (auto& e : fs::directory_iterator(Dst())) fs::remove(e.path());
}

// The source folder of count files, made again only when its size changes.
void Source(int count) {
    static int made = -1;
    if (made != count || CountFiles(Src()) != size_t(count)) MakeFiles(Src(), count);
    made = count;
}

void BM_CopyFiles(benchmark::State& state) {
    Measure(state, "COPY/CopyFiles",
            [](int n) { Source(n); EmptyDst(); },
            [](int n) {
                CopyFiles(ShortString<80>("D:\\*.*"), ShortString<80>("E:\\"), benchKit.selected);
                return CountFiles(Dst()) == size_t(n);
            });
}
void BM_Cp(benchmark::State& state) {
    Measure(state, "COPY/cp",
            [](int n) { Source(n); EmptyDst(); },
            [](int n) {
                auto words = Args("cp", Src(), n);
                words.push_back(Dst().string());
                return RunTool(words);
            });
}

// The rename goes into the current directory, E:\, whose files are renamed
// to *.BAK.
void BM_RenameFiles(benchmark::State& state) {
    Measure(state, "RENAME/RenameFiles",
            [](int n) {
                MakeFiles(Dst(), n);
                dos::chdir("E:\\");
            },
            [](int n) {
                RenameFiles(ShortString<80>("*.*"), ShortString<80>("*.BAK"), benchKit.selected);
                return fs::exists(Dst() / "f00000.bak") && CountFiles(Dst()) == size_t(n);
            });
}
void BM_Mv(benchmark::State& state) {
    Measure(state, "RENAME/mv",
            [](int n) {
                MakeFiles(Dst(), n);
                fs::remove_all(benchDir / "moved");
                fs::create_directory(benchDir / "moved");
            },
            [](int n) {
                auto words = Args("mv", Dst(), n);
                words.push_back((benchDir / "moved").string());
                return RunTool(words);
            });
}

fs::path Trash() { return benchDir / "data" / "Trash"; }

void BM_DeleteFiles(benchmark::State& state) {
    Measure(state, "DELETE/DeleteFiles",
            [](int n) {
                MakeFiles(Dst(), n);
                fs::remove_all(Trash());
            },
            [](int) {
                DeleteFiles(ShortString<80>("E:\\*.*"), benchKit.selected);
                return CountFiles(Dst()) == 0;
            });
}
void BM_GioTrash(benchmark::State& state) {
    Measure(state, "DELETE/gio trash",
            [](int n) {
                MakeFiles(Dst(), n);
                fs::remove_all(Trash());
            },
            [](int n) {
                auto words = Args("gio", Dst(), n);
                words.insert(words.begin() + 1, "trash");
                return RunTool(words) && CountFiles(Dst()) == 0;
            });
}

#define SIZES Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)
BENCHMARK(BM_CopyFiles)->SIZES;
BENCHMARK(BM_Cp)->SIZES;
BENCHMARK(BM_RenameFiles)->SIZES;
BENCHMARK(BM_Mv)->SIZES;
BENCHMARK(BM_DeleteFiles)->SIZES;
BENCHMARK(BM_GioTrash)->SIZES;

}  // namespace

int main(int argc, char** argv) {
    benchDir = MakeBenchDir("qeb_maskops_bench");  // TMPDIR chooses the file system
    if (benchDir.empty()) return 1;
    // The trash DELETE and gio trash fill: the run's own, on the same file
    // system as the files.
    setenv("XDG_DATA_HOME", (benchDir / "data").c_str(), 1);
    fs::create_directory(Src());
    fs::create_directory(Dst());
    DosMapDrive('C', benchDir.string(), "BENCH");
    DosMapDrive('D', Src().string(), "SOURCE");
    DosMapDrive('E', Dst().string(), "TARGET");
    DosStart();

    RunBenchmarksInterleaved(argc, argv);
    fs::remove_all(benchDir);

    const char* pairs[][3] = {{"COPY", "CopyFiles", "cp"}, {"RENAME", "RenameFiles", "mv"}, {"DELETE", "DeleteFiles", "gio trash"}};
    for (auto& pair : pairs) {
        auto& ours = seconds[std::string(pair[0]) + "/" + pair[1]];
        auto& theirs = seconds[std::string(pair[0]) + "/" + pair[2]];
        for (auto& [files, runs] : ours) {
            if (runs.empty() || theirs[files].empty()) continue;
            double a = Median(runs), b = Median(theirs[files]);
            std::printf("%-6s %5d files: %-11s %8.1f ms (%6.1f us a file), %-9s %8.1f ms (%6.1f us a file), ratio %.2f\n",
                        pair[0], files, pair[1], a * 1e3, a * 1e6 / files, pair[2], b * 1e3, b * 1e6 / files, a / b);
        }
    }
    return 0;
}
