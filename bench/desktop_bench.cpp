// The whole desktop picture on the 640x480 screen, headless and in-process:
// DrawDesktop, then DrawIconGrid with a full grid of 49 icons of every kind.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

#include "kit/kit.h"
#include "graphics/graph.h"
#include "dos/dos_drives.h"
#include "host/machine.h"
#include "shell/desktop.h"

static void SetUpDesktop() {
    // Drive C: is an empty folder, so the status texts read a real disk.
    const std::filesystem::path disk = std::filesystem::temp_directory_path() / "qeb-desktop-bench";
    std::filesystem::create_directories(disk);
    DosMapDrive('C', disk.string(), "BENCH");
    DosStart();
    MachineInstallHost();  // the machine a program gets at its start
    kit = &desktop;
    StartGraphics();
    kit->foregroundColor = 15;
    kit->backgroundColor = 0;
    kit->deskPattern = INTERLEAVE_FILL;
    kit->deskColor = 1;
    kit->blotColor = 4;
    kit->iconColor = 9;
    kit->driveCount = 4;
    kit->hasDriveB = false;
    for (int i = 0; i < 4; ++i) {
        const char letter = char('A' + i);
        kit->driveLetters[i] = std::string_view(&letter, 1);
    }
    const char* types[] = {"COM", "EXE", "BAT", "DOC", "TXT", ""};
    kit->fileCount = 49;
    for (int i = 0; i < 49; ++i) {
        FileEntry& e = kit->fileList[i];
        e = {};
        char name[13];
        if (i % 7 == 6) std::snprintf(name, sizeof name, "DIR%02d", i);
        else std::snprintf(name, sizeof name, "FILE%04d.%s", i, types[i % 6]);
        e.name = name;
        e.attr = i % 7 == 6 ? 0x10 : 0x20;
    }
    kit->topRow = 0;
    kit->lastTopRow = 6;
}

static void BM_DrawDesktopWithFullGrid(benchmark::State& state) {
    SetUpDesktop();
    for (auto _ : state) {
        DrawDesktop();
        DrawIconGrid();
    }
    closegraph();
}
BENCHMARK(BM_DrawDesktopWithFullGrid)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
