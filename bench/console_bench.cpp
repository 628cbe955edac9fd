// A child that writes 10 MB of text onto the text screen (through the
// pseudo-terminal and libvterm, the screen rendered once per display frame
// as the window would show it), against the same child writing into
// `script -q /dev/null`, a terminal that only passes the bytes on. After
// the benchmarks it prints both medians and their ratio (it must be below
// 2). The window's idle cost while a child sleeps is measured by
// scripts/measure_idle.sh --child.
#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "console/terminal.h"
#include "console/textscreen.h"

static std::string textFile;

// 10 MB of lines of words, numbers and tabs, like a log or a listing.
static void MakeText() {
    textFile = (std::filesystem::temp_directory_path() / ("qeb-console-bench-" + std::to_string(getpid()))).string();
    std::ofstream out(textFile, std::ios::binary);
    std::string line;
    for (long n = 0, bytes = 0; bytes < 10L * 1000 * 1000; n++) {
        line = "line " + std::to_string(n) + "\tthe quick brown fox jumps over the lazy dog " +
               std::to_string(n * 7919 % 100000) + "\n";
        out << line;
        bytes += long(line.size());
    }
}

static double ThroughTextScreen() {
    auto start = std::chrono::steady_clock::now();
    static TextScreen screen;
    static uint8_t pixels[kTextWidth * kTextHeight];
    TextClear(screen);
    if (!TerminalStart("/bin/cat", {textFile}, "/", {}, &screen)) return -1;
    auto frame = start;
    while (!TerminalEnded()) {
        if (!TerminalPump(size_t(1) << 18)) {  // as the window waits: on the terminal, a frame at most
            pollfd p = {TerminalFd(), POLLIN, 0};
            poll(&p, 1, 16);
        }
        auto now = std::chrono::steady_clock::now();
        if (now - frame >= std::chrono::milliseconds(16)) {
            TextRender(screen, pixels, true);
            frame = now;
        }
    }
    TerminalFinish();
    TextRender(screen, pixels, true);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

static double ThroughScript() {
    auto start = std::chrono::steady_clock::now();
    std::string command = "script -q /dev/null -c 'cat " + textFile + "' >/dev/null </dev/null";
    if (std::system(command.c_str()) != 0) return -1;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

static void BM_TenMegabytesOnTheTextScreen(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ThroughTextScreen());
}
BENCHMARK(BM_TenMegabytesOnTheTextScreen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

static void BM_TenMegabytesIntoScript(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ThroughScript());
}
BENCHMARK(BM_TenMegabytesIntoScript)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

static double MedianMs(double (*run)()) {
    std::vector<double> ms;
    for (int i = 0; i < 5; i++) ms.push_back(run());
    std::sort(ms.begin(), ms.end());
    return ms[2];
}

int main(int argc, char** argv) {
    MakeText();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    double screenMs = MedianMs(ThroughTextScreen), scriptMs = MedianMs(ThroughScript);
    std::printf("10 MB of text: on the text screen %.0f ms; into script -q /dev/null %.0f ms; ratio %.2f (%s)\n",
                screenMs, scriptMs, screenMs / scriptMs, screenMs < 2 * scriptMs ? "within 2x" : "TOO SLOW");
    std::filesystem::remove(textFile);
    benchmark::Shutdown();
    return screenMs > 0 && scriptMs > 0 && screenMs < 2 * scriptMs ? 0 : 1;
}
