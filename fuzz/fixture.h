// What the harnesses share: a check that stops the run with a message (a
// finding), and a scratch folder mapped as drive C:, on a memory file
// system when there is one, removed when the harness ends.
#pragma once

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_drives.h"

// A property that does not hold is a finding: libFuzzer keeps the input.
#define FUZZ_CHECK(cond, ...)                                                     \
    do {                                                                          \
        if (!(cond)) {                                                            \
            std::fprintf(stderr, "%s:%d: %s does not hold: ", __FILE__, __LINE__, #cond); \
            std::fprintf(stderr, __VA_ARGS__);                                    \
            std::fprintf(stderr, "\n");                                           \
            std::abort();                                                         \
        }                                                                         \
    } while (0)

inline std::string& FixtureRoot() {
    static std::string root;
    return root;
}

inline void RemoveFixture() {
    std::error_code ec;
    if (!FixtureRoot().empty()) std::filesystem::remove_all(FixtureRoot(), ec);
}

// Makes the scratch folder (once) and returns its canonical path.
inline const std::string& MakeFixture() {
    std::string& root = FixtureRoot();
    if (!root.empty()) return root;
    std::error_code ec;
    std::string base = std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : "/tmp";
    if (const char* tmp = std::getenv("QEB_FUZZ_TMP")) base = tmp;
    std::string pattern = base + "/qebfuzz-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    root = std::filesystem::canonical(name.data()).string();
    std::atexit(RemoveFixture);
    return root;
}

inline void MakeDirs(const std::string& path) { std::filesystem::create_directories(path); }

inline void WriteHostFile(const std::string& path, const void* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

// Inside folder (or folder itself), after following every link.
inline bool Inside(const std::string& path, const std::string& folder) {
    char real[PATH_MAX];
    if (!realpath(path.c_str(), real)) return true;  // gone: nothing was reached
    std::string r = real;
    return r == folder || r.rfind(folder + "/", 0) == 0;
}
