// The shell in a real window under a virtual X server, driven by xdotool
// as a person would: the close box ends it with 0, so do closing the
// window and SIGTERM, a double click on a folder shows its icons, and a
// copy chosen from the FILE menu lands on the disk, and a program's output
// and the pause after it are seen and typed to there.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/stat.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "dosbox/drive_export.h"
#include "harness.h"
#include "tests/xserver.h"

namespace {

// A virtual X server of its own for one test.
struct VirtualDisplay {
    pid_t pid = -1;
    std::string name;
    bool Start() { return StartXvfb("1024x768x24", pid, name); }
    ~VirtualDisplay() { StopXvfb(pid); }
    std::string Tool(const std::string& args) const { return Xdotool(name, args); }
};

// qeb in the window at scale 1, so window and screen pixels agree.
struct WindowedQeb {
    pid_t pid = -1;
    int exitCode = -1;
    std::string window;
    void Start(const VirtualDisplay& display, const std::string& dir, const std::vector<std::string>& extra) {
        pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(125);
            setenv("DISPLAY", display.name.c_str(), 1);
            unsetenv("QEB_MACHINE");
            std::vector<std::string> args = {QEB_BINARY, "--scale", "1", "--drive", "C=" + dir + "/c"};
            args.insert(args.end(), extra.begin(), extra.end());
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            int devNull = open("/dev/null", O_RDONLY);
            int out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(devNull, 0);
            dup2(out, 1);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    bool WaitForWindow(const VirtualDisplay& display) {
        window = FindQebWindow(display.name, 400);  // up to 20 s on a busy machine
        return !window.empty();
    }
    // True when it ended within the time, with exitCode set.
    bool WaitForExit(int timeoutMs) { return ::WaitForExit(pid, timeoutMs, exitCode); }
    ~WindowedQeb() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// A person's click: the pointer gets there first, then the button.
void Click(const VirtualDisplay& display, const WindowedQeb& qeb, int x, int y, int clicks = 1) {
    display.Tool("mousemove --window " + qeb.window + " " + std::to_string(x) + " " + std::to_string(y));
    Sleep(200);
    for (int i = 0; i < clicks; ++i) {
        display.Tool("mousedown 1");
        Sleep(40);
        display.Tool("mouseup 1");
        if (i + 1 < clicks) Sleep(60);
    }
}

// What a window manager sends when its close button is pressed.
bool RequestClose(const VirtualDisplay& display, const std::string& window) {
    void* x11 = dlopen("libX11.so.6", RTLD_NOW);
    if (!x11) return false;
    auto openDisplay = reinterpret_cast<Display* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
    auto internAtom = reinterpret_cast<Atom (*)(Display*, const char*, Bool)>(dlsym(x11, "XInternAtom"));
    auto sendEvent = reinterpret_cast<Status (*)(Display*, Window, Bool, long, XEvent*)>(dlsym(x11, "XSendEvent"));
    auto flush = reinterpret_cast<int (*)(Display*)>(dlsym(x11, "XFlush"));
    auto closeDisplay = reinterpret_cast<int (*)(Display*)>(dlsym(x11, "XCloseDisplay"));
    bool sent = false;
    if (openDisplay && internAtom && sendEvent && flush && closeDisplay) {
        if (Display* dpy = openDisplay(display.name.c_str())) {
            XEvent ev{};
            ev.xclient.type = ClientMessage;
            ev.xclient.window = Window(std::stoul(window));
            ev.xclient.message_type = internAtom(dpy, "WM_PROTOCOLS", False);
            ev.xclient.format = 32;
            ev.xclient.data.l[0] = long(internAtom(dpy, "WM_DELETE_WINDOW", False));
            ev.xclient.data.l[1] = CurrentTime;
            sent = sendEvent(dpy, ev.xclient.window, False, NoEventMask, &ev) != 0;
            flush(dpy);
            closeDisplay(dpy);
        }
    }
    dlclose(x11);
    return sent;
}

// What the window shows now, read back from the X server.
Image WindowPixels(const VirtualDisplay& display, const std::string& window, int width, int height) {
    Image image;
    void* x11 = dlopen("libX11.so.6", RTLD_NOW);
    if (!x11) return image;
    auto openDisplay = reinterpret_cast<Display* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
    auto getImage = reinterpret_cast<XImage* (*)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int)>(
        dlsym(x11, "XGetImage"));
    auto closeDisplay = reinterpret_cast<int (*)(Display*)>(dlsym(x11, "XCloseDisplay"));
    if (openDisplay && getImage && closeDisplay) {
        if (Display* dpy = openDisplay(display.name.c_str())) {
            if (XImage* xi = getImage(dpy, Window(std::stoul(window)), 0, 0, unsigned(width), unsigned(height),
                                      ~0ul, ZPixmap)) {
                image.width = width, image.height = height;
                image.rgb.resize(size_t(width) * height * 3);
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x) {
                        unsigned long p = xi->f.get_pixel(xi, x, y);
                        uint8_t* out = &image.rgb[(size_t(y) * width + x) * 3];
                        out[0] = uint8_t(p >> 16), out[1] = uint8_t(p >> 8), out[2] = uint8_t(p);
                    }
                xi->f.destroy_image(xi);
            }
            closeDisplay(dpy);
        }
    }
    dlclose(x11);
    return image;
}

// The text screen's 640 x 400 inside the 640 x 480 window at scale 1.
Image TextPart(const Image& window) {
    Image text;
    if (window.width != 640 || window.height != 480) return text;
    text.width = 640, text.height = 400;
    text.rgb.assign(window.rgb.begin() + 40 * 640 * 3, window.rgb.begin() + 440 * 640 * 3);
    return text;
}

// A row's text without the cursor cell after it: the window shows the
// blinking cursor, so a capture may catch its underline lit, which reads
// as no character.
std::string TextBeforeCursor(const Image& text, int row) {
    std::string line = TextRow(text, row);
    if (!line.empty() && line.back() == '?') line.pop_back();
    return line;
}

class RealWindow : public ::testing::Test {
protected:
    VirtualDisplay display;
    std::string dir;
    void SetUp() override {
        if (!HaveTool("Xvfb") || !HaveTool("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
        ASSERT_TRUE(display.Start()) << "no virtual X server could start";
        dir = MakeTempDir();
        std::filesystem::create_directories(dir + "/c/folder");
        for (int i = 0; i < 10; ++i) WriteFile(dir + "/c/folder/f" + std::to_string(i) + ".txt", "x");
        WriteFile(dir + "/c/one.txt", "x");
    }
};

}  // namespace

TEST_F(RealWindow, CloseBoxWindowCloseAndSigtermEndWithZero) {
    enum Way { closeBox, windowClose, sigterm };
    const char* names[] = {"close box", "window close", "SIGTERM"};
    for (Way way : {closeBox, windowClose, sigterm}) {
        WindowedQeb qeb;
        qeb.Start(display, dir, {});
        ASSERT_TRUE(qeb.WaitForWindow(display)) << "qeb opened no window";
        Sleep(3500);  // the banner's second and the settings message
        if (way == closeBox) Click(display, qeb, 605, 15);
        if (way == windowClose) {
            ASSERT_TRUE(RequestClose(display, qeb.window));
        }
        if (way == sigterm) kill(qeb.pid, SIGTERM);
        ASSERT_TRUE(qeb.WaitForExit(10000)) << names[way] << " did not end it";
        EXPECT_EQ(qeb.exitCode, 0) << names[way];
    }
}

TEST_F(RealWindow, DoubleClickOnAFolderShowsItsIcons) {
    WindowedQeb qeb;
    // The script only takes a picture, late enough for the clicks below.
    WriteFile(dir + "/script.txt", "wait 9000\nscreenshot shot.png\nwait 60000\n");
    qeb.Start(display, dir, {"--script", "script.txt"});
    ASSERT_TRUE(qeb.WaitForWindow(display)) << "qeb opened no window";
    Sleep(4500);
    Click(display, qeb, 44, 69, 2);
    Image shot;
    for (int i = 0; i < 300 && !ReadPng(dir + "/shot.png", shot); ++i) Sleep(50);
    ASSERT_GT(shot.width, 0) << "no picture of the window";
    // The folder's ten icons: the face of the tenth button, none after it.
    const uint32_t kIconFace = 0x5555FF;
    EXPECT_EQ(shot.At(29 + 82 * 2 + 3, 112 + 3), kIconFace) << "the tenth icon";
    EXPECT_NE(shot.At(29 + 82 * 3 + 3, 112 + 3), kIconFace) << "no eleventh";
    EXPECT_NE(shot.At(29 + 82 * 1 + 3, 54 + 3), 0xAA5500u) << "nothing highlighted";
    Click(display, qeb, 605, 15);
    ASSERT_TRUE(qeb.WaitForExit(10000));
    EXPECT_EQ(qeb.exitCode, 0);
}

// FILE, COPY by hand: the selected file's name in the first box, a typed
// target in the second, and the copy is on the disk.
TEST_F(RealWindow, CopyThroughTheFileMenu) {
    WriteFile(dir + "/c/one.txt", "one's bytes");
    WindowedQeb qeb;
    qeb.Start(display, dir, {});
    ASSERT_TRUE(qeb.WaitForWindow(display)) << "qeb opened no window";
    Sleep(4500);
    Click(display, qeb, 29 + 82 + 15, 54 + 15);  // ONE.TXT, after the folder
    Sleep(800);                                   // the double-click wait
    display.Tool("mousemove --window " + qeb.window + " 80 33");  // the FILE title
    Sleep(200);
    display.Tool("mousedown 1");
    Sleep(200);
    display.Tool("mousemove --window " + qeb.window + " 120 54");  // COPY, the first entry
    Sleep(200);
    display.Tool("mouseup 1");
    Sleep(600);
    display.Tool("key Return");  // the source as prefilled
    Sleep(400);
    display.Tool("type --delay 150 TWO.TXT");  // a key at a time: keys typed ahead of a redraw are dropped
    Sleep(300);
    display.Tool("key Return");
    const std::string copy = dir + "/c/two.txt";
    for (int i = 0; i < 200 && !std::filesystem::exists(copy); ++i) Sleep(50);
    ASSERT_TRUE(std::filesystem::exists(copy)) << "no copy on the disk";
    EXPECT_EQ(ReadFile(copy), "one's bytes");
    Click(display, qeb, 605, 15);
    ASSERT_TRUE(qeb.WaitForExit(10000));
    EXPECT_EQ(qeb.exitCode, 0);
}

TEST_F(RealWindow, AProgramsOutputAndThePauseAreInTheWindowAndEnterTypedThereReturns) {
    std::filesystem::remove_all(dir + "/c/folder");
    WriteFile(dir + "/c/a", "#!/bin/sh\nprintf '\\033[2J\\033[3;5H\\033[32mHELLO WINDOW\\033[0m\\n'\n");
    chmod((dir + "/c/a").c_str(), 0755);  // A.EXE, the first icon
    WindowedQeb qeb;
    qeb.Start(display, dir, {});
    ASSERT_TRUE(qeb.WaitForWindow(display)) << "qeb opened no window";
    Sleep(300);
    Image banner = TextPart(WindowPixels(display, qeb.window, 640, 480));
    EXPECT_EQ(TextRow(banner, 0), "QEB DOS Shell ver 2.0") << "the banner in the window";
    Sleep(4200);
    Image desk = WindowPixels(display, qeb.window, 640, 480);
    Click(display, qeb, 44, 69, 2);
    Sleep(1200);
    display.Tool("windowfocus --sync " + qeb.window);
    display.Tool("key Return");  // the command tail
    Image pause;
    for (int i = 0; i < 100; ++i) {
        Sleep(50);
        pause = TextPart(WindowPixels(display, qeb.window, 640, 480));
        if (TextRow(pause, 3) != "") break;
    }
    EXPECT_NE(WindowPixels(display, qeb.window, 640, 480).rgb, desk.rgb) << "the window left the desktop";
    EXPECT_EQ(TextRow(pause, 2), "    HELLO WINDOW");
    EXPECT_EQ(CellInk(pause, 4, 2), 0x00AA00u) << "in green";
    EXPECT_EQ(TextBeforeCursor(pause, 3), "  press return to continue.");
    EXPECT_EQ(Capture("pgrep -P " + std::to_string(qeb.pid)), "") << "the child has ended";
    display.Tool("key Return");  // the pause
    Image back;
    for (int i = 0; i < 100; ++i) {
        Sleep(50);
        back = WindowPixels(display, qeb.window, 640, 480);
        if (back.At(605, 15) == desk.At(605, 15) && back.At(300, 200) == desk.At(300, 200)) break;
    }
    EXPECT_EQ(back.At(29 + 3, 54 + 3), 0x5555FFu) << "the desktop is back with its icon";
    Click(display, qeb, 605, 15);
    ASSERT_TRUE(qeb.WaitForExit(10000));
    EXPECT_EQ(qeb.exitCode, 0);
    EXPECT_NE(ReadFile(dir + "/out.txt").find("  press return to continue."), std::string::npos);
}

// A DOS program started from its icon runs in DOSBox's window, which opens
// where the shell's was while the shell's is hidden; a key typed there
// reaches the program, and afterwards the shell's window is back whole.
TEST_F(RealWindow, ADosProgramTakesTheWindowsPlace) {
    if (!HaveTool("dosbox")) GTEST_SKIP() << "needs dosbox";
    {
        std::string mount = MakeTempDir(), reason;
        if (!DriveExportStart(mount, reason)) GTEST_SKIP() << "needs FUSE for drive D: " << reason;
        DriveExportStop();
    }
    std::filesystem::remove_all(dir + "/c/folder");
    std::filesystem::create_directories(dir + "/d");
    std::filesystem::remove(dir + "/c/one.txt");
    std::filesystem::copy_file(std::string(QEB_DOS_PROGRAMS_DIR) + "/READKEY.COM", dir + "/c/READKEY.COM");
    std::filesystem::create_directories(dir + "/home");
    std::filesystem::create_directories(dir + "/run");
    chmod((dir + "/run").c_str(), 0700);
    setenv("HOME", (dir + "/home").c_str(), 1);  // for the child the fork makes
    setenv("XDG_RUNTIME_DIR", (dir + "/run").c_str(), 1);
    WindowedQeb qeb;
    qeb.Start(display, dir, {"--drive", "D=" + dir + "/d"});
    unsetenv("XDG_RUNTIME_DIR");
    ASSERT_TRUE(qeb.WaitForWindow(display)) << "qeb opened no window";
    Sleep(4500);
    display.Tool("mousemove --window " + qeb.window + " 320 200");
    const std::pair<int, int> pointer = {320, 200};
    Sleep(300);
    const Image desk = WindowPixels(display, qeb.window, 640, 480);
    const std::string place = display.Tool("getwindowgeometry " + qeb.window);
    Click(display, qeb, 44, 69, 2);
    Sleep(1200);
    display.Tool("windowfocus --sync " + qeb.window);
    display.Tool("key Return");  // the command tail
    std::string dosbox;
    for (int i = 0; i < 400 && dosbox.empty(); ++i) {
        const std::string found = display.Tool("search --onlyvisible --name '^DOSBox'");
        dosbox = found.substr(0, found.find('\n'));
        if (dosbox.empty()) Sleep(50);
    }
    ASSERT_FALSE(dosbox.empty()) << "no DOSBox window";
    EXPECT_EQ(display.Tool("search --onlyvisible --name '^qeb$'"), "") << "the shell's window is hidden meanwhile";
    auto position = [](const std::string& geometry) {
        int x = -1, y = -1;
        const size_t at = geometry.find("Position: ");
        if (at != std::string::npos) std::sscanf(geometry.c_str() + at, "Position: %d,%d", &x, &y);
        return std::pair<int, int>(x, y);
    };
    const auto shellAt = position(place), dosboxAt = position(display.Tool("getwindowgeometry " + dosbox));
    EXPECT_EQ(dosboxAt, shellAt) << "DOSBox's window opens where the shell's was";
    Sleep(1500);  // DOSBox starts the program
    display.Tool("windowfocus --sync " + dosbox);
    display.Tool("key k");
    const std::string key = dir + "/d/key.txt";
    for (int i = 0; i < 200 && !std::filesystem::exists(key); ++i) Sleep(50);
    EXPECT_EQ(ReadFile(key), "k") << "the key reached the program";
    ASSERT_TRUE(qeb.WaitForWindow(display)) << "the shell's window came back";
    Sleep(500);
    display.Tool("windowfocus --sync " + qeb.window);
    display.Tool("key Return");  // the pause
    Image back;
    for (int i = 0; i < 100; ++i) {
        Sleep(50);
        back = WindowPixels(display, qeb.window, 640, 480);
        if (back.At(605, 15) == desk.At(605, 15) && back.At(300, 200) == desk.At(300, 200)) break;
    }
    // The pointer where it was for the first picture: the cursor is drawn in.
    display.Tool("mousemove --window " + qeb.window + " " + std::to_string(pointer.first) + " " +
                 std::to_string(pointer.second));
    Sleep(500);
    back = WindowPixels(display, qeb.window, 640, 480);
    EXPECT_EQ(position(display.Tool("getwindowgeometry " + qeb.window)), shellAt) << "at its old place";
    // The free-space figure may change with the key's file.
    EXPECT_TRUE(std::equal(back.rgb.begin(), back.rgb.begin() + 455 * 640 * 3, desk.rgb.begin()))
        << "the desk is back as it was";

    Click(display, qeb, 605, 15);
    ASSERT_TRUE(qeb.WaitForExit(10000));
    EXPECT_EQ(qeb.exitCode, 0);
    EXPECT_TRUE(std::filesystem::is_empty(dir + "/home")) << "nothing under HOME";
}
