// The whole desktop as the shell draws it at start-up, in every adapter:
// golden frames of a few fixture disks, and probes at the places the
// layout fixes (drive buttons, status texts, labels, scroll thumb, page
// label). Each run is build/qeb, headless, with the fixture as drive C:.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/harness.h"

namespace {

struct Screen { int maxX, maxY; };

Screen ScreenOf(const std::string& adapter) {
    if (adapter == "ega") return {639, 349};
    if (adapter == "cga") return {639, 199};
    if (adapter == "8514") return {1023, 767};
    return {639, 479};
}

void Touch(const std::string& path) { WriteFile(path, "x"); }

// A disk with an entry of every kind: directories (one with a program's
// extension), programs, batch files, documents, names without an
// extension, a hidden file and a name of twelve characters.
void MakeMixedDisk(const std::string& disk) {
    for (const char* d : {"DOS", "X.BAT"}) mkdir((disk + "/" + d).c_str(), 0755);
    for (const char* f : {"COMMAND.COM", "AUTOEXEC.BAT", "README.DOC", "README.TXT", "EXEC", "BATCH",
                          "LONGNAME.TXT", ".HIDDEN", "GAME.EXE"})
        Touch(disk + "/" + f);
}

void MakeFiles(const std::string& disk, int count) {
    for (int i = 0; i < count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%03d.%s", i, i % 3 == 0 ? "EXE" : "TXT");
        Touch(disk + "/" + name);
    }
}

struct DeskRun {
    std::string adapter = "vga";
    std::string label = "FIXTURE";
    void (*make)(const std::string& disk) = nullptr;
    int files = 0;                      // plain files to add
    std::vector<std::string> options;   // more machine options
    std::string before;                 // script lines before the screenshot
};

struct Frame {
    Image image;
    Screen s;
    int exitCode;
    std::string err;
};

// Runs the shell on a fresh disk, takes a screenshot once the desktop is
// drawn and closes the shell with its close box.
Frame Desktop(const DeskRun& r) {
    ProgramRun run;
    run.dir = MakeTempDir();  // outside the disk: the shell starts in C:'s root
    const std::string disk = run.dir + "/disk";
    mkdir(disk.c_str(), 0755);
    if (r.make) r.make(disk);
    MakeFiles(disk, r.files);
    Frame f;
    f.s = ScreenOf(r.adapter);
    run.options = {"--headless", "--adapter", r.adapter, "--drive", "C=" + disk + ":" + r.label};
    run.options.insert(run.options.end(), r.options.begin(), r.options.end());
    run.script = "wait 4000\n" + r.before + "screenshot desk.png\nclick " + std::to_string(f.s.maxX - 35) + " 15\n";
    const RunResult result = RunProgram(run);
    f.exitCode = result.exitCode;
    f.err = result.err;
    ReadPng(result.dir + "/desk.png", f.image);
    return f;
}

// The disk's size and free space are the host's and change: the digits are
// covered with the status boxes' colour before a frame is compared.
Image WithoutDiskFigures(Image image, const Screen& s, uint32_t boxColour) {
    auto cover = [&](int x0, int x1) {
        for (int y = s.maxY - 22; y <= s.maxY - 9; ++y)
            for (int x = x0; x <= x1; ++x) {
                const size_t i = (size_t(y) * image.width + x) * 3;
                image.rgb[i] = uint8_t(boxColour >> 16);
                image.rgb[i + 1] = uint8_t(boxColour >> 8);
                image.rgb[i + 2] = uint8_t(boxColour);
            }
    };
    cover(78, 218);                  // after "SIZE: "
    cover(s.maxX - 119, s.maxX - 45);  // after "FREE: "
    return image;
}

// The leftmost column from x0 to x1 in rows y0 to y1 that holds colour c.
int FirstColumnOf(const Image& image, uint32_t c, int x0, int x1, int y0, int y1) {
    for (int x = x0; x <= x1; ++x)
        for (int y = y0; y <= y1; ++y)
            if (image.At(x, y) == c) return x;
    return -1;
}

TEST(KitDesktop, GoldenFramesOfEveryAdapter) {
    struct Case { std::string name; DeskRun run; };
    auto run = [](std::string adapter, std::string label, void (*make)(const std::string&), int files = 0,
                  std::vector<std::string> options = {}) {
        DeskRun r;
        r.adapter = adapter, r.label = label, r.make = make, r.files = files, r.options = options;
        return r;
    };
    const Case cases[] = {
        {"kit_desktop_mixed_vga", run("vga", "WORKDISK", MakeMixedDisk)},
        {"kit_desktop_mixed_ega", run("ega", "WORKDISK", MakeMixedDisk)},
        {"kit_desktop_mixed_cga", run("cga", "WORKDISK", MakeMixedDisk)},
        {"kit_desktop_mixed_8514", run("8514", "WORKDISK", MakeMixedDisk)},
        {"kit_desktop_empty_vga", run("vga", "ELEVENCHARS", nullptr)},
        {"kit_desktop_full_vga", run("vga", "SIXCHR", nullptr, 60, {"--floppies", "2"})},
    };
    for (const Case& c : cases) {
        const Frame f = Desktop(c.run);
        EXPECT_EQ(f.exitCode, 0) << c.name << ": " << f.err;
        ASSERT_EQ(f.image.width, f.s.maxX + 1) << c.name;
        ASSERT_EQ(f.image.height, f.s.maxY + 1) << c.name;
        const uint32_t box = f.image.At(30, f.s.maxY - 10);  // the size box's face
        EXPECT_TRUE(MatchesGolden(WithoutDiskFigures(f.image, f.s, box), c.name));
    }
}

TEST(KitDesktop, RightAndBottomElementsFollowTheScreen) {
    for (const std::string adapter : {"vga", "ega", "8514"}) {
        DeskRun r;
        r.adapter = adapter;
        r.make = MakeMixedDisk;
        const Frame f = Desktop(r);
        const int X = f.s.maxX, Y = f.s.maxY;
        // Light tops and dark bottoms of the boxes on the right and bottom.
        struct Probe { int x, y; uint32_t colour; const char* what; };
        const Probe probes[] = {
            {X, Y, kPalette16[0], "frame's last pixel"},
            {X - 24, 25, kPalette16[15], "scroll-up box"},
            {X - 24, 43, kPalette16[15], "scroll track top"},
            {X - 7, Y - 43, kPalette16[0], "scroll track bottom"},
            {X - 24, Y - 42, kPalette16[15], "scroll-down box"},
            {X - 42, Y - 24, kPalette16[15], "page box"},
            {X - 238, Y - 24, kPalette16[15], "free-space box"},
            {X - 43, Y - 7, kPalette16[0], "free-space box's end"},
            {25, Y - 24, kPalette16[15], "size box"},
            {X - 42, 7, kPalette16[15], "close box"},
            {X - 40, 9, kPalette16[9], "the close box's cross"},
        };
        for (const Probe& p : probes) EXPECT_EQ(f.image.At(p.x, p.y), p.colour) << adapter << ": " << p.what;
        // The desk's patterned fill reaches the scroll track on one of two rows.
        EXPECT_TRUE(f.image.At(X - 25, Y - 26) == kPalette16[4] || f.image.At(X - 25, Y - 27) == kPalette16[4])
            << adapter;
    }
}

TEST(KitDesktop, GridRowsFollowTheScreenHeight) {
    struct Case { std::string adapter; int rows; };
    const Case cases[] = {{"vga", 7}, {"ega", 4}, {"cga", 2}, {"8514", 7}};
    for (const Case& c : cases) {
        DeskRun r;
        r.adapter = c.adapter;
        r.files = 60;
        const Frame f = Desktop(r);
        const uint32_t light = f.image.At(0, 0);  // the frame's light corner
        int rows = 0;
        for (int y = 54; y + 30 <= f.s.maxY; y += 58) rows += f.image.At(521, y) == light && f.image.At(551, y + 30) != light;
        EXPECT_EQ(rows, c.rows) << c.adapter;
    }
}

// The top of the scroll thumb: the first row of the track's inside in the
// icon colour.
int ThumbTop(const Frame& f) {
    for (int y = 43; y <= f.s.maxY - 43; ++y)
        if (f.image.At(f.s.maxX - 22, y) == kPalette16[9]) return y;
    return -1;
}

TEST(KitDesktop, TheThumbMovesAWholeStepPerRow) {
    struct Case { std::string adapter; int files, clicks, top; };
    const Case cases[] = {
        {"vga", 3, 0, 45},
        {"vga", 8, 1, 45 + 376},  // lastTopRow 1: step 376, the bottom at 434
        {"ega", 22, 0, 45},       // lastTopRow 3: step 82
        {"ega", 22, 1, 127},
        {"ega", 22, 2, 209},
        {"ega", 22, 3, 291},
        {"ega", 22, 4, 291},      // no row past the last
        {"vga", 60, 2, 45 + 2 * 47},
    };
    for (const Case& c : cases) {
        DeskRun r;
        r.adapter = c.adapter;
        r.files = c.files;
        const Screen s = ScreenOf(c.adapter);
        for (int i = 0; i < c.clicks; ++i)
            r.before += "click " + std::to_string(s.maxX - 16) + " " + std::to_string(s.maxY - 34) + "\nwait 500\n";
        const Frame f = Desktop(r);
        EXPECT_EQ(ThumbTop(f), c.top) << c.adapter << ", " << c.files << " files, " << c.clicks << " clicks";
        for (int x = s.maxX - 22; x <= s.maxX - 9; ++x)  // a 14x14 square outlined in the icon colour
            EXPECT_EQ(f.image.At(x, c.top + 13), kPalette16[9]) << c.adapter << " " << c.files << " at " << x;
        EXPECT_NE(f.image.At(s.maxX - 22, c.top + 14), kPalette16[9]);
    }
}

TEST(KitDesktop, ThePageLabelStaysAsTheDesktopDrewIt) {
    // Scrolling redraws the work area only; the label drawn at start stays.
    DeskRun still, scrolled;
    still.files = scrolled.files = 20;
    scrolled.before = "click 623 445\nwait 500\n";
    const Frame a = Desktop(still), b = Desktop(scrolled);
    ASSERT_EQ(ThumbTop(b), 45 + 188);
    int ink = 0;
    for (int y = 457; y <= 470; ++y)
        for (int x = 599; x <= 612; ++x) {
            EXPECT_EQ(b.image.At(x, y), a.image.At(x, y)) << "at (" << x << ", " << y << ")";
            ink += a.image.At(x, y) == kPalette16[9];
        }
    EXPECT_GT(ink, 10) << "#1";
}

TEST(KitDesktop, DriveButtonsSkipBWithoutASecondFloppy) {
    const std::string other = MakeTempDir();
    struct Case { std::vector<std::string> options; std::vector<int> xs; };
    const Case cases[] = {
        {{"--drive", "D=" + other}, {248, 288, 328}},
        {{"--drive", "D=" + other, "--floppies", "2"}, {248, 288, 328, 368}},
        {{}, {248, 288}},
    };
    for (const Case& c : cases) {
        DeskRun r;
        r.options = c.options;
        const Frame f = Desktop(r);
        std::vector<int> xs;
        for (int x = 245; x < 600; ++x)
            if (f.image.At(x, 25) == kPalette16[15] && f.image.At(x - 1, 25) != kPalette16[15] &&
                f.image.At(x, 30) == kPalette16[15])
                xs.push_back(x);
        EXPECT_EQ(xs, c.xs) << c.options.size() << " options";
    }
}

TEST(KitDesktop, TheVolumeLabelIsCentredWithoutItsDot) {
    struct Case { std::string label; int x; };
    const Case cases[] = {
        {"SIXCHR", 290},
        {"ELEVENCHARS", 276},  // returned as ELEVENCH.ARS, shown without the dot
        {"WORKDISK", 283},
        {"A", 311},
    };
    for (const Case& c : cases) {
        DeskRun r;
        r.label = c.label;
        const Frame f = Desktop(r);
        const int first = FirstColumnOf(f.image, kPalette16[9], 223, f.s.maxX - 241, f.s.maxY - 20, f.s.maxY - 11);
        EXPECT_GE(first, c.x) << c.label;
        EXPECT_LE(first, c.x + 1) << c.label;
        // No dot: the ink ends where eleven characters of 6 pixels end.
        if (c.label.size() == 11) {
            int last = -1;
            for (int x = 223; x <= f.s.maxX - 241; ++x)
                for (int y = f.s.maxY - 20; y <= f.s.maxY - 11; ++y)
                    if (f.image.At(x, y) == kPalette16[9]) last = x;
            EXPECT_LE(last, c.x + 66) << c.label;
            EXPECT_GE(last, c.x + 60) << c.label;
        }
    }
}

TEST(KitDesktop, TheStatusTextsStandWhereTheBoxesSayAndThePageLabelIsOne) {
    DeskRun r;
    r.make = MakeMixedDisk;
    const Frame f = Desktop(r);
    const int Y = f.s.maxY;
    EXPECT_EQ(FirstColumnOf(f.image, kPalette16[9], 27, 218, Y - 20, Y - 11), 43) << "SIZE: ";
    EXPECT_EQ(FirstColumnOf(f.image, kPalette16[9], 403, 594, Y - 20, Y - 11), 485) << "FREE: ";
    EXPECT_EQ(FirstColumnOf(f.image, kPalette16[9], 599, 612, Y - 20, Y - 11), 601) << "#1";
    EXPECT_EQ(FirstColumnOf(f.image, kPalette16[9], 45, 590, 9, 21), 50) << "C:\\ in the title bar";
}

}  // namespace
