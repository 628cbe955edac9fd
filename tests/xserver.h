// Shared by the tests of the real window: tools looked up on the PATH, a
// virtual X server of a test's own, xdotool on it, and the waits for the
// shell's window and for the end of a program started there.
#pragma once

#include <fcntl.h>
#include <poll.h>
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

// Ends the server StartXvfb started, if it did.
inline void StopXvfb(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

// Starts Xvfb with a screen of `screen` ("1024x768x24") on a display
// number it chooses itself (-displayfd), so tests and other servers running
// at the same time never share one: its process into pid and its name
// (":N") into name. False when none started within 10 s.
inline bool StartXvfb(const std::string& screen, pid_t& pid, std::string& name) {
    int ready[2];
    if (pipe(ready) != 0) return false;
    pid = fork();
    if (pid == 0) {
        close(ready[0]);
        int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, 0);
        dup2(devNull, 1);
        const std::string fd = std::to_string(ready[1]);
        // -noreset: the server would otherwise reset when its last client
        // leaves (the readiness check below), closing a connection that a
        // shell opened in that moment.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-nolisten", "tcp", "-screen", "0",
               screen.c_str(), (char*)nullptr);
        _exit(127);
    }
    close(ready[1]);
    std::string number;
    pollfd p = {ready[0], POLLIN, 0};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[16];
        const ssize_t n = read(ready[0], buf, sizeof buf);
        if (n <= 0) break;  // the server ended
        number.append(buf, size_t(n));
    }
    close(ready[0]);
    if (number.empty() || number.find('\n') == std::string::npos) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
        return false;
    }
    name = ":" + number.substr(0, number.find('\n'));
    // Ready means a client is served: under a heavy load the first
    // connections have been seen refused a moment after the server said so.
    for (int i = 0; i < 100; ++i) {
        if (Capture("DISPLAY=" + name + " xdotool getmouselocation 2>/dev/null").find("x:") != std::string::npos)
            return true;
        Sleep(100);
    }
    StopXvfb(pid);
    return false;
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
