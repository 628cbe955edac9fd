// The shell's window on a desktop, under a virtual X server of 1280x1024,
// with a window manager (openbox) and without one: the default window lies
// wholly on the screen with its close box reachable, a --scale too large is
// lowered with one line, Alt+Enter goes to full screen with the picture
// centred and back, the capture key writes exactly the screen's pixels, and
// a window resized by hand shows the screen at the largest whole scale that
// fits, centred, with clicks landing where they are seen.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_drives.h"
#include "dos/dos_machine.h"
#include "harness.h"
#include "tests/desk_probes.h"
#include "tests/xserver.h"

namespace {

constexpr int kDisplayW = 1280, kDisplayH = 1024;

pid_t Spawn(const std::vector<std::string>& args, const std::string& display, const std::string& dir = "",
            const std::vector<std::pair<std::string, std::string>>& env = {}, const std::string& errFile = "") {
    pid_t pid = fork();
    if (pid == 0) {
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(125);
        if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
        unsetenv("QEB_MACHINE");
        unsetenv("XDG_PICTURES_DIR");
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, 0);
        dup2(devNull, 1);
        int err = errFile.empty() ? devNull : open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, 2);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

void Stop(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

// A virtual X server, with or without a window manager, and a connection
// to it for looking at windows and pixels.
struct Desktop {
    pid_t server = -1, manager = -1;
    std::string name;
    Display* dpy = nullptr;

    bool Start(bool withManager, std::string screen = "") {
        if (screen.empty()) screen = std::to_string(kDisplayW) + "x" + std::to_string(kDisplayH) + "x24";
        if (!StartXvfb(screen, server, name)) return false;
        if (!(dpy = XOpenDisplay(name.c_str()))) return false;
        if (!withManager) return true;
        manager = Spawn({"openbox"}, name);
        for (int i = 0; i < 100; ++i) {
            if (ManagerRuns()) return true;
            Sleep(50);
        }
        return false;
    }
    bool ManagerRuns() {
        Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
        Atom type;
        int format;
        unsigned long count = 0, after;
        unsigned char* data = nullptr;
        XGetWindowProperty(dpy, DefaultRootWindow(dpy), check, 0, 1, False, AnyPropertyType, &type, &format,
                           &count, &after, &data);
        if (data) XFree(data);
        return count == 1;
    }
    ~Desktop() {
        if (dpy) XCloseDisplay(dpy);
        Stop(manager);
        StopXvfb(server);
    }
    std::string Tool(const std::string& args) const { return Xdotool(name, args); }
    // The root window's pixels, 0xRRGGBB.
    std::vector<uint32_t> Grab() {
        std::vector<uint32_t> px(size_t(kDisplayW) * kDisplayH);
        XSync(dpy, False);
        XImage* im = XGetImage(dpy, DefaultRootWindow(dpy), 0, 0, kDisplayW, kDisplayH, AllPlanes, ZPixmap);
        if (!im) return {};
        for (int y = 0; y < kDisplayH; ++y)
            for (int x = 0; x < kDisplayW; ++x) px[size_t(y) * kDisplayW + x] = uint32_t(XGetPixel(im, x, y)) & 0xFFFFFF;
        XDestroyImage(im);
        return px;
    }
    // A window's own pixels, 0xRRGGBB.
    Image GrabWindow(Window w, int width, int height) {
        Image image;
        XSync(dpy, False);
        XImage* im = XGetImage(dpy, w, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
        if (!im) return image;
        image.width = width, image.height = height;
        image.rgb.resize(size_t(width) * height * 3);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint32_t p = uint32_t(XGetPixel(im, x, y));
                uint8_t* out = &image.rgb[(size_t(y) * width + x) * 3];
                out[0] = uint8_t(p >> 16), out[1] = uint8_t(p >> 8), out[2] = uint8_t(p);
            }
        XDestroyImage(im);
        return image;
    }
};

// Where a window is on the screen, with the frame the manager put around it.
struct Placement {
    int x = 0, y = 0, w = 0, h = 0;           // the window's own area
    int left = 0, right = 0, top = 0, bottom = 0;  // its decorations
};

Placement Place(Desktop& d, Window w) {
    Placement p;
    XWindowAttributes a;
    XSync(d.dpy, False);
    XGetWindowAttributes(d.dpy, w, &a);
    Window child;
    XTranslateCoordinates(d.dpy, w, DefaultRootWindow(d.dpy), 0, 0, &p.x, &p.y, &child);
    p.w = a.width, p.h = a.height;
    Atom extents = XInternAtom(d.dpy, "_NET_FRAME_EXTENTS", False);
    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d.dpy, w, extents, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data && count == 4) {
        long* e = reinterpret_cast<long*>(data);
        p.left = int(e[0]), p.right = int(e[1]), p.top = int(e[2]), p.bottom = int(e[3]);
    }
    if (data) XFree(data);
    return p;
}

// qeb in the window, from its own folder, captures into pictures/.
struct Shell {
    pid_t pid = -1;
    std::string dir, window;
    int exitCode = -1;
    void Start(Desktop& d, const std::vector<std::string>& extra) {
        dir = MakeTempDir();
        std::filesystem::create_directories(dir + "/c");
        std::filesystem::create_directories(dir + "/pictures");
        for (int i = 0; i < 9; ++i) WriteFile(dir + "/c/f" + std::to_string(i) + ".txt", "x");
        std::vector<std::string> args = {QEB_BINARY, "--drive", "C=" + dir + "/c"};
        args.insert(args.end(), extra.begin(), extra.end());
        pid = Spawn(args, d.name, dir, {{"XDG_PICTURES_DIR", dir + "/pictures"}}, dir + "/err.txt");
        window = FindQebWindow(d.name, 400);  // up to 20 s on a busy machine
        Sleep(4000);  // the banner's second and the settings message
    }
    Window Id() const { return Window(std::stoul(window)); }
    std::string Err() const { return ReadFile(dir + "/err.txt"); }
    bool WaitForExit(int timeoutMs) { return ::WaitForExit(pid, timeoutMs, exitCode); }
    // The newest capture in pictures/, waited for.
    std::string NewCapture(size_t before) {
        for (int i = 0; i < 100; ++i) {
            std::vector<std::string> files;
            for (const auto& e : std::filesystem::directory_iterator(dir + "/pictures")) files.push_back(e.path());
            if (files.size() > before) {
                std::sort(files.begin(), files.end());
                Sleep(200);  // written whole
                return files.back();
            }
            Sleep(50);
        }
        return "";
    }
    size_t Captures() const {
        size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir + "/pictures")) n += e.is_regular_file();
        return n;
    }
    ~Shell() { Stop(pid); }
};

// The picture's pixels on the root at (x0, y0), scale s, against a capture,
// away from the pointer (the cursor is drawn over frames, never captured).
::testing::AssertionResult ShownAs(const std::vector<uint32_t>& root, const Image& shot, int x0, int y0, int s,
                                   int pointerX, int pointerY) {
    if (root.empty() || shot.width == 0) return ::testing::AssertionFailure() << "no picture";
    int wrong = 0, firstX = 0, firstY = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            if (x >= pointerX - 4 && x < pointerX + 20 && y >= pointerY - 4 && y < pointerY + 20) continue;
            int rx = x0 + s * x, ry = y0 + s * y;
            uint32_t want = shot.At(x, y);
            bool ok = rx >= 0 && ry >= 0 && rx + s <= kDisplayW && ry + s <= kDisplayH;
            for (int dy = 0; ok && dy < s; ++dy)
                for (int dx = 0; ok && dx < s; ++dx) ok = root[size_t(ry + dy) * kDisplayW + rx + dx] == want;
            if (!ok && wrong++ == 0) firstX = x, firstY = y;
        }
    if (wrong == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " screen pixels differ, the first at " << firstX << ", "
                                         << firstY;
}

// Black everywhere outside the rectangle.
bool BlackOutside(const std::vector<uint32_t>& root, int x0, int y0, int w, int h) {
    for (int y = 0; y < kDisplayH; ++y)
        for (int x = 0; x < kDisplayW; ++x)
            if ((x < x0 || x >= x0 + w || y < y0 || y >= y0 + h) && root[size_t(y) * kDisplayW + x] != 0) return false;
    return true;
}

class DesktopWindow : public ::testing::TestWithParam<bool> {
protected:
    Desktop desktop;
    void SetUp() override {
        if (!HaveTool("Xvfb") || !HaveTool("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
        if (GetParam() && !HaveTool("openbox")) GTEST_SKIP() << "needs openbox";
        ASSERT_TRUE(desktop.Start(GetParam())) << "no virtual X server" << (GetParam() ? " with openbox" : "");
    }
};

}  // namespace

// The default window and its decorations lie on the screen, at the largest
// whole scale that leaves room for them; its close box ends the shell.
TEST_P(DesktopWindow, TheDefaultWindowFitsWithItsDecorationsAndItsCloseBoxWorks) {
    Shell qeb;
    qeb.Start(desktop, {});
    ASSERT_FALSE(qeb.window.empty()) << "no window; the shell said: " << qeb.Err();
    Placement p = Place(desktop, qeb.Id());
    EXPECT_GE(p.x - p.left, 0);
    EXPECT_GE(p.y - p.top, 0);
    EXPECT_LE(p.x + p.w + p.right, kDisplayW);
    EXPECT_LE(p.y + p.h + p.bottom, kDisplayH);
    const int s = p.w / 640;
    EXPECT_EQ(p.w, 640 * s);
    EXPECT_EQ(p.h, 480 * s);
    const int fits = std::min((kDisplayW - p.left - p.right) / 640, (kDisplayH - p.top - p.bottom) / 480);
    EXPECT_EQ(s, fits) << "the largest scale that fits";
    // The close box, in the middle of its 18 pixels, where a person sees it.
    desktop.Tool("mousemove " + std::to_string(p.x + 605 * s) + " " + std::to_string(p.y + 15 * s));
    Sleep(200);
    desktop.Tool("click 1");
    ASSERT_TRUE(qeb.WaitForExit(10000)) << "the close box did not end it";
    EXPECT_EQ(qeb.exitCode, 0);
}

TEST_P(DesktopWindow, AScaleThatDoesNotFitIsLoweredWithOneLine) {
    Shell qeb;
    qeb.Start(desktop, {"--scale", "3"});
    ASSERT_FALSE(qeb.window.empty()) << "no window; the shell said: " << qeb.Err();
    Placement p = Place(desktop, qeb.Id());
    EXPECT_LT(p.w, 640 * 3);
    EXPECT_LE(p.y + p.h + p.bottom, kDisplayH);
    const std::string err = qeb.Err();
    EXPECT_NE(err.find("--scale 3 does not fit the display; using " + std::to_string(p.w / 640)), std::string::npos)
        << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// Alt+Enter: full screen, the picture at the largest whole scale (2 on
// 1280x1024) centred with black around it, and back to the window as it
// was. The capture keys write the screen's own pixels: what the window
// shows, away from the cursor.
TEST_P(DesktopWindow, AltEnterGoesToFullScreenCentredAndBackAndCapturesAreTheScreen) {
    Shell qeb;
    qeb.Start(desktop, {"--scale", "1"});
    ASSERT_FALSE(qeb.window.empty()) << "no window; the shell said: " << qeb.Err();
    const Placement before = Place(desktop, qeb.Id());
    desktop.Tool("mousemove " + std::to_string(before.x + 300) + " " + std::to_string(before.y + 460));
    desktop.Tool((GetParam() ? "windowactivate --sync " : "windowfocus --sync ") + qeb.window);
    Sleep(300);

    // openbox keeps PrintScreen for itself (it runs its own screenshot
    // tool), the case Ctrl+F12 is there for.
    desktop.Tool(GetParam() ? "key ctrl+F12" : "key Print");
    const std::string first = qeb.NewCapture(0);
    ASSERT_FALSE(first.empty()) << "the capture key wrote nothing: " << qeb.Err();
    Image shot;
    ASSERT_TRUE(ReadPng(first, shot));
    EXPECT_EQ(shot.width, 640);
    EXPECT_EQ(shot.height, 480);
    EXPECT_TRUE(ShownAs(desktop.Grab(), shot, before.x, before.y, 1, 300, 460)) << "the window at scale 1";
    EXPECT_NE(qeb.Err().find("screenshot written to " + first), std::string::npos) << qeb.Err();
    EXPECT_EQ(first, qeb.dir + "/pictures/qeb0001.png");

    desktop.Tool("key --window " + qeb.window + " alt+Return");
    Sleep(1500);
    desktop.Tool("mousemove 600 932");  // screen pixel (300, 450)
    Sleep(300);
    std::vector<uint32_t> full = desktop.Grab();
    EXPECT_TRUE(ShownAs(full, shot, 0, 32, 2, 300, 450)) << "full screen at scale 2, centred";
    EXPECT_TRUE(BlackOutside(full, 0, 32, 1280, 960)) << "black around it";

    const size_t count = qeb.Captures();
    desktop.Tool("key --window " + qeb.window + " ctrl+F12");
    const std::string second = qeb.NewCapture(count);
    ASSERT_FALSE(second.empty()) << "Ctrl+F12 wrote nothing";
    EXPECT_EQ(second, qeb.dir + "/pictures/qeb0002.png");
    // The names the desk shows for them: the host names as typed.
    DosReset();
    DosMapDrive('C', qeb.dir + "/pictures", "");
    std::vector<std::string> shown;
    dos::FileEntry found;
    for (dos::findfirst("C:\\*.*", 0, found); dos::doserror == 0; dos::findnext(found))
        shown.push_back(std::string(found.name.view()));
    EXPECT_EQ(shown, (std::vector<std::string>{"QEB0001.PNG", "QEB0002.PNG"}));
    Image shot2;
    ASSERT_TRUE(ReadPng(second, shot2));
    EXPECT_EQ(shot2.rgb, shot.rgb) << "the same screen, whatever the window's size";

    desktop.Tool("key --window " + qeb.window + " alt+Return");
    Sleep(1500);
    const Placement after = Place(desktop, qeb.Id());
    desktop.Tool("mousemove " + std::to_string(after.x + 300) + " " + std::to_string(after.y + 460));
    Sleep(300);
    EXPECT_EQ(after.w, 640);
    EXPECT_EQ(after.h, 480);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
    EXPECT_TRUE(ShownAs(desktop.Grab(), shot, after.x, after.y, 1, 300, 460)) << "back in the window";
}

// --fullscreen starts there, centred, also without a window manager.
TEST_P(DesktopWindow, FullScreenFromTheStartIsCentred) {
    Shell qeb;
    qeb.Start(desktop, {"--fullscreen"});
    ASSERT_FALSE(qeb.window.empty()) << "no window; the shell said: " << qeb.Err();
    desktop.Tool("mousemove 1270 40");  // screen pixel (635, 4)
    desktop.Tool("key --window " + qeb.window + " ctrl+F12");
    const std::string capture = qeb.NewCapture(0);
    ASSERT_FALSE(capture.empty()) << qeb.Err();
    Image shot;
    ASSERT_TRUE(ReadPng(capture, shot));
    std::vector<uint32_t> full = desktop.Grab();
    EXPECT_TRUE(ShownAs(full, shot, 0, 32, 2, 635, 4));
    EXPECT_TRUE(BlackOutside(full, 0, 32, 1280, 960));
}

INSTANTIATE_TEST_SUITE_P(, DesktopWindow, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "WithOpenbox" : "WithoutWindowManager");
                         });

// A window resized by hand (to 1600x1100 from scale 1) shows the screen at
// the largest whole scale that fits it, 2, centred on black, and a click
// selects the icon under the pointer at its scaled place.
TEST(ResizedWindow, ShowsTheScreenAtTheLargestWholeScaleCentredAndClicksLandOnIt) {
    if (!HaveTool("Xvfb") || !HaveTool("xdotool") || !HaveTool("openbox")) GTEST_SKIP() << "needs Xvfb, xdotool, openbox";
    Desktop desktop;
    ASSERT_TRUE(desktop.Start(true, "1920x1200x24")) << "no virtual X server with openbox";
    Shell qeb;
    qeb.Start(desktop, {"--scale", "1"});
    ASSERT_FALSE(qeb.window.empty()) << "no window; the shell said: " << qeb.Err();
    desktop.Tool("windowsize " + qeb.window + " 1600 1100");
    Placement p;
    for (int i = 0; i < 200 && (p.w != 1600 || p.h != 1100); ++i, Sleep(50)) p = Place(desktop, qeb.Id());
    ASSERT_EQ(p.w, 1600);
    ASSERT_EQ(p.h, 1100);
    constexpr int s = 2, x0 = (1600 - 640 * s) / 2, y0 = (1100 - 480 * s) / 2;
    auto faceAt = [&](const Image& win, int slot) {
        return win.At(x0 + s * (SlotLeft(slot) + 3), y0 + s * (SlotTop(slot) + 3));
    };
    // The pointer on the black border: the driver clamps it to the
    // screen's corner (0, 0), where the cursor is left out of the check.
    desktop.Tool("mousemove " + std::to_string(p.x + 5) + " " + std::to_string(p.y + 5));
    Image win;
    for (int i = 0; i < 200; ++i, Sleep(50)) {
        win = desktop.GrabWindow(qeb.Id(), 1600, 1100);
        if (win.width && faceAt(win, 1) == kIconFace && win.At(x0 + 1, y0 + 1) != 0) break;
    }
    desktop.Tool("windowactivate --sync " + qeb.window);
    desktop.Tool("key --window " + qeb.window + " ctrl+F12");
    const std::string capture = qeb.NewCapture(0);
    ASSERT_FALSE(capture.empty()) << qeb.Err();
    Image shot;
    ASSERT_TRUE(ReadPng(capture, shot));
    win = desktop.GrabWindow(qeb.Id(), 1600, 1100);
    ASSERT_EQ(win.width, 1600);
    int wrong = 0, black = 0;
    for (int y = 0; y < 1100; ++y)
        for (int x = 0; x < 1600; ++x) {
            bool inside = x >= x0 && x < x0 + 640 * s && y >= y0 && y < y0 + 480 * s;
            if (!inside) black += win.At(x, y) != 0;
            else if ((x - x0) / s >= 20 || (y - y0) / s >= 20)
                wrong += win.At(x, y) != shot.At((x - x0) / s, (y - y0) / s);
        }
    EXPECT_EQ(wrong, 0) << "the screen at scale 2 from (" << x0 << ", " << y0 << ")";
    EXPECT_EQ(black, 0) << "black around it";

    // F1.TXT, the second icon, at its scaled place.
    desktop.Tool("mousemove " + std::to_string(p.x + x0 + s * (SlotLeft(1) + 15)) + " " +
                 std::to_string(p.y + y0 + s * (SlotTop(1) + 15)));
    Sleep(200);
    desktop.Tool("click 1");
    for (int i = 0; i < 200 && faceAt(win, 1) != kInvertedFace; ++i, Sleep(50))
        win = desktop.GrabWindow(qeb.Id(), 1600, 1100);
    EXPECT_EQ(faceAt(win, 1), kInvertedFace) << "the icon under the pointer is selected";
    EXPECT_EQ(faceAt(win, 0), kIconFace) << "and not its neighbour";
}

// SETTINGS, CHANGE in the real window: while the controller runs, its window
// is the only one shown, where the shell's was and as large; afterwards the
// shell's is back in its place and the controller's gone.
TEST(SharedWindow, TheControllerOpensInTheShellsPlaceAndTheShellComesBack) {
    if (!HaveTool("Xvfb") || !HaveTool("xdotool") || !HaveTool("openbox")) GTEST_SKIP() << "needs Xvfb, xdotool, openbox";
    Desktop desktop;
    ASSERT_TRUE(desktop.Start(true)) << "no virtual X server with openbox";
    const MenuPlace& view = kMenus[2];
    const std::string script =
        "wait 4000\nmove " + std::to_string((view.zoneLeft + view.zoneRight) / 2) + " 30\npress left\nwait 100\nmove " +
        std::to_string(view.boxX + 20) + " " + std::to_string(kMenuTop + 11 + 10 * 4) +
        "\nwait 100\nrelease left\n"  // VIEW, SETTINGS
        "wait 300\nclick 340 143\n"     // CHANGE
        "wait 3000\nclick 605 15\n"     // in the controller, its close box
        "wait 60000\n";
    Shell qeb;
    const std::string scriptFile = MakeTempDir() + "/script.txt";
    WriteFile(scriptFile, script);
    qeb.Start(desktop, {"--scale", "1", "--script", scriptFile});
    ASSERT_FALSE(qeb.window.empty()) << "no window; the shell said: " << qeb.Err();
    const Placement shell = Place(desktop, qeb.Id());
    auto visible = [&](const std::string& name) {
        std::string found = desktop.Tool("search --onlyvisible --name '^" + name + "$'");
        return found.substr(0, found.find('\n'));
    };
    // Watched until the shell's window is back after the controller's.
    std::string twik;
    Placement controller;
    bool both = false, back = false;
    for (int i = 0; i < 600 && !back; ++i, Sleep(20)) {
        std::string q = visible("qeb"), t = visible("twik");
        both |= !q.empty() && !t.empty();
        if (!t.empty() && twik.empty()) {
            twik = t;
            for (int k = 0; k < 50; ++k, Sleep(20)) {  // placed by the manager
                controller = Place(desktop, Window(std::stoul(t)));
                if (std::abs(controller.x - shell.x) <= 40 && std::abs(controller.y - shell.y) <= 40) break;
            }
        }
        back = !twik.empty() && t.empty() && !q.empty();
    }
    ASSERT_FALSE(twik.empty()) << "the controller's window was never seen: " << qeb.Err();
    EXPECT_FALSE(both) << "the shell's window and the controller's were shown at once";
    EXPECT_NEAR(controller.x, shell.x, 40) << "the controller where the shell was";
    EXPECT_NEAR(controller.y, shell.y, 40);
    EXPECT_EQ(controller.w, shell.w);
    EXPECT_EQ(controller.h, shell.h);
    ASSERT_TRUE(back) << "the shell's window did not come back";
    const Placement after = Place(desktop, qeb.Id());
    EXPECT_EQ(after.x, shell.x);
    EXPECT_EQ(after.y, shell.y);
    EXPECT_EQ(after.w, shell.w);
    EXPECT_EQ(after.h, shell.h);
    // Whole: the desk's icons drawn, not a black or a text screen.
    Image win;
    for (int i = 0; i < 100; ++i, Sleep(50)) {
        win = desktop.GrabWindow(qeb.Id(), 640, 480);
        if (win.width && Face(win, 0) == kIconFace) break;
    }
    EXPECT_EQ(Face(win, 0), kIconFace) << "the desk is shown again";
}
