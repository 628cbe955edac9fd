// The installed tree, as a new user gets it: cmake --install into a fresh
// prefix, then the installed programs run from a folder outside the build.
// The launcher entry must pass desktop-file-validate, the manual pages
// must format without warnings, the icons must be PNGs of their sizes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "command_support.h"
#include "harness.h"

namespace {

bool HaveTool(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The output and exit code of a shell command.
int Shell(const std::string& command, std::string& out) {
    out.clear();
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return -1;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Installed : public ::testing::Test {
protected:
    static std::string prefix;
    static std::string installLog;
    static int installCode;
    static void SetUpTestSuite() {
        prefix = MakeTempDir() + "/prefix";
        installCode = Shell("cmake --install '" QEB_BUILD_DIR "' --prefix '" + prefix + "'", installLog);
    }
    void SetUp() override { ASSERT_EQ(installCode, 0) << installLog; }
    static bool IsExecutable(const std::string& path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR);
    }
};
std::string Installed::prefix;
std::string Installed::installLog;
int Installed::installCode = -1;

}  // namespace

TEST_F(Installed, PutsTheProgramsPagesEntryAndIconsInPlace) {
    EXPECT_TRUE(IsExecutable(prefix + "/bin/qeb"));
    EXPECT_TRUE(IsExecutable(prefix + "/bin/twik"));
    for (const char* page : {"qeb.1", "twik.1"})
        EXPECT_TRUE(std::filesystem::exists(prefix + "/share/man/man1/" + page)) << page;
    const std::string entry = prefix + "/share/applications/qeb.desktop";
    ASSERT_TRUE(std::filesystem::exists(entry));
    EXPECT_NE(ReadFile(entry).find("\nExec=qeb\n"), std::string::npos);
    EXPECT_NE(ReadFile(entry).find("\nIcon=qeb\n"), std::string::npos);
    for (int size : {16, 32, 48, 64, 128, 256}) {
        Image icon;
        const std::string s = std::to_string(size);
        ASSERT_TRUE(ReadPng(prefix + "/share/icons/hicolor/" + s + "x" + s + "/apps/qeb.png", icon)) << size;
        EXPECT_EQ(icon.width, size);
        EXPECT_EQ(icon.height, size);
    }
    const std::string svg = ReadFile(prefix + "/share/icons/hicolor/scalable/apps/qeb.svg");
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
}

// The icon is the desk's own program button: its face in the icon colour,
// the light edge at the top left and the dark one at the bottom right.
TEST_F(Installed, TheIconIsTheDesksProgramButton) {
    Image icon;
    ASSERT_TRUE(ReadPng(prefix + "/share/icons/hicolor/32x32/apps/qeb.png", icon));
    EXPECT_EQ(icon.At(0, 0), 0xFFFFFFu) << "light edge";
    EXPECT_EQ(icon.At(31, 31), 0x000000u) << "dark edge";
    EXPECT_EQ(icon.At(4, 4), 0x5555FFu) << "the face";
    Image big;
    ASSERT_TRUE(ReadPng(prefix + "/share/icons/hicolor/256x256/apps/qeb.png", big));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) ASSERT_EQ(big.At(8 * x + 3, 8 * y + 5), icon.At(x, y)) << x << "," << y;
}

TEST_F(Installed, TheLauncherEntryIsValid) {
    if (!HaveTool("desktop-file-validate")) GTEST_SKIP() << "needs desktop-file-validate (desktop-file-utils)";
    std::string out;
    EXPECT_EQ(Shell("desktop-file-validate '" + prefix + "/share/applications/qeb.desktop'", out), 0) << out;
    EXPECT_EQ(out, "") << "not even a hint";
}

TEST_F(Installed, TheManualPagesFormatWithoutWarnings) {
    if (!HaveTool("man")) GTEST_SKIP() << "needs man";
    for (const char* page : {"qeb.1", "twik.1"}) {
        std::string out;
        const std::string path = prefix + "/share/man/man1/" + page;
        EXPECT_EQ(Shell("MANWIDTH=80 man --warnings -l '" + path + "' >/dev/null", out), 0) << page;
        EXPECT_EQ(out, "") << page;
        ASSERT_EQ(Shell("MANWIDTH=80 man -l '" + path + "' | col -b", out), 0) << page;
        for (const char* section : {"SYNOPSIS", "EXIT STATUS", "EXAMPLES", "FILES"})
            EXPECT_NE(out.find(section), std::string::npos) << page << " " << section;
    }
    std::string out;
    Shell("MANWIDTH=80 man -l '" + prefix + "/share/man/man1/qeb.1' | col -b | tr -s ' \\n\\t' ' '", out);
    for (const char* topic : {"Alt+Enter", "PrintScreen", "wheel up", "--drive", "twik.rec", "not ready"})
        EXPECT_NE(out.find(topic), std::string::npos) << topic;
}

// Every option --help names is in the manual page too.
TEST_F(Installed, TheManualPageNamesEveryOptionOfHelp) {
    if (!HaveTool("man")) GTEST_SKIP() << "needs man";
    std::string help, page;
    ASSERT_EQ(Shell("'" + prefix + "/bin/qeb' --help", help), 0);
    Shell("MANWIDTH=200 man -l '" + prefix + "/share/man/man1/qeb.1' | col -b", page);
    size_t options = 0;
    for (size_t at = help.find("--"); at != std::string::npos; at = help.find("--", at + 2)) {
        size_t end = help.find_first_of(" ,\n", at);
        const std::string option = help.substr(at, end - at);
        if (option == "--") continue;
        ++options;
        EXPECT_NE(page.find(option), std::string::npos) << option;
    }
    EXPECT_GE(options, 9u) << help;
}

// From a folder outside the build, the installed shell starts and draws
// the desk of its drive, and says where its manual is.
TEST_F(Installed, TheInstalledShellRunsFromAnotherFolder) {
    const std::string dir = MakeTempDir();
    std::filesystem::create_directories(dir + "/c");
    for (int i = 0; i < 3; ++i) WriteFile(dir + "/c/f" + std::to_string(i) + ".txt", "x");
    ProgramRun run;
    run.binary = prefix + "/bin/qeb";
    run.dir = dir;
    run.options = {"--headless", "--drive", "C=" + dir + "/c"};
    run.script = "wait 4000\nscreenshot desk.png\nclose\n";
    RunResult r = RunProgram(run);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Image desk;
    ASSERT_TRUE(ReadPng(dir + "/desk.png", desk));
    EXPECT_EQ(desk.At(29 + 82 * 2 + 3, 54 + 3), 0x5555FFu) << "the third icon";
    EXPECT_NE(desk.At(29 + 82 * 3 + 3, 54 + 3), 0x5555FFu) << "no fourth";

    run.options = {"-h"};
    run.script.clear();
    r = RunProgram(run);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("man qeb"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("README"), std::string::npos) << "no file of the source tree";
}

// From a folder outside the build, SETTINGS runs the twik installed beside
// the installed shell: VIEW, SETTINGS, CHANGE, then twik's close box, which
// writes the settings file in the start directory.
TEST_F(Installed, SettingsRunsTheInstalledController) {
    const std::string dir = MakeTempDir();
    std::filesystem::create_directories(dir + "/c");
    ProgramRun run;
    run.binary = prefix + "/bin/qeb";
    run.dir = dir;
    run.options = {"--headless", "--drive", "C=" + dir + "/c"};
    run.script = kSettle + commands::ChooseFromMenu(3, 5) + "click 340 143\n" +  // CHANGE
                 "wait 500\nclick 605 15\n" +                                           // twik's close box
                 "wait 3000\nclose\n";
    RunResult r = RunProgram(run);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Only the controller writes the file; the shell reads it.
    EXPECT_EQ(ReadFile(dir + "/c/twik.rec").size(), 96u) << "the controller wrote its record";
}

// The installed programs load their window module from P/lib/qeb: without
// a display they get as far as the module's own "no display".
TEST_F(Installed, TheProgramsFindTheirInstalledWindowModule) {
    ASSERT_TRUE(std::filesystem::exists(prefix + "/lib/qeb/qeb-sdl.so"));
    for (const char* program : {"qeb", "twik"}) {
        ProgramRun run;
        run.binary = prefix + "/bin/" + program;
        run.options = {};
        run.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
        RunResult r = RunProgram(run);
        EXPECT_EQ(r.exitCode, 1) << program;
        EXPECT_NE(r.err.find("no display"), std::string::npos) << program << ": " << r.err;
        EXPECT_EQ(r.err.find("cannot load the window backend"), std::string::npos) << program << ": " << r.err;
    }
}

// From a folder outside the build, the DISK menu's utilities come from the
// system diskette installed beside the shell: A:, the default DOS path.
TEST_F(Installed, DiskCommandsRunTheInstalledDiskette) {
    ASSERT_TRUE(std::filesystem::exists(prefix + "/lib/qeb/diskette/CHKDSK.COM"));
    ASSERT_TRUE(std::filesystem::exists(prefix + "/lib/qeb/diskette/COMMAND.COM"));
    const std::string dir = MakeTempDir();
    std::filesystem::create_directories(dir + "/c");
    WriteFile(dir + "/c/one.txt", "x");
    ProgramRun run;
    run.binary = prefix + "/bin/qeb";
    run.dir = dir;
    run.options = {"--headless", "--drive", "C=" + dir + "/c"};
    run.script = kSettle + commands::ChooseFromMenu(4, 3) + commands::Enter("c:") +  // CHKDSK c:
                 "wait 500\n" + commands::Shot("chkdsk") + commands::kPauseEnter + "wait 500\nclose\n";
    RunResult r = RunProgram(run);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Image pic = commands::Picture(r, "chkdsk");
    std::string screen;
    for (int row = 0; row < 25; row++) screen += TextRow(pic, row) + "\n";
    EXPECT_NE(screen.find("bytes total disk space"), std::string::npos) << screen;
    EXPECT_NE(screen.find("1 bytes in 1 user files"), std::string::npos) << screen;
}
