// The kit on a running machine: each case runs a small entry routine on the
// headless machine of its options and script, in a forked copy of this
// binary, as a program would; the entry writes what it found to a file.
// File list, drive detection, text entry and the message box.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "mouse/mouse.h"
#include "dos/dos.h"
#include "graphics/graph.h"
#include "host/machine.h"
#include "mousedriver/mousedriver.h"
#include "tests/harness.h"

using ::testing::ExitedWithCode;

namespace {

// A global because entries are plain functions without parameters. The parent sets it before the
// fork and the child sees the same value; listMask, startText and vanishingDisk travel the same
// way.
std::string resultPath;  // where the entry writes its findings

// What the child holds in memory is lost to the parent, so the findings must be in the file before
// the exit. Status 0 is what the parent's EXPECT_EXIT demands.
[[noreturn]] void Finish(const std::string& result) {
    WriteFile(resultPath, result);
    std::exit(0);
}

// Runs entry on the machine in dir (the host's working folder, so the drive
// that holds it is current) and returns what it wrote.
std::string RunOnMachine(std::vector<std::string> options, const std::string& script, void (*entry)(),
                         const std::string& dir) {
    // The result gets a folder of its own, apart from dir, so that it never turns up in a file
    // list under test. Removing the path first keeps an old result from being read as a new one.
    resultPath = MakeTempDir() + "/result.txt";
    std::remove(resultPath.c_str());
    // The statement runs in the child process, so changes the entry makes to kit or to globals do
    // not reach the next case. A run that ends with another status is recorded as a failure here,
    // and the test goes on.
    EXPECT_EXIT(RunEntryOnMachine(dir, options, script, entry), ExitedWithCode(0), "");
    return ReadFile(resultPath);
}

void Touch(const std::string& path) { WriteFile(path, "x"); }

// The default colours of the shell.
void DefaultColours() {
    // The pixel checks below count on these values: 15 and 0 for light and dark edges, 9 for the
    // message box, 4 for the text entry box. The entries call this after StartGraphics.
    kit->foregroundColor = 15;
    kit->backgroundColor = 0;
    kit->deskPattern = 9;
    kit->deskColor = 1;
    kit->blotColor = 4;
    kit->iconColor = 9;
}

// --- graphics start-up ------------------------------------------------

void Start() {
    // A value other than 0, so that the expected "top row 0" proves StartGraphics resets it.
    kit->topRow = 5;
    StartGraphics();
    char out[120];
    std::snprintf(out, sizeof out, "driver %d mode %d, %dx%d, colours %d, grid rows %d, top row %d", kit->graphDriver,
                  kit->graphMode, kit->maxX, kit->maxY, kit->maxColor, kit->gridRows, kit->topRow);
    Finish(out);
}

TEST(KitStartGraphics, EachAdapterGetsItsModeAndMetrics) {
    struct Case { const char* adapter; const char* want; };
    // maxX and maxY are the highest coordinates, so 639x479 is a screen of 640 by 480, and the
    // colour figure is the highest colour number. The grid rows are again the index of the last
    // row.
    const Case cases[] = {
        {"vga", "driver 9 mode 2, 639x479, colours 15, grid rows 6, top row 0"},
        {"ega", "driver 3 mode 1, 639x349, colours 15, grid rows 3, top row 0"},
        {"ega64", "driver 4 mode 1, 639x349, colours 15, grid rows 3, top row 0"},
        {"8514", "driver 6 mode 1, 1023x767, colours 255, grid rows 6, top row 0"},
        {"cga", "driver 1 mode 4, 639x199, colours 1, grid rows 1, top row 0"},   // the mode detection chose
        {"herc", "driver 7 mode 0, 719x347, colours 1, grid rows 6, top row 0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunOnMachine({"--adapter", c.adapter}, "", Start, MakeTempDir()), c.want) << c.adapter;
}

// --- the file list -----------------------------------------------------

std::string listMask;

// Writes the count, the last top row and the names, as in "2 0:INNER,F.TXT". The stale selection
// is planted on purpose: if BuildFileList kept it, " selected STALE" would be appended and no
// expected string would match.
void ListFiles() {
    kit->fileMask = listMask;
    kit->selected.name = "STALE";
    BuildFileList();
    std::string out = std::to_string(kit->fileCount) + " " + std::to_string(kit->lastTopRow) + ":";
    for (int i = 0; i < kit->fileCount; ++i) out += (i ? "," : "") + std::string(kit->fileList[i].name.view());
    if (!kit->selected.name.empty()) out += " selected " + std::string(kit->selected.name.view());
    Finish(out);
}

// Both ends are included: Names("F", 0, 1) gives "F000.TXT,F001.TXT". The number format must match
// the one the test uses to create its files.
std::string Names(const std::string& prefix, int from, int to) {
    std::string out;
    char name[16];
    for (int i = from; i <= to; ++i) {
        std::snprintf(name, sizeof name, "%s%03d.TXT", prefix.c_str(), i);
        out += (out.empty() ? "" : ",") + std::string(name);
    }
    return out;
}

TEST(KitFileList, CountsAndTheLastRowFollowTheEntries) {
    struct Case { int files; std::string want; };
    // With seven entries to a row the last row is (files - 1) / 7 in whole numbers: 14 files give
    // 1, 15 give 2 and 256 give 255 / 7 = 36. An empty list gives 0.
    const Case cases[] = {
        {0, "0 0:"},
        {7, "7 0:" + Names("F", 0, 6)},
        {8, "8 1:" + Names("F", 0, 7)},
        {14, "14 1:" + Names("F", 0, 13)},
        {15, "15 2:" + Names("F", 0, 14)},
        {256, "256 36:" + Names("F", 0, 255)},
        {300, "256 36:" + Names("F", 0, 255)},  // the first 256 DOS returns
    };
    listMask = "*.*";
    for (const Case& c : cases) {
        // A new folder for each case, or the files of the smaller cases would be counted in the
        // next.
        const std::string dir = MakeTempDir();
        for (int i = 0; i < c.files; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "F%03d.TXT", i);
            Touch(dir + "/" + name);
        }
        EXPECT_EQ(RunOnMachine({"--drive", "C=" + dir + ":FIXTURE"}, "", ListFiles, dir), c.want)
            << c.files << " files";
    }
}

TEST(KitFileList, WhatTheListHoldsAndLeavesOut) {
    // Directories come before files in the order DOS returns entries here.
    const std::string root = MakeTempDir();
    mkdir((root + "/SUB").c_str(), 0755);
    mkdir((root + "/SUB/INNER").c_str(), 0755);
    // The files are created out of alphabetical order, so the expected order cannot come from the
    // order of creation. The host's dot file appears in the list as SECRET.
    for (const char* name : {"B.EXE", "A.COM", "C.BAT", "D.EXE", "E.TXT", "Z.#1", ".SECRET"}) Touch(root + "/" + name);
    Touch(root + "/SUB/F.TXT");
    // Read-only on the host; the list must hold it all the same.
    chmod((root + "/E.TXT").c_str(), 0444);
    struct Case { std::string mask, dir, want; };
    const Case cases[] = {
        // No volume label in the root; a hidden file is listed.
        {"*.*", root, "8 1:SUB,A.COM,B.EXE,C.BAT,D.EXE,E.TXT,SECRET,Z.#1"},
        {"*.#", root, "4 0:A.COM,B.EXE,D.EXE,C.BAT"},  // COM, then EXE, then BAT files
        {"*.#1", root, "1 0:Z.#1"},                     // only "*.#" is the program view
        {" *.#", root, "0 0:"},
        {"*.EXE", root, "2 0:B.EXE,D.EXE"},
        {"NOTHING.*", root, "0 0:"},
        {"\\NOPATH\\*.*", root, "0 0:"},
        {"*.*", root + "/SUB", "2 0:INNER,F.TXT"},     // no "." and ".."
        {"SUB\\*.*", root, "2 0:INNER,F.TXT"},
    };
    // Drive C: is root in all cases and only the current folder changes. So "*.*" inside SUB and
    // "SUB\*.*" from the root have to give the same list.
    for (const Case& c : cases) {
        listMask = c.mask;
        EXPECT_EQ(RunOnMachine({"--drive", "C=" + root + ":FIXTURE"}, "", ListFiles, c.dir), c.want)
            << "mask \"" << c.mask << "\" in " << c.dir;
    }
}

TEST(KitFileList, AnUnreadableDirectoryGivesAnEmptyList) {
    // Root reads every directory, so as root the machine runs as "nobody".
    const bool asRoot = geteuid() == 0;
    const std::string root = MakeTempDir();
    mkdir((root + "/LOCKED").c_str(), 0755);
    Touch(root + "/LOCKED/A.TXT");
    // Mode 0311 leaves the owner write and enter rights and others the right to enter, but nobody
    // the right to read. That makes the listing fail while the folder can still be the current
    // one.
    chmod((root + "/LOCKED").c_str(), 0311);  // can enter, cannot list
    // The other user has to pass through this folder to reach LOCKED.
    chmod(root.c_str(), 0755);
    resultPath = MakeTempDir() + "/result.txt";
    // Opens the result folder to the other user, who must be able to create the result file in it.
    chmod(resultPath.substr(0, resultPath.rfind('/')).c_str(), 0777);
    listMask = "*.*";
    // RunOnMachine does not fit here, since the child has to change its user before the machine
    // starts. The group goes first because a process that has given up root may no longer change
    // it. Status 98 makes a failed change fail the test.
    EXPECT_EXIT(
        {
            if (asRoot && (setgid(65534) != 0 || setuid(65534) != 0)) std::exit(98);
            RunEntryOnMachine(root + "/LOCKED", {"--drive", "C=" + root}, "", ListFiles);
        },
        ExitedWithCode(0), "");
    EXPECT_EQ(ReadFile(resultPath), "0 0:");
    // Gives back the right to list the folder, without which an ordinary user could not clear it
    // away.
    chmod((root + "/LOCKED").c_str(), 0755);
}

// --- drive detection ---------------------------------------------------

void Detect() {
    kit->currentDir = dos::getdir(0);
    const std::string before(kit->currentDir.view());
    DetectDrives();
    // Takes any error that trying a drive has left pending, so that it cannot affect the getdir
    // call below.
    dos::ioresult();
    std::string out = std::to_string(kit->driveCount) + (kit->hasDriveB ? " B " : " - ");
    for (int i = 0; i < kit->driveCount; ++i) out += kit->driveLetters[i].view();
    // DetectDrives selects other drives on its way and must come back. A move is added to the
    // output, where no expected string allows for it.
    const std::string after(dos::getdir(0).view());
    if (after != before) out += " moved from " + before + " to " + after;
    Finish(out);
}

TEST(KitDriveDetection, LettersCountWhenSelectingThemChangesTheCurrentDirectoryOrTheyAreNotReady) {
    const std::string c = MakeTempDir(), d = MakeTempDir(), e = MakeTempDir();
    mkdir((c + "/WORK").c_str(), 0755);
    auto drive = [](char letter, const std::string& dir) { return std::string(1, letter) + "=" + dir; };
    struct Case { std::vector<std::string> options; std::string want; };
    // The strings hold the count, B or a dash, and the letters. With one floppy B keeps its letter
    // and is counted, though hasDriveB is false; the drive bar leaves it out later. The last case
    // shares two folders among five letters, which must still count separately.
    const Case cases[] = {
        {{"--floppies", "2", "--drive", drive('C', c), "--drive", drive('D', d)}, "4 B ABCD"},
        {{"--floppies", "1", "--drive", drive('C', c), "--drive", drive('D', d)}, "4 - ABCD"},
        {{"--drive", drive('C', c)}, "3 - ABC"},
        // A gap is a drive that is not ready: it keeps its letter, so E: has one too.
        {{"--drive", drive('C', c), "--drive", drive('E', e)}, "5 - ABCDE"},
        {{"--floppies", "2", "--drive", drive('C', c), "--drive", drive('H', e)}, "8 B ABCDEFGH"},
        {{"--drive", drive('C', c), "--drive", drive('D', d), "--drive", drive('E', e), "--drive", drive('F', d),
          "--drive", drive('G', e), "--drive", drive('H', d)},
         "8 - ABCDEFGH"},
    };
    // The run starts in a subfolder, so a detection that came back only to the root of C: would be
    // noticed.
    for (const Case& k : cases)
        EXPECT_EQ(RunOnMachine(k.options, "", Detect, c + "/WORK"), k.want) << k.options.size() << " options";
}

// --- text entry --------------------------------------------------------

std::string startText;

// Makes unprintable bytes readable in failures: "d:" becomes "643a". Going through unsigned char
// keeps byte 255 at "ff"; a signed char would be widened to more digits than the buffer holds.
std::string Hex(std::string_view s) {
    std::string out;
    char b[4];
    for (unsigned char ch : s) {
        std::snprintf(b, sizeof b, "%02x", ch);
        out += b;
    }
    return out;
}

// Reports the edited text in hex and adds a note if the viewport, the colour or the mouse cursor
// was not put back. The expected strings have no such note, so each editing case checks the
// clean-up as well.
void EditInABox() {
    StartGraphics();
    MouseStart(kit->graphDriver);
    DefaultColours();
    settextstyle(SMALL_FONT, HORIZ_DIR, 4);
    OpenDialog(170, 40, 390, 90, kit->blotColor, kit->foregroundColor, "ENTER TEXT:");
    // The string holds at most 255 characters. The case that starts with 254 therefore accepts the
    // "b" of "bcd" and drops the rest.
    ShortString<255> text(startText);
    EditLine(10, 25, text);
    // Back in whole-screen coordinates, in the foreground colour.
    ViewPortType view;
    getviewsettings(&view);
    const bool reset = view.left == 0 && view.top == 0 && view.right == getmaxx() && getcolor() == 15;
    Finish(Hex(text.view()) + (reset ? "" : " viewport left set") + (MouseDriverCursor().visible ? "" : " hidden"));
}

TEST(KitEditLine, KeysEditTheText) {
    struct Case { std::string start, script, want; };
    // The first case presses backspace once more than there are characters, which must do no harm
    // on an empty line. Esc gives the single character 255 whatever was typed, so the caller can
    // tell it from an empty entry.
    const Case cases[] = {
        {"abc", "key backspace\nkey backspace\nkey backspace\nkey backspace\nkey enter", ""},
        {"", "type d:\nkey enter", Hex("d:")},  // left as typed
        {"old", "type new\nkey esc", "ff"},
        {"", "key esc", "ff"},
        {"", "type x\nkey up\nkey f1\nkey left\ntype y\nkey enter", Hex("xy")},  // extended keys do nothing
        {std::string(254, 'a'), "type bcd\nkey enter", Hex(std::string(254, 'a') + "b")},
        {"", "type  a b\nkey enter", Hex(" a b")},
        {"", "key enter", ""},
    };
    for (const Case& c : cases) {
        startText = c.start;
        EXPECT_EQ(RunOnMachine({}, c.script, EditInABox, MakeTempDir()), c.want) << c.script;
    }
}

TEST(KitEditLine, OldTextVanishesIntoTheBox) {
    startText = "";
    const std::string dir = MakeTempDir();
    // The text result is not used; the two screenshots are the evidence. The first is taken when
    // all four letters have been erased, the second after one new letter.
    RunOnMachine({}, "type WIDE\nkey backspace\nkey backspace\nkey backspace\nkey backspace\n"
                     "screenshot erased.png\ntype I\nscreenshot typed.png\nkey enter",
                 EditInABox, dir);
    Image erased, typed;
    ASSERT_TRUE(ReadPng(dir + "/erased.png", erased));
    ASSERT_TRUE(ReadPng(dir + "/typed.png", typed));
    int inkErased = 0, inkTyped = 0;
    // The area lies inside the box's edges and below its title. On the erased picture any colour
    // but the fill counts, so leftovers of a caret would show too; on the typed one only the
    // foreground counts.
    for (int y = 62; y <= 88; ++y)
        for (int x = 172; x <= 388; ++x) {
            inkErased += erased.At(x, y) != kPalette16[4];
            inkTyped += typed.At(x, y) == kPalette16[15];
        }
    EXPECT_EQ(inkErased, 0) << "the line is the box's solid fill again";
    EXPECT_GT(inkTyped, 3);
}

// --- the message box ---------------------------------------------------

void MessageAfterAnEarlyClick() {
    StartGraphics();
    MouseStart(kit->graphDriver);
    DefaultColours();
    settextstyle(SMALL_FONT, HORIZ_DIR, 4);
    // Neighbouring pixels differ by 7 across and 3 down, modulo 16, so a background put back one
    // pixel off would show as changed.
    for (int y = 0; y <= getmaxy(); ++y)  // a picture that shows any change
        for (int x = 0; x <= getmaxx(); ++x) putpixel(x, y, (x * 7 + y * 3) % 16);
    // A click that ends before the message appears.
    MouseRegs regs{};
    // Bit 0 of bx is the left button. The two loops use up the script's first click, press and
    // release, so ReportIoError starts with the button up and has to wait for a click of its own.
    do MouseGetState(regs); while (!(regs.bx & 1));
    do MouseGetState(regs); while (regs.bx & 1);
    std::vector<unsigned> before;
    for (int y = 0; y <= getmaxy(); ++y)
        for (int x = 0; x <= getmaxx(); ++x) before.push_back(getpixel(x, y));
    // 258 is 256 + 2, and 2 is the DOS code for a file not found. Together with the test for 256,
    // which shows nothing, this fixes that the low byte decides.
    ReportIoError(258);
    int changed = 0;
    size_t i = 0;
    // Must visit the pixels in the same order as the loop that filled before, because i simply
    // counts along.
    for (int y = 0; y <= getmaxy(); ++y)
        for (int x = 0; x <= getmaxx(); ++x) changed += getpixel(x, y) != before[i++];
    ViewPortType view;
    getviewsettings(&view);
    Finish(std::to_string(changed) + " changed" + (MouseDriverCursor().visible ? ", shown" : ", hidden") +
           (view.left == 0 && view.right == getmaxx() ? "" : ", viewport left set"));
}

TEST(KitMessage, WaitsForALaterReleaseAndRestoresTheScreen) {
    const std::string dir = MakeTempDir();
    // The first click is spent by the entry before the message opens. The screenshot can be taken
    // only while the box is still waiting; the second click then closes it.
    const std::string got = RunOnMachine(
        {}, "click 500 400\nwait 200\nscreenshot shown.png\nclick 300 60\nwait 100", MessageAfterAnEarlyClick, dir);
    EXPECT_EQ(got, "0 changed, shown");
    Image shown;
    ASSERT_TRUE(ReadPng(dir + "/shown.png", shown)) << "the early click closed the message";
    // The box in the icon colour with its light and dark edges, the text in
    // the foreground colour from (175, 45).
    EXPECT_EQ(shown.At(170, 40), kPalette16[15]);
    EXPECT_EQ(shown.At(390, 90), kPalette16[0]);
    EXPECT_EQ(shown.At(300, 80), kPalette16[9]);
    // Measures how much text there is and where it starts. The first column may be 175 or 176
    // because a glyph can begin a pixel in; the start value of 1000 would fail the upper bound if
    // no text were found.
    int ink = 0, left = 1000;
    for (int y = 45; y <= 56; ++y)
        for (int x = 172; x <= 388; ++x)
            if (shown.At(x, y) == kPalette16[15]) {
                ++ink;
                left = std::min(left, x);
            }
    EXPECT_GT(ink, 40) << "FILE NOT FOUND";
    EXPECT_GE(left, 175);
    EXPECT_LE(left, 176);
}

void NoMessageFor(int code) {
    StartGraphics();
    MouseStart(kit->graphDriver);
    DefaultColours();
    // On a cleared screen any pixel that is not 0 must come from a message.
    cleardevice();
    ReportIoError(code);
    int painted = 0;
    for (int y = 0; y <= getmaxy(); ++y)
        for (int x = 0; x <= getmaxx(); ++x) painted += getpixel(x, y) != 0;
    Finish(std::to_string(painted));
}
// The entry is passed as a plain function pointer, so each code needs its own function without
// parameters.
void NoMessageFor0() { NoMessageFor(0); }
void NoMessageFor256() { NoMessageFor(256); }

TEST(KitMessage, SuccessShowsNothingAndDoesNotWait) {
    // With no script input left, a wait for a click would end the run with 3.
    EXPECT_EQ(RunOnMachine({}, "", NoMessageFor0, MakeTempDir()), "0");
    EXPECT_EQ(RunOnMachine({}, "", NoMessageFor256, MakeTempDir()), "0");
}

// --- the desktop on a disk that fails ---------------------------------

std::string vanishingDisk;

// Sets what drawing the desktop reads: graphics, mouse, colours, font, mask and current folder.
// The folder is asked for here, while the disk still answers, which matters to the entry that
// deletes it next.
void StartDesk() {
    StartGraphics();
    MouseStart(kit->graphDriver);
    DefaultColours();
    settextstyle(SMALL_FONT, HORIZ_DIR, 4);
    kit->fileMask = "*.*";
    kit->currentDir = dos::getdir(0);
}

void DrawOnAVanishedDisk() {
    StartDesk();
    // Deletes the whole disk, current folder included, under the running machine. The script is
    // empty, so a message that waited for a click would end the run with a status other than 0.
    std::filesystem::remove_all(vanishingDisk);
    BuildFileList();
    DrawDesktop();
    DrawIconGrid();
    // The frame's first pixel is light and its last one dark, so the two probes show that the
    // drawing reached both ends.
    const bool framed = getpixel(0, 0) == 15 && getpixel(getmaxx(), getmaxy()) == 0;
    Finish(std::to_string(kit->fileCount) + " entries, label \"" + std::string(kit->selected.name.view()) + "\", " +
           (framed ? "framed" : "no frame") + (MouseDriverCursor().visible ? ", shown" : ", hidden"));
}

TEST(KitRobustness, ADiskThatVanishedStillDraws) {
    const std::string dir = MakeTempDir();
    // A folder inside dir stands for the disk, so removing it leaves dir itself in place.
    vanishingDisk = dir + "/disk";
    std::filesystem::create_directories(vanishingDisk + "/SUB");
    Touch(vanishingDisk + "/SUB/A.TXT");
    EXPECT_EQ(RunOnMachine({"--drive", "C=" + vanishingDisk + ":GONE"}, "", DrawOnAVanishedDisk, vanishingDisk + "/SUB"),
              "0 entries, label \"\", framed, shown");
}

// An error left pending when the work area is drawn is shown in a message
// that waits for a click; the drawing then goes on.
void DrawWithAPendingError() {
    StartDesk();
    BuildFileList();
    // Raised after the list is built, so that DrawDesktop is the first to meet the error.
    dos::chdir("Q:");  // invalid drive, 15
    DrawDesktop();
    DrawIconGrid();
    const bool framed = getpixel(0, 0) == 15 && getpixel(getmaxx(), getmaxy()) == 0;
    // The message box has colour 9 at this point, as the screenshot check confirms, so any other
    // colour means that it has been taken away.
    const bool messageGone = getpixel(300, 80) != 9;
    Finish(std::string(framed ? "framed" : "no frame") + (messageGone ? "" : ", message left") +
           (MouseDriverCursor().visible ? ", shown" : ", hidden"));
}

TEST(KitRobustness, AnErrorPendingAtTheStatusTextsIsShownAndTheDrawingGoesOn) {
    const std::string dir = MakeTempDir();
    const std::string got = RunOnMachine({"--drive", "C=" + dir + ":DISK"},
                                         "wait 100\nscreenshot message.png\nclick 300 300\nwait 100",
                                         DrawWithAPendingError, dir);
    EXPECT_EQ(got, "framed, shown");
    Image message;
    ASSERT_TRUE(ReadPng(dir + "/message.png", message)) << "the message did not wait";
    EXPECT_EQ(message.At(170, 40), kPalette16[15]);
    EXPECT_EQ(message.At(300, 80), kPalette16[9]);
    int ink = 0;
    for (int y = 45; y <= 56; ++y)
        for (int x = 175; x <= 388; ++x) ink += message.At(x, y) == kPalette16[15];
    EXPECT_GT(ink, 40) << "INVALID DRIVE NUMBER";
    // Drawn up to the status boxes: the menu bar is there, the drive bar not yet.
    EXPECT_EQ(message.At(25, 25), kPalette16[15]);
    EXPECT_NE(message.At(248, 25), kPalette16[15]);
}

// The status texts show the disk services' figures of the current drive.
void StatusFigures() {
    StartDesk();
    DrawDesktop();
    const int y0 = getmaxy() - 22, y1 = getmaxy() - 9;
    // Packs a strip of the status line into a string, one character per pixel, so that two strips
    // can be compared with ==.
    auto capture = [&](int x0, int x1) {
        std::string pixels;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) pixels += char(getpixel(x, y));
        return pixels;
    };
    // Draws the text itself on a plain box in the same place and reads it back, so the comparison
    // needs no stored picture. This overwrites the status line, so what the kit drew must be
    // captured beforehand.
    auto expected = [&](int x0, int x1, int textX, const ShortString<40>& text) {
        FillBox(int16_t(x0), int16_t(y0), int16_t(x1 - x0), int16_t(y1 - y0), 1, SOLID_FILL, 1);
        setcolor(9);
        outtextxy(textX, getmaxy() - 20, text);
        return capture(x0, x1);
    };
    // Other processes write to the same disk meanwhile, so a figure counts
    // as shown when it lies between what the disk services answer just
    // before and just after the drawing.
    auto shownWithin = [&](const std::string& shown, int64_t a, int64_t b, int x0, int x1, int textX,
                           const char* prefix) {
        // Tries each whole kilobyte figure between the two readings: 10239 and 10241 bytes give 9
        // and 10. The limit of 100000 steps keeps the search finite in practice when the readings
        // lie far apart.
        const int64_t low = std::min(a, b) / 1024, high = std::max(a, b) / 1024;
        for (int64_t k = low; k <= high && k - low < 100000; ++k)
            if (shown == expected(x0, x1, textX, KilobyteText(prefix, k * 1024))) return true;
        return false;
    };
    bool sizeOk = false, freeOk = false;
    // A figure that matched once stays accepted, and the || below then skips its search. Up to
    // five attempts allow for a disk whose figures move during the drawing.
    for (int attempt = 0; attempt < 5 && !(sizeOk && freeOk); ++attempt) {
        const int64_t sizeBefore = dos::disksize(0), freeBefore = dos::diskfree(0);
        DrawWorkArea();
        // Both strips are read before either is compared, because the comparison draws over them.
        // Each is 192 columns wide, the first counted from the left edge of the screen and the
        // second from the right.
        const std::string size = capture(27, 218), free = capture(getmaxx() - 236, getmaxx() - 45);
        const int64_t sizeAfter = dos::disksize(0), freeAfter = dos::diskfree(0);
        sizeOk = sizeOk || shownWithin(size, sizeBefore, sizeAfter, 27, 218, 43, "SIZE: ");
        freeOk = freeOk || shownWithin(free, freeBefore, freeAfter, getmaxx() - 236, getmaxx() - 45,
                                       getmaxx() - 154, "FREE: ");
    }
    std::string out = sizeOk ? "size ok" : "size wrong";
    out += freeOk ? ", free ok" : ", free wrong";
    Finish(out);
}

TEST(KitDesktopFigures, TheStatusBoxesShowSizeAndFreeSpaceInKilobytes) {
    const std::string dir = MakeTempDir();
    EXPECT_EQ(RunOnMachine({"--drive", "C=" + dir}, "", StatusFigures, dir), "size ok, free ok");
}

}  // namespace
