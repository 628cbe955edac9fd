// Shared by the benchmark programs: the temporary folder of a run, a folder
// filled with the kinds of entries a home folder has, a listing through
// findfirst/findnext, a host tool run to its end, times and medians, and the
// benchmarks run with the two sides' runs interleaved.
#pragma once

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dos/dos.h"

extern char** environ;

// A fresh folder STEM-XXXXXX under $TMPDIR, else /tmp (TMPDIR=/dev/shm keeps
// the disk out); empty, with a line on standard error, when none can be made.
inline std::string MakeBenchDir(const std::string& stem) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + stem + "-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return "";
    }
    return pattern;
}

// hundreds x 100 entries in dir, of the kinds a home folder has: 8.3 names
// (45 in a hundred), long names that get generated DOS names (43), folders
// (10) and extension-less programs (2).
inline void FillHomeLikeFolder(const std::string& dir, int hundreds) {
    for (int i = 0; i < 45 * hundreds; i++) std::ofstream(dir + "/f" + std::to_string(i) + ".dat") << "x";
    for (int i = 0; i < 43 * hundreds; i++) std::ofstream(dir + "/Long file name " + std::to_string(i) + ".text") << "xy";
    for (int i = 0; i < 10 * hundreds; i++) std::filesystem::create_directory(dir + "/dir" + std::to_string(i));
    for (int i = 0; i < 2 * hundreds; i++) {
        std::string tool = dir + "/tool" + std::to_string(i);
        std::ofstream(tool) << "#!/bin/sh\n";
        chmod(tool.c_str(), 0755);
    }
}

// Every entry of C:\ through findfirst/findnext; how many there were.
inline int ListThroughDos() {
    dos::FileEntry f;
    int count = 0;
    dos::findfirst("C:\\*.*", dos::faAnyFile, f);
    while (dos::doserror == 0) {
        count++;
        dos::findnext(f);
    }
    return count;
}

// Runs the host tool words[0] with the other words to its end: whether it
// started and ended with 0.
inline bool RunTool(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid;
    int status = 0;
    return posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 &&
           waitpid(pid, &status, 0) == pid && status == 0;
}

inline double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

inline double MsSince(std::chrono::steady_clock::time_point since) { return Seconds(since) * 1000; }

// The median of the runs (of the middle two when their number is even), 0
// when there are none.
inline double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The benchmarks of the command line, their runs in a random order: the
// machine is shared, and alternating the runs spreads a busy spell over both
// sides.
inline void RunBenchmarksInterleaved(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
