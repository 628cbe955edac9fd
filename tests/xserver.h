// Shared by the tests of the real window: tools looked up on the PATH, a
// virtual X server of a test's own, xdotool on it, and the waits for the
// shell's window and for the end of a program started there.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

inline bool HaveTool(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

inline void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The output of a shell command, or empty.
inline std::string Capture(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    return out;
}

// Starts Xvfb with a screen of `screen` ("1024x768x24") on the first free
// display number from `first`: its process into pid and its name (":N")
// into name. A number whose lock file is there is passed over, and so is
// one another server takes meanwhile. False when none started.
inline bool StartXvfb(int first, const std::string& screen, pid_t& pid, std::string& name) {
    for (int n = first, tries = 0; tries < 50; ++n, ++tries) {
        if (std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
        name = ":" + std::to_string(n);
        pid = fork();
        if (pid == 0) {
            int devNull = open("/dev/null", O_RDWR);
            dup2(devNull, 0);
            dup2(devNull, 1);
            execlp("Xvfb", "Xvfb", name.c_str(), "-nolisten", "tcp", "-screen", "0", screen.c_str(), (char*)nullptr);
            _exit(127);
        }
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        for (int i = 0; i < 100; ++i) {
            if (std::filesystem::exists(socket)) return true;
            if (waitpid(pid, nullptr, WNOHANG) == pid) break;  // the number was taken
            Sleep(50);
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    return false;
}

// Ends the server StartXvfb started, if it did.
inline void StopXvfb(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

// xdotool with args on the display; what it printed.
inline std::string Xdotool(const std::string& display, const std::string& args) {
    return Capture("DISPLAY=" + display + " xdotool " + args + " 2>/dev/null");
}

// The shell's visible window on the display, looked for every 50 ms up to
// `tries` times: its id, or empty.
inline std::string FindQebWindow(const std::string& display, int tries) {
    std::string window;
    for (int i = 0; i < tries && window.empty(); ++i) {
        const std::string found = Xdotool(display, "search --onlyvisible --name '^qeb$'");
        window = found.substr(0, found.find('\n'));
        if (window.empty()) Sleep(50);
    }
    return window;
}

// True when the child pid ended within the time: pid is then -1 and
// exitCode its exit code, 128 + the signal when one ended it.
inline bool WaitForExit(pid_t& pid, int timeoutMs, int& exitCode) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            pid = -1;
            return true;
        }
        Sleep(20);
    }
    return false;
}
