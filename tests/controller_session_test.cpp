// twik as a person meets it: scripted presses and keys on the real program,
// then the bytes of the "twik.rec" it leaves and the pixels of its screen.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness.h"
#include "tests/settings_support.h"

namespace {

// Where things are on twik's screen: role icon k, colour and pattern
// swatch j (their centres), the close box.
std::string Role(int k) { return std::to_string(44 + 82 * k) + " 70"; }
// The swatch's left edge is at 25 + 34 * j and its centre 15 pixels further right, so Colour(3)
// gives "142 135", inside the swatch that begins at 127.
std::string Colour(int j) { return std::to_string(40 + 34 * j) + " 135"; }
// Uses the same columns as the colour row, 40 pixels lower. Twelve pattern swatches are drawn, so
// a j of 12 or more, such as the 13 used below, lands on the row but on no swatch.
std::string Pattern(int j) { return std::to_string(40 + 34 * j) + " 175"; }
// Carries its own newline, but the script in front of it must end its last line too, or the two
// would run together. The position suits the default adapter; the 1024 pixel wide test presses at
// 990 instead.
const char* const kCloseBox = "click 605 15\n";
// The values are icon positions for Role(), counted from the left, so their order must match the
// screen: kIcon is 3 and gives x 44 + 82 * 3 = 290.
enum { kBackground, kForeground, kBlot, kIcon, kDesk, kPatternTex, kDosPath };

// The file twik starts from in most cases: no role holds a value a press
// can give it by accident (0, 1, 3, 5, 15).
const SettingsRecord kStart = TestRecord(7, 9, 2, 14, 6, 11, "C:", "C:\\OLD");

// What a run leaves behind. Screenshots are not held here; Screenshot() reads them from
// result.dir, where the script's file names end up.
struct TwikRun {
    RunResult result;
    std::string file;  // "twik.rec" afterwards; empty when there is none
};

// Runs twik with its start directory C:\ holding `start` (or no file) and
// the script, followed by a press on the close box unless told otherwise.
TwikRun RunTwik(const std::string& script, const SettingsRecord* start, std::vector<std::string> options = {},
                bool thenCloseBox = true) {
    // A new directory for each run keeps cases apart: no case can find the record or the
    // screenshots of the one before.
    std::string dir = MakeTempDir();
    // A null start means twik finds no file, which is how the start screen test gets to see the
    // default settings.
    if (start) WriteFile(dir + "/twik.rec", RecordBytes(*start));
    ProgramRun run;
    run.binary = TWIK_BINARY;
    run.options = {"--headless", "--drive", "C=" + dir + ":SETTINGS"};
    // The caller's options come after the fixed ones; the cases use this to choose another display
    // adapter.
    run.options.insert(run.options.end(), options.begin(), options.end());
    // With thenCloseBox false the script itself has to bring the program to an end, unless the
    // case is about a run that does not end that way.
    run.script = script + (thenCloseBox ? kCloseBox : "");
    // Passed as twik's parameter, this makes the root of C: the directory whose file is read and
    // written, which is where the record was put above.
    run.dosWords = {"C:\\"};
    run.dir = dir;
    TwikRun out;
    out.result = RunProgram(run);
    if (std::filesystem::exists(dir + "/twik.rec")) out.file = ReadFile(dir + "/twik.rec");
    return out;
}

::testing::AssertionResult LeftRecord(const TwikRun& run, const SettingsRecord& want) {
    // The exit code is looked at first because a run that failed may leave the start record or
    // nothing at all, and its error text explains more than a difference in bytes would.
    if (run.result.exitCode != 0)
        return ::testing::AssertionFailure() << "exit code " << run.result.exitCode << ": " << run.result.err;
    // Catches a missing file too, since that gives an empty string. RecordOf() below is therefore
    // reached only with as many bytes as a record has.
    if (run.file.size() != sizeof(SettingsRecord))
        return ::testing::AssertionFailure() << "the file is " << run.file.size() << " bytes";
    // Compared as bytes, not field by field; the decoded fields serve the failure message alone.
    if (run.file != RecordBytes(want))
        return ::testing::AssertionFailure() << "left " << Describe(RecordOf(run.file)) << "\n wanted "
                                             << Describe(want);
    return ::testing::AssertionSuccess();
}

// EXPECT is used because gtest's ASSERT macros need a function that returns void. A failed read is
// reported, but the caller goes on with whatever the image then holds.
Image Screenshot(const TwikRun& run, const std::string& name) {
    Image image;
    EXPECT_TRUE(ReadPng(run.result.dir + "/" + name, image)) << name;
    return image;
}

}  // namespace

TEST(ControllerSession, PicksAColourAPatternAndAPathAndTheShellDrawsInThem) {
    // A swatch press only picks a value; the role press after it stores the value. The pattern
    // press comes after the first role press, so the reset it causes cannot touch the background
    // already set to 3.
    std::string script = "click " + Colour(3) + "\nclick " + Role(kBackground) + "\n" +
                         "click " + Pattern(5) + "\nclick " + Role(kPatternTex) + "\n" +
                         "click " + Role(kDosPath) + "\n";
    // The count is the length of kStart's path, six characters. The cases below that empty the
    // entry also send six, so a new start path means changing them together.
    for (int i = 0; i < 6; ++i) script += "key backspace\n";  // "C:\OLD" out of the entry first
    script += "type c:\\tools\\dos\nkey enter\n";
    TwikRun twik = RunTwik(script, &kStart);
    // Roles that were not pressed must come back with kStart's values, so only the three changes
    // are stated.
    SettingsRecord want = kStart;
    want.backgroundColor = 3;
    want.deskPattern = 5;
    want.dosPath.assign("C:\\TOOLS\\DOS");
    // Fatal, because the second half draws from this very file and would only repeat the failure
    // in a less clear form.
    ASSERT_TRUE(LeftRecord(twik, want));

    // The second program runs on the directory twik has just written to. This ties the two
    // together: what one writes, the other must read and draw.
    ProgramRun qeb;
    qeb.options = {"--headless", "--drive", "C=" + twik.result.dir};
    qeb.script = "screenshot desk.png\nclick 605 15\n";
    qeb.dir = twik.result.dir;
    RunResult shell = RunProgram(qeb);
    ASSERT_EQ(shell.exitCode, 0) << shell.err;
    Image desk;
    ASSERT_TRUE(ReadPng(shell.dir + "/desk.png", desk));
    EXPECT_TRUE(DesktopDrawnIn(desk, want, 479, 296, 296));
    EXPECT_EQ(shell.out.find("SETTING FILE"), std::string::npos);
}

// Each case: presses from twik's start (kStart, no picks yet), then the
// close box; the record left must be kStart with `change` made to it.
struct PressCase {
    const char* what;
    // Without line ends; the loop that builds the script adds one to each.
    std::vector<std::string> presses;  // script lines
    // Is handed a copy of kStart and makes the expected differences to it. An empty body therefore
    // says that the presses must change nothing. A plain function pointer is enough because the
    // lambdas capture nothing.
    void (*change)(SettingsRecord&);
    // Last and with a default, so that cases on the usual adapter can leave it out.
    std::vector<std::string> options = {};
};

// Many cases probe edges. Column j begins at 25 + 34 * j: column 14 at 501 and column 15 at 535,
// so x 534 falls in the gap between them. Role icons reach 15 pixels to either side of their
// centre: the first, centred on 44, covers x 29 to 59, and the next begins at 111.
TEST(ControllerSession, SwatchAndIconPressesSetTheRoles) {
    // The button text is appended as it is, so it has to bring its own leading space, as in "
    // right".
    auto click = [](const std::string& at, const char* button = "") { return "click " + at + button; };
    // The rule behind the expected values: a press inside the swatch zone first puts the picks
    // back to colour 0 and pattern 1, then takes the swatch it hit, if there is one. So colour 3
    // followed by PATTERN TEX stores 1, and pattern 5 followed by DESK COLOR stores 0. Before the
    // first such press the pattern pick is 0, not 1. A press outside the zone leaves the picks
    // alone, which is why y 119 keeps colour 3 while y 151 loses it.
    const PressCase cases[] = {
        {"a role before any swatch takes colour 0", {click(Role(kBackground))},
         [](SettingsRecord& r) { r.backgroundColor = 0; }},
        {"PATTERN TEX before any swatch takes pattern 0 (empty)", {click(Role(kPatternTex))},
         [](SettingsRecord& r) { r.deskPattern = 0; }},
        {"colour 3 then PATTERN TEX gives pattern 1, not 3", {click(Colour(3)), click(Role(kPatternTex))},
         [](SettingsRecord& r) { r.deskPattern = 1; }},
        {"pattern 5 then DESK COLOR gives colour 0", {click(Pattern(5)), click(Role(kDesk))},
         [](SettingsRecord& r) { r.deskColor = 0; }},
        {"every role takes the colour picked",
         {click(Colour(1)), click(Role(kForeground)), click(Colour(3)), click(Role(kBlot)), click(Colour(5)),
          click(Role(kIcon)), click(Colour(15)), click(Role(kDesk))},
         [](SettingsRecord& r) { r.foregroundColor = 1, r.blotColor = 3, r.iconColor = 5, r.deskColor = 15; }},
        {"the pattern row at column 13 picks nothing and resets the pattern to 1",
         {click(Pattern(5)), click(Pattern(13)), click(Role(kPatternTex))},
         [](SettingsRecord& r) { r.deskPattern = 1; }},
        {"the pattern row at column 13 resets the colour to 0",
         {click(Colour(3)), click(Pattern(13)), click(Role(kIcon))}, [](SettingsRecord& r) { r.iconColor = 0; }},
        {"the colour row at column 13 picks 13", {click(Colour(13)), click(Role(kIcon))},
         [](SettingsRecord& r) { r.iconColor = 13; }},
        {"x 25 is outside the swatch rows: not even the reset", {click(Colour(3)), click("25 135"), click(Role(kBackground))},
         [](SettingsRecord& r) { r.backgroundColor = 3; }},
        {"x 556 is outside the swatch rows", {click(Colour(3)), click("556 135"), click(Role(kBackground))},
         [](SettingsRecord& r) { r.backgroundColor = 3; }},
        {"column 0 reacts from x 26", {click(Pattern(5)), click("26 175"), click(Role(kPatternTex))},
         [](SettingsRecord& r) { r.deskPattern = 0; }},
        {"column 15 reacts from x 535", {click("535 135"), click(Role(kBackground))},
         [](SettingsRecord& r) { r.backgroundColor = 15; }},
        {"between columns 14 and 15 there is no column", {click(Colour(3)), click("534 135"), click(Role(kBackground))},
         [](SettingsRecord& r) { r.backgroundColor = 0; }},
        {"y 120 and y 150 are the colour row", {click("176 120"), click(Role(kBackground)), click("210 150"), click(Role(kIcon))},
         [](SettingsRecord& r) { r.backgroundColor = 4, r.iconColor = 5; }},
        {"y 119 is outside the swatch rows", {click(Colour(3)), click("176 119"), click(Role(kBackground))},
         [](SettingsRecord& r) { r.backgroundColor = 3; }},
        {"y 151 is neither row: the picks reset", {click(Colour(3)), click("176 151"), click(Role(kBackground))},
         [](SettingsRecord& r) { r.backgroundColor = 0; }},
        {"y 156 on a pattern swatch only resets the picks", {click(Pattern(5)), click("210 156"), click(Role(kPatternTex))},
         [](SettingsRecord& r) { r.deskPattern = 1; }},
        {"y 188 on a pattern swatch picks it", {click("210 188"), click(Role(kPatternTex))},
         [](SettingsRecord& r) { r.deskPattern = 5; }},
        {"y 191 is outside the swatch rows", {click(Pattern(5)), click("210 191"), click(Role(kPatternTex))},
         [](SettingsRecord& r) { r.deskPattern = 5; }},
        {"between the icons nothing changes", {click(Colour(3)), click("85 70"), click("558 70")},
         [](SettingsRecord&) {}},
        {"y 54, the icons' top row, is outside the role row", {click(Colour(3)), click("44 54"), click("44 84")},
         [](SettingsRecord&) {}},
        {"y 55 and y 83 are the role row", {click(Colour(3)), click("44 55"), click(Colour(5)), click("126 83")},
         [](SettingsRecord& r) { r.backgroundColor = 3, r.foregroundColor = 5; }},
        {"an icon's own extent: x 29 and x 59, not x 60",
         {click(Colour(3)), click("29 70"), click(Colour(5)), click("60 70"), click("59 62")},
         [](SettingsRecord& r) { r.backgroundColor = 5; }},
        {"a right-button press sets the role too", {click(Colour(3)), click(Role(kDesk), " right")},
         [](SettingsRecord& r) { r.deskColor = 3; }},
        {"a right-button press picks a swatch", {click(Colour(3), " right"), click(Role(kBlot))},
         [](SettingsRecord& r) { r.blotColor = 3; }},
        {"Esc in the DOS path entry keeps the path",
         {click(Role(kDosPath)), "key backspace", "type xyz", "key esc"}, [](SettingsRecord&) {}},
        {"a path typed in lower case is kept in upper case, only a to z changed",
         {click(Role(kDosPath)), "key backspace", "key backspace", "key backspace", "key backspace", "key backspace",
          "key backspace", "type d:\\dos_6.22\\{ab}~", "key enter"},
         [](SettingsRecord& r) { r.dosPath.assign("D:\\DOS_6.22\\{AB}~"); }},
        {"an empty path is a path", {click(Role(kDosPath)), "key backspace", "key backspace", "key backspace",
          "key backspace", "key backspace", "key backspace", "key enter"},
         [](SettingsRecord& r) { r.dosPath.assign(""); }},
        {"both buttons down: the wait ends when both are up",
         {click(Colour(3)), "move " + Role(kBackground), "press left", "press right", "wait 50", "release left",
          "wait 50", "release right", "wait 50"},
         [](SettingsRecord& r) { r.backgroundColor = 3; }},
        {"both buttons down, the right one let go first",
         {click(Colour(5)), "move " + Role(kIcon), "press right", "press left", "wait 50", "release right",
          "wait 50", "release left", "wait 50"},
         [](SettingsRecord& r) { r.iconColor = 5; }},
        {"both buttons on a swatch", {"move " + Colour(3), "press left", "press right", "wait 50", "release left",
          "release right", "wait 50", click(Role(kBackground))},
         [](SettingsRecord& r) { r.backgroundColor = 3; }},
        {"with two colours, columns 2 to 15 pick nothing", {click(Colour(2)), click(Role(kBackground)),
          click(Colour(15)), click(Role(kIcon))},
         [](SettingsRecord& r) { r.backgroundColor = 0, r.iconColor = 0; }, {"--adapter", "cga"}},
        {"with two colours, column 1 picks 1", {click(Colour(1)), click(Role(kBackground))},
         [](SettingsRecord& r) { r.backgroundColor = 1; }, {"--adapter", "cga"}},
    };
    for (const PressCase& c : cases) {
        std::string script;
        for (const std::string& line : c.presses) script += line + "\n";
        TwikRun run = RunTwik(script, &kStart, c.options);
        SettingsRecord want = kStart;
        c.change(want);
        // Not fatal, so one bad case does not hide those after it; the script is printed so that
        // the case can be replayed by hand.
        EXPECT_TRUE(LeftRecord(run, want)) << c.what << "\n" << script;
    }
}

// Role presses wait for the release, the close box does not. The script stops with the button
// held, so an exit code of 0 can only come from the press itself, and the blot colour set just
// before must already be in the file.
TEST(ControllerSession, ThePressOnTheCloseBoxEndsItAtOnceAndWritesTheLastValues) {
    TwikRun run = RunTwik("click " + Colour(3) + "\nclick " + Role(kBlot) + "\nmove 605 15\npress left\n", &kStart,
                          {}, false);
    SettingsRecord want = kStart;
    want.blotColor = 3;
    EXPECT_TRUE(LeftRecord(run, want)) << "the button is still down when it ends";
}

TEST(ControllerSession, OnlyTheCloseBoxEndsIt) {
    // Each pair of cases stands on either side of one edge, which puts the box at x 597 to 614 and
    // y 7 to 24, edges included.
    struct Case { int x, y; bool ends; };
    const Case cases[] = {
        {596, 15, false}, {597, 15, true}, {614, 15, true}, {615, 15, false},
        {605, 6, false},  {605, 7, true},  {605, 24, true}, {605, 25, false},
    };
    for (const Case& c : cases) {
        // The wait gives the program time to act on the press before the script runs out.
        TwikRun run = RunTwik("click " + std::to_string(c.x) + " " + std::to_string(c.y) + "\nwait 100\n", &kStart,
                              {}, false);
        // 3 is the code expected from a run whose script is used up while the program is still
        // going, so it shows that the press did not end it.
        EXPECT_EQ(run.result.exitCode, c.ends ? 0 : 3) << c.x << ", " << c.y << ": " << run.result.err;
    }
}

TEST(ControllerSession, AWindowCloseWritesTheSettingsAlsoFromInsideThePathEntry) {
    // The wait lets the role press be dealt with before the window is closed; otherwise the new
    // icon colour might not be set yet.
    TwikRun plain = RunTwik("click " + Colour(3) + "\nclick " + Role(kIcon) + "\nwait 100\nclose\n", &kStart, {}, false);
    SettingsRecord want = kStart;
    want.iconColor = 3;
    EXPECT_TRUE(LeftRecord(plain, want));

    // Here the close arrives while the entry waits for keys. The icon colour set earlier must be
    // saved, but the path stays "C:\OLD" because no Enter accepted the typed text.
    TwikRun editing = RunTwik("click " + Colour(3) + "\nclick " + Role(kIcon) + "\nclick " + Role(kDosPath) +
                                  "\ntype abc\nwait 100\nclose\n", &kStart, {}, false);
    EXPECT_TRUE(LeftRecord(editing, want)) << "the path being typed is not taken";
}

TEST(ControllerSession, TheStartDirectoryDecidesWhichFileIsUsed) {
    // These cases set the host folder and the parameters themselves, which RunTwik() fixes, so the
    // test fills in a ProgramRun of its own.
    struct Case {
        const char* what;
        const char* cwd;                 // host folder twik starts in, under the drive
        std::vector<std::string> words;  // its DOS command line
        const char* used;                // folder whose file it reads and writes
    };
    const Case cases[] = {
        {"no parameter: the current directory", "sub", {}, "sub"},
        {"a parameter names the directory", "", {"C:\\SUB"}, "sub"},
        {"a missing directory: the one it started in", "sub", {"C:\\MISSING"}, "sub"},
        {"the root as the parameter", "sub", {"C:\\"}, ""},
        {"further parameters are ignored", "", {"C:\\SUB", "C:\\"}, "sub"},
    };
    // Differs from kStart, so reading the wrong file shows up in the bytes written as well as in
    // where they are written.
    const SettingsRecord other = TestRecord(1, 1, 1, 1, 1, 1, "B:", "B:\\");
    for (const Case& c : cases) {
        std::string dir = MakeTempDir();
        std::filesystem::create_directory(dir + "/sub");
        // Both folders get a file, and the one that should be used gets kStart. The std::string
        // around c.used makes this a comparison of text; two char pointers would be compared by
        // address. For the empty folder name the path has a double slash, which the host reads as
        // one.
        for (const char* folder : {"", "sub"})
            WriteFile(dir + "/" + folder + "/twik.rec", RecordBytes(folder == std::string(c.used) ? kStart : other));
        ProgramRun run;
        run.binary = TWIK_BINARY;
        run.options = {"--headless", "--drive", "C=" + dir};
        run.script = "click " + Colour(3) + "\nclick " + Role(kBackground) + "\n" + kCloseBox;
        run.dosWords = c.words;
        run.dir = dir + "/" + c.cwd;
        RunResult result = RunProgram(run);
        EXPECT_EQ(result.exitCode, 0) << c.what << ": " << result.err;
        SettingsRecord want = kStart;
        want.backgroundColor = 3;
        // Both files are checked: the one in use must show the new background, and the other must
        // still hold the bytes it was given, so a stray write fails too.
        for (const char* folder : {"", "sub"}) {
            std::string bytes = ReadFile(dir + "/" + folder + "/twik.rec");
            EXPECT_EQ(bytes, RecordBytes(folder == std::string(c.used) ? want : other))
                << c.what << ": the file in \"" << folder << "\" holds " << Describe(RecordOf(bytes));
        }
    }
}

// The host's disk size and free space change from machine to machine and
// from run to run: the golden frame has the digits after "SIZE: " and
// "FREE: " wiped to the status boxes' fill.
Image WithoutDiskFigures(Image image, int maxY, uint32_t fill) {
    // Rows are counted up from the bottom of the drawn area, so a maxY of 115 wipes rows 95 to
    // 103. Both columns of figures are wiped from the first digit's place to the end of the space
    // they may fill, however many digits there are.
    for (int y = maxY - 20; y <= maxY - 12; ++y)
        for (auto [from, to] : {std::pair{79, 218}, std::pair{520, 594}})
            for (int x = from; x <= to; ++x) {
                // Three bytes per pixel, row after row: in an image 640 wide, x 79 on row 95
                // starts at byte (95 * 640 + 79) * 3 = 182637. The cast comes before the
                // multiplication so that it is done in size_t.
                size_t at = (size_t(y) * image.width + x) * 3;
                // The fill holds red in its high byte and blue in its low one, while the image
                // stores red first: 0x123456 is written as 0x12, 0x34, 0x56.
                image.rgb[at] = uint8_t(fill >> 16), image.rgb[at + 1] = uint8_t(fill >> 8), image.rgb[at + 2] = uint8_t(fill);
            }
    // The image came in by value, so the caller's screenshot keeps its figures and can still be
    // used for other checks.
    return image;
}

TEST(ControllerScreen, StartsWithThePreviewTheIconsAndTheSwatches) {
    TwikRun run = RunTwik("screenshot start.png\n", nullptr);
    // Fatal, since without a finished run there is no screenshot worth looking at.
    ASSERT_EQ(run.result.exitCode, 0) << run.result.err;
    Image start = Screenshot(run, "start.png");
    EXPECT_TRUE(MatchesGolden(WithoutDiskFigures(start, 115, kPalette16[1]), "twik_start"));
    EXPECT_TRUE(DesktopDrawnIn(start, DefaultSettings(), 115, 296, 44));
    // Two probes per swatch: the centre shows the colour itself, the left edge the outline. For
    // swatch 1 both are the same colour.
    for (int j = 0; j < 16; ++j) {
        EXPECT_EQ(start.At(40 + 34 * j, 135), kPalette16[j]) << "colour swatch " << j;
        EXPECT_EQ(start.At(25 + 34 * j, 135), kPalette16[1]) << "colour swatch " << j << " outlined in the desk colour";
    }
    // Looks at an 8 by 8 block around each centre, for j = 0 at x 36 to 43 and y 165 to 172.
    // PatternBit() is given screen coordinates, so a pattern shifted to start at its swatch's
    // corner would not pass. The check is fatal, as one wrong pattern could otherwise report up to
    // 64 pixels.
    for (int j = 0; j < 12; ++j)
        for (int y = 165; y < 173; ++y)
            for (int x = 36 + 34 * j; x < 44 + 34 * j; ++x)
                ASSERT_EQ(start.At(x, y), PatternBit(j, x, y) ? kPalette16[15] : kPalette16[0])
                    << "pattern swatch " << j << " at " << x << ", " << y;
    EXPECT_EQ(start.At(25, 175), kPalette16[15]) << "pattern swatches outlined in the highest colour";
    EXPECT_EQ(start.At(300, 230), kPalette16[0]) << "nothing below the swatches";
    EXPECT_NE(run.result.out.find("ZORVEL v2.0 GUI set up controller"), std::string::npos) << run.result.out;
}

// twik never asks for the wheel: notches over its preview change nothing,
// and a press after them is an ordinary press.
TEST(ControllerScreen, TheWheelDoesNothing) {
    TwikRun run = RunTwik("screenshot before.png\nmove 300 70\nwheel down 3\nwheel up\nwait 100\n"
                          "screenshot after.png\nclick " + Colour(3) + "\nclick " + Role(kDesk) + "\n",
                          &kStart);
    ASSERT_EQ(run.result.exitCode, 0) << run.result.err;
    Image before = Screenshot(run, "before.png"), after = Screenshot(run, "after.png");
    // The whole frame is compared, so a change anywhere on the screen counts, not just one in the
    // preview.
    EXPECT_EQ(before.rgb, after.rgb);
    SettingsRecord want = kStart;
    want.deskColor = 3;
    EXPECT_TRUE(LeftRecord(run, want));
}

TEST(ControllerScreen, With256ColoursTheColourRowRunsOffTheScreen) {
    // 1024 x 768: the close box follows the right edge; columns past 15
    // lie outside the swatch zone.
    TwikRun run = RunTwik("screenshot wide.png\nclick 550 135\nclick " + Role(kBackground) + "\nclick 990 15\n",
                          &kStart, {"--adapter", "8514"}, false);
    // The press at x 550 is on the centre of column 15, 40 + 34 * 15, the last column inside the
    // swatch zone.
    SettingsRecord want = kStart;
    want.backgroundColor = 15;
    ASSERT_TRUE(LeftRecord(run, want));
    Image wide = Screenshot(run, "wide.png");
    ASSERT_EQ(wide.width, 1024);
    EXPECT_EQ(wide.At(25 + 34 * 29 + 15, 135), wide.At(25 + 34 * 29 + 15, 136)) << "swatch 29 is drawn";
    EXPECT_NE(wide.At(25 + 34 * 29 + 15, 135), wide.At(25 + 34 * 28 + 15, 135)) << "swatches 28 and 29 differ";
    EXPECT_EQ(wide.At(1023, 135), wide.At(1023, 136)) << "the row reaches the right edge";
    // With 16 colours the highest colour and white are one and the same; with 256 they part, and
    // this settles which of the two the outline follows.
    EXPECT_EQ(wide.At(25, 175), kPalette16[15]) << "the pattern swatches are outlined in white, not black";
    EXPECT_EQ(wide.At(40 + 34, 175), kPalette16[15]) << "the solid pattern swatch is white";
}

// Both presses are in the role row. The right one sets the desk colour to 3; the left one, at x
// 85, is halfway between two icons and sets nothing, yet it must bring the rest of the screen up
// to the new colour.
TEST(ControllerScreen, ARightPressRepaintsOnlyTheWorkAreaAndTheIcons) {
    TwikRun run = RunTwik("click " + Colour(3) + "\nclick " + Role(kDesk) + " right\nwait 100\nscreenshot right.png\n" +
                              "click 85 70\nwait 100\nscreenshot left.png\n", &kStart);
    SettingsRecord want = kStart;
    want.deskColor = 3;
    ASSERT_TRUE(LeftRecord(run, want));
    // The flag tells which colour a probe must show after the right press; after the left press
    // all four must show the new one.
    struct Probe { int x, y; const char* what; bool repaintedByRight; };
    const Probe probes[] = {
        {603, 15, "close box", false},
        {25, 135, "colour swatch outline", false},
        {560, 12, "title bar", true},
        {200, 104, "status box", true},
    };
    Image right = Screenshot(run, "right.png"), left = Screenshot(run, "left.png");
    for (const Probe& p : probes) {
        // 3 is the new desk colour, 2 the one that parts not yet repainted still show.
        EXPECT_EQ(right.At(p.x, p.y), kPalette16[p.repaintedByRight ? 3 : 2]) << p.what << " after the right press";
        EXPECT_EQ(left.At(p.x, p.y), kPalette16[3]) << p.what << " after a left press in the role row";
    }
}

// A role press acts when its button is let go, also after presses outside
// every zone whose releases are still counted: one the loop saw, and one
// so quick that no poll saw the button down.
TEST(ControllerScreen, ARolePressActsWhenItsButtonIsLetGo) {
    // The first script waits after its click, the second leaves no pause between press and
    // release. The pause is what decides whether a poll can see the button down.
    const std::pair<const char*, const char*> before[] = {
        {"a click outside every zone", "click 300 300\nwait 100\n"},
        {"a press and release no poll saw", "move 300 300\npress left\nrelease left\n"},
    };
    for (const auto& [what, presses] : before) {
        // The first screenshot is taken with the button still held and the second after its
        // release, with a wait before each so that the program has had time to paint.
        TwikRun run = RunTwik("click " + Colour(3) + "\nwait 100\n" + presses + "move " + Role(kDesk) +
                                  "\npress left\nwait 100\nscreenshot held.png\nrelease left\nwait 100\n" +
                                  "screenshot after.png\n", &kStart);
        SettingsRecord want = kStart;
        want.deskColor = 3;
        ASSERT_TRUE(LeftRecord(run, want)) << what;
        // The point lies in the title bar, which is drawn in the desk colour, so it shows whether
        // the role has changed yet.
        EXPECT_EQ(Screenshot(run, "held.png").At(560, 12), kPalette16[kStart.deskColor]) << what << ": while held";
        EXPECT_EQ(Screenshot(run, "after.png").At(560, 12), kPalette16[3]) << what << ": after the release";
    }
}

TEST(ControllerScreen, ThePathEntryOpensInTheBlotAndIconColours) {
    TwikRun run = RunTwik("click " + Role(kDosPath) + "\nwait 100\nscreenshot entry.png\nkey esc\nwait 100\nscreenshot after.png\n", &kStart);
    ASSERT_TRUE(LeftRecord(run, kStart));
    Image entry = Screenshot(run, "entry.png"), after = Screenshot(run, "after.png");
    EXPECT_EQ(entry.At(300, 80), kPalette16[kStart.blotColor]) << "the box's solid fill";
    // One pixel of the icon colour in this small window at the start of the text is enough; the
    // shapes of the letters are not tested here.
    bool iconText = false;
    for (int y = 65; y < 73; ++y)
        for (int x = 185; x < 200; ++x) iconText = iconText || entry.At(x, y) == kPalette16[kStart.iconColor];
    EXPECT_TRUE(iconText) << "\">\" and the path in the icon colour";
    EXPECT_TRUE(DesktopDrawnIn(after, kStart, 115, 296, 44)) << "the preview repainted after the entry";
}

// Colours above the mode's highest are shown masked to it, as the graphics
// library does (17 as 1, -1 as 15); a fill style outside 0 to 11 is refused
// by the library, so that fill keeps the one set before it. The values
// themselves are kept and written back as they stand.
TEST(ControllerScreen, OutOfRangeValuesDrawWithoutHarmAndAreKept) {
    // In a 16 colour mode the mask is 15, so a colour of 40 would be shown as 8, the low four bits
    // of its value.
    const SettingsRecord odd = TestRecord(17, 40, -1, 300, 4, 9, "C:", "C:\\");
    TwikRun run = RunTwik("screenshot odd.png\n", &odd);
    // Checked before the drawing: the values must come back as they were read, not as they were
    // masked for the screen.
    ASSERT_TRUE(LeftRecord(run, odd));
    EXPECT_TRUE(DesktopDrawnIn(Screenshot(run, "odd.png"), odd, 115, 296, 44));
    // The same rule with other values: -5 is shown as 11 and 16 as 0. -32768 and 32767 are the
    // ends of the signed 16-bit range.
    const SettingsRecord negative = TestRecord(-5, -3, 16, -32768, 32767, 255, "C:", "C:\\");
    TwikRun again = RunTwik("screenshot odd.png\n", &negative);
    ASSERT_TRUE(LeftRecord(again, negative));
    EXPECT_TRUE(DesktopDrawnIn(Screenshot(again, "odd.png"), negative, 115, 296, 44));
}

// Ctrl-C (SIGINT) must not end twik; SIGTERM ends it like the close box,
// with the settings written.
TEST(ControllerSignals, CtrlCIsIgnoredAndSigtermWritesTheSettings) {
    // Starts the program by hand instead of through the harness, because the signals need its
    // process id while it is still running.
    std::string dir = MakeTempDir();
    WriteFile(dir + "/twik.rec", RecordBytes(kStart));
    std::string longWait;
    // The waits must outlast the whole test: a script that ran out would end the program by itself
    // and look like an effect of the signal.
    for (int i = 0; i < 20; ++i) longWait += "wait 9999999\n";
    WriteFile(dir + "/script.txt", longWait);
    int outPipe[2];
    ASSERT_EQ(pipe(outPipe), 0);
    // Empties the output buffers before the fork, so that the child does not start with a copy of
    // text still waiting to be written.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(outPipe[1], 1);
        close(outPipe[0]);
        // Also makes the relative name script.txt below work. The child leaves through _exit so
        // that it does not run the test program's own exit handlers, and the codes 125 and 127
        // tell a failed chdir from a failed exec.
        if (chdir(dir.c_str()) != 0) _exit(125);
        // Keeps a value set in the tester's own environment from reaching the program.
        unsetenv("QEB_MACHINE");
        std::string drive = "C=" + dir;
        // The script's one long wait keeps the headless run going.
        execl(TWIK_BINARY, TWIK_BINARY, "--headless", "--drive", drive.c_str(), "--script", "script.txt", "--",
              "C:\\", (char*)nullptr);
        _exit(127);
    }
    // The parent has to give up its copy of the write end. While it is open, read() below would
    // never report the end of the output, and a child that died early would leave the test
    // hanging.
    close(outPipe[1]);
    // The banner is written before the settings are read; after it twik
    // reads them, starts its screen and polls.
    std::string out;
    char buf[256];
    // The banner may arrive in pieces, so the search covers everything read so far. End of output
    // or an error leaves the loop as well.
    while (out.find("controller") == std::string::npos) {
        ssize_t n = read(outPipe[0], buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, size_t(n));
    }
    // Covers the start-up steps named above, so that the signal meets a running loop.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    kill(pid, SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child is still running; its process id here would
    // mean that it has ended.
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "Ctrl-C ended twik";
    kill(pid, SIGTERM);
    // A steady clock, so that setting the host's time cannot stretch or cut the limit.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    pid_t done = 0;
    // Polls instead of blocking, so a program that ignores SIGTERM becomes a failed test after 20
    // seconds and not one that hangs.
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (done == 0) {
        // SIGKILL cannot be ignored, so the blocking waitpid that follows returns and no process
        // outlives the test.
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "SIGTERM did not end twik";
    }
    close(outPipe[0]);
    // Without a handler SIGTERM would end the process as killed by a signal. This separates that
    // from a proper exit, and WEXITSTATUS has a meaning only once it holds.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Nothing was pressed, so the record must equal the start record byte for byte; a write cut
    // short by the signal would show here.
    EXPECT_EQ(ReadFile(dir + "/twik.rec"), RecordBytes(kStart)) << "written back whole";
    EXPECT_FALSE(std::filesystem::exists(dir + "/twik.$$$")) << "no new file left behind";
}
