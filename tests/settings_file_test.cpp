// The settings file "twik.rec": each kind of file as both programs meet it
// (missing, short, long, read-only, odd length bytes), and the writer that
// always leaves either the old or the new record.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "controller/settingsfile.h"
#include "kit/kitstate.h"
#include "dos/dos.h"
#include "host/machine.h"
#include "tests/harness.h"
#include "tests/settings_support.h"

using ::testing::ExitedWithCode;

namespace {

const SettingsRecord kWords = TestRecord(7, 3, 2, 14, 5, 11, "C:", "C:\\DOS");

std::string WithByte(std::string bytes, size_t at, uint8_t value) {
    bytes[at] = char(value);
    return bytes;
}

bool IsReadOnly(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

bool HasMessageAt10(const Image& image) {
    // The message in the small font from (10, 10), nothing left of it.
    int lit = 0;
    for (int y = 8; y < 22; ++y)
        for (int x = 0; x < 240; ++x)
            if (image.At(x, y) != kPalette16[0]) {
                if (x < 10 || y < 10) return false;
                ++lit;
            }
    return lit > 100;
}

}  // namespace

// Each kind of file, as twik (started in its directory, left by the close
// box) and as the shell (started there) meet it.
TEST(SettingsFile, EachKindOfFileAsBothProgramsReadIt) {
    const std::string words = RecordBytes(kWords);
    const std::string defaults = RecordBytes(DefaultSettings());
    SettingsRecord fiveLong = kWords;  // the drive's length byte says 5
    std::memcpy(static_cast<void*>(&fiveLong), WithByte(words, 12, 5).data(), sizeof fiveLong);
    SettingsRecord longPath = TestRecord(7, 3, 2, 14, 5, 11, "C:", std::string(80, 'P'));
    const std::string longPathBytes = WithByte(RecordBytes(longPath), 15, 200);
    struct Case {
        const char* what;
        std::optional<std::string> content;  // none: no file
        bool readOnly;
        bool twikMessage;       // "SETTING FILE IS CORRUPT OR MISSING!" on the console
        std::string twikLeaves; // the file's bytes after twik
        bool shellMessage;      // the same text on the shell's graphics screen
        SettingsRecord shellUses;
    };
    const Case cases[] = {
        {"no file", std::nullopt, false, false, defaults, true, DefaultSettings()},
        {"an empty file", std::string(), false, true, defaults, true, DefaultSettings()},
        {"95 bytes", words.substr(0, 95), false, true, defaults, true, DefaultSettings()},
        {"200 bytes: the first 96 count", words + std::string(104, 'Z'), false, false, words, false, kWords},
        {"read-only: refused like a missing file, and kept", words, true, false, words, true, DefaultSettings()},
        {"a drive length byte of 5: its two characters", WithByte(words, 12, 5), false, false, words, false,
         fiveLong},
        {"a path length byte of 200: its 80 characters", longPathBytes, false, false, RecordBytes(longPath), false,
         longPath},
        {"the words 7, 3, 2, 14, 5, 11", words, false, false, words, false, kWords},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool shell : {false, true}) {
            std::string dir = MakeTempDir();
            std::string file = dir + "/twik.rec";
            if (c.content) WriteFile(file, *c.content);
            if (c.readOnly) chmod(file.c_str(), 0444);
            ProgramRun run;
            run.options = {"--headless", "--drive", "C=" + dir};
            run.dir = dir;
            if (shell) {
                // The message stays from about 1000 ms (after the banner's
                // pause) to about 3000 ms.
                run.script = "wait 1100\nscreenshot early.png\nwait 1800\nscreenshot late.png\n"
                             "wait 300\nscreenshot desk.png\nclick 605 15\n";
            } else {
                run.binary = TWIK_BINARY;
                run.script = "click 605 15\n";
            }
            RunResult result = RunProgram(run);
            ASSERT_EQ(result.exitCode, 0) << (shell ? "qeb: " : "twik: ") << result.err;
            if (shell) {
                Image early, late, desk;
                ASSERT_TRUE(ReadPng(dir + "/early.png", early) && ReadPng(dir + "/late.png", late) &&
                            ReadPng(dir + "/desk.png", desk));
                EXPECT_EQ(HasMessageAt10(early), c.shellMessage) << "the message at 1100 ms";
                EXPECT_EQ(HasMessageAt10(late), c.shellMessage) << "the message at 2900 ms";
                EXPECT_TRUE(DesktopDrawnIn(desk, c.shellUses, 479, 296, 296));
                if (c.content) {
                    EXPECT_EQ(ReadFile(file), *c.content) << "the shell only reads";
                }
            } else {
                bool message = result.out.find("SETTING FILE IS CORRUPT OR MISSING!\n") != std::string::npos;
                EXPECT_EQ(message, c.twikMessage) << result.out;
                EXPECT_EQ(ReadFile(file), c.twikLeaves) << "left " << Describe(RecordOf(ReadFile(file)));
                EXPECT_EQ(IsReadOnly(file), c.readOnly);
                EXPECT_FALSE(std::filesystem::exists(dir + "/twik.$$$")) << "no new file left behind";
            }
        }
    }
}

// --- the writer, in a forked copy of this binary on a scripted machine ----

namespace {

const SettingsRecord kOld = TestRecord(7, 3, 2, 14, 5, 11, "C:", "C:\\OLD");
const SettingsRecord kNew = TestRecord(1, 2, 3, 4, 5, 6, "D:", "D:\\NEW");
std::string writerDir;           // host folder of drive C:
bool (*writerHook)(std::string_view) = nullptr;
bool writerAfterAFailure = false;  // an earlier step's failure is still pending

// The state twik would hold after editing: kNew's values. The buffer it
// writes from holds the bytes of kOld, as after reading the old file.
void WriteOnMachine() {
    static KitState state;
    ApplySettingsRecord(kNew, state);
    SettingsRecord buffer = kOld;
    settingsBeforeReplace = writerHook;
    if (writerAfterAFailure) dos::chdir("C:\\GONE");
    bool written = WriteSettingsFile("twik.rec", buffer, state);
    int pending = dos::ioresult();
    std::fprintf(stderr, "written %d, pending %d\n", int(written), pending);
    std::exit(0);
}

void RunWriterOnMachine() {
    if (chdir(writerDir.c_str()) != 0) std::exit(99);
    std::string drive = "C=" + writerDir;
    const char* argv[] = {"twik", "--headless", "--drive", drive.c_str()};
    std::exit(MachineRun(4, const_cast<char**>(argv), "twik", WriteOnMachine));
}

// The record kNew takes in a buffer that held kOld: words and texts new,
// the bytes after the texts those of kOld.
std::string NewOverOld() {
    SettingsRecord r = kOld;
    static KitState state;
    ApplySettingsRecord(kNew, state);
    FillSettingsRecord(state, r);
    return RecordBytes(r);
}

// When the new file is complete: the old one must still be whole.
bool SeeBothThenGoOn(std::string_view temp) {
    bool whole = ReadFile(writerDir + "/twik.rec") == RecordBytes(kOld);
    bool complete = ReadFile(writerDir + "/twik.$$$") == NewOverOld();
    std::fprintf(stderr, "old whole %d, new complete %d, named %s\n", int(whole), int(complete),
                 std::string(temp).c_str());
    return true;
}

bool FailBeforeTheMove(std::string_view) { return false; }

}  // namespace

TEST(SettingsFileWriter, TheFileHoldsTheOldOrTheNewRecordNeverLess) {
    struct Case {
        const char* what;
        bool oldFile, readOnly, staleTemp, tempIsFolder;
        bool (*hook)(std::string_view);
        const char* report;     // what the forked writer says
        bool newRecordLeft;     // otherwise the old one (or none)
        bool afterAFailure = false;
    };
    const Case cases[] = {
        {"over an old file", true, false, false, false, SeeBothThenGoOn,
         "old whole 1, new complete 1, named twik.\\$\\$\\$\nwritten 1, pending 0", true},
        {"no file before", false, false, false, false, nullptr, "written 1, pending 0", true},
        {"a failure between the create and the move", true, false, false, false, FailBeforeTheMove,
         "written 0, pending 0", false},
        {"the new file cannot be created", true, false, false, true, nullptr, "written 0, pending 0", false},
        {"a read-only file keeps its contents", true, true, false, false, nullptr, "written 0, pending 0", false},
        {"a new file left by an earlier crash", true, false, true, false, nullptr, "written 1, pending 0", true},
        {"a failure of an earlier step still pending", true, false, false, false, nullptr, "written 1, pending 0",
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writerDir = MakeTempDir();
        writerHook = c.hook;
        writerAfterAFailure = c.afterAFailure;
        std::string file = writerDir + "/twik.rec", temp = writerDir + "/twik.$$$";
        if (c.oldFile) WriteFile(file, RecordBytes(kOld));
        if (c.readOnly) chmod(file.c_str(), 0444);
        if (c.staleTemp) WriteFile(temp, "half a rec");
        if (c.tempIsFolder) std::filesystem::create_directory(temp);
        EXPECT_EXIT(RunWriterOnMachine(), ExitedWithCode(0), c.report);
        if (c.newRecordLeft) {
            EXPECT_EQ(ReadFile(file), NewOverOld());
        } else if (c.oldFile) {
            EXPECT_EQ(ReadFile(file), RecordBytes(kOld)) << "the old record, whole";
        }
        EXPECT_EQ(IsReadOnly(file), c.readOnly);
        EXPECT_EQ(std::filesystem::exists(temp), c.tempIsFolder) << "the new file is gone";
    }
}

TEST(SettingsFileWriter, TheNewFileLiesBesideTheSettingsFile) {
    const std::pair<const char*, const char*> names[] = {
        {"twik.rec", "twik.$$$"},
        {"C:\\SHELL\\twik.rec", "C:\\SHELL\\twik.$$$"},
        {"C:\\twik.rec", "C:\\twik.$$$"},
        {"D:twik.rec", "D:twik.$$$"},
    };
    for (const auto& [name, temp] : names) EXPECT_EQ(SettingsTempName(name).view(), temp) << name;
}

// A write killed midway leaves the new file beside the settings file; the
// next start of either program removes it and keeps the record as it was.
// Each run ends with its script used up, so twik writes nothing itself.
TEST(SettingsFileWriter, ANewFileLeftByAKilledWriteGoesAtTheNextStart) {
    for (const char* binary : {TWIK_BINARY, QEB_BINARY}) {
        SCOPED_TRACE(binary);
        std::string dir = MakeTempDir();
        WriteFile(dir + "/twik.rec", RecordBytes(kWords));
        WriteFile(dir + "/twik.$$$", "half a rec");
        ProgramRun run;
        run.binary = binary;
        run.options = {"--headless", "--drive", "C=" + dir};
        run.dir = dir;
        run.script = "wait 3000\n";
        RunResult r = RunProgram(run);
        EXPECT_EQ(r.exitCode, 3) << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir + "/twik.$$$"));
        EXPECT_EQ(ReadFile(dir + "/twik.rec"), RecordBytes(kWords));
    }
}

namespace {

// twik headless over dir as C:, holding the old record, with the script
// and its host calls seen by the preloaded library: logged into log, and
// the fault variable (QEB_HOSTCALL_KILL or _FAIL) set to the fault.
ProgramRun TwikWithHostCalls(const std::string& dir, const std::string& script, const std::string& log,
                             const std::string& faultVariable = "", const std::string& fault = "") {
    WriteFile(dir + "/twik.rec", RecordBytes(kWords));
    ProgramRun run;
    run.binary = TWIK_BINARY;
    run.options = {"--headless", "--drive", "C=" + dir};
    run.dir = dir;
    run.script = script;
    const char* asan = std::getenv("ASAN_OPTIONS");
    run.env = {{"LD_PRELOAD", HOSTCALL_LOG_LIBRARY},
               {"QEB_HOSTCALL_LOG", log},
               // A sanitizer runtime would refuse to come after the library.
               {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}};
    if (!faultVariable.empty()) run.env.push_back({faultVariable, fault});
    return run;
}

// A swatch and a role first, so the new record differs from the old.
constexpr const char* kChangeAndSave = "click 40 135\nwait 100\nclick 44 69\nwait 100\nclick 605 15\n";

}  // namespace

// The new record is on disk before its name replaces the old one, and the
// folder after the move: twik's host calls, recorded by a preloaded library.
TEST(SettingsFileWriter, TheNewFileAndItsFolderAreFlushedAroundTheMove) {
    std::string dir = std::filesystem::canonical(MakeTempDir()).string();
    const std::string log = MakeTempDir() + "/calls.txt";
    RunResult r = RunProgram(TwikWithHostCalls(dir, "click 605 15\n", log));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(dir + "/twik.rec").size(), 96u);
    const std::string calls = ReadFile(log);
    const std::string temp = dir + "/twik.$$$", file = dir + "/twik.rec";
    size_t flushNew = calls.find("fsync " + temp + "\n");
    size_t move = calls.find("rename " + temp + " " + file + "\n");
    size_t flushFolder = calls.find("fsync " + dir + "\n");
    ASSERT_NE(flushNew, std::string::npos) << calls;
    ASSERT_NE(move, std::string::npos) << calls;
    ASSERT_NE(flushFolder, std::string::npos) << calls;
    EXPECT_LT(flushNew, move) << calls;
    EXPECT_GT(flushFolder, move) << calls;
}

// twik killed at each step of its write: before the new file is flushed,
// before the move, and after it. The settings file holds the old or the new
// record, whole; the next start removes what the killed write left.
TEST(SettingsFileWriter, AWriteKilledAtAnyStepLeavesAWholeRecord) {
    struct Case {
        const char* killAt;
        bool newRecord;
    };
    const Case cases[] = {{"fsync:1", false}, {"rename:1", false}, {"fsync:2", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.killAt);
        std::string dir = MakeTempDir();
        const ProgramRun run = TwikWithHostCalls(dir, kChangeAndSave, dir + "/../calls-" + std::to_string(getpid()) + ".txt",
                                                 "QEB_HOSTCALL_KILL", c.killAt);
        RunResult r = RunProgram(run);
        ASSERT_EQ(r.exitCode, 128 + SIGKILL) << r.err;
        const std::string left = ReadFile(dir + "/twik.rec");
        ASSERT_EQ(left.size(), 96u);
        EXPECT_EQ(left == RecordBytes(kWords), !c.newRecord) << Describe(RecordOf(left));
        EXPECT_EQ(std::filesystem::exists(dir + "/twik.$$$"), !c.newRecord) << "the new file, not yet moved";

        ProgramRun next;
        next.binary = TWIK_BINARY;
        next.options = run.options;
        next.dir = dir;
        next.script = "wait 3000\n";
        EXPECT_EQ(RunProgram(next).exitCode, 3);
        EXPECT_FALSE(std::filesystem::exists(dir + "/twik.$$$"));
        EXPECT_EQ(ReadFile(dir + "/twik.rec"), left);
    }
}

// A flush of the new file that fails (a disk that cannot write): the new
// record may not be on disk, so it never replaces the old one. The old file
// stays byte for byte and the new one goes; twik still ends as after any
// failed write.
TEST(SettingsFileWriter, AFailedFlushOfTheNewFileKeepsTheOldOne) {
    std::string dir = std::filesystem::canonical(MakeTempDir()).string();
    const std::string log = MakeTempDir() + "/calls.txt";
    RunResult r = RunProgram(TwikWithHostCalls(dir, kChangeAndSave, log, "QEB_HOSTCALL_FAIL", "fsync:1"));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(dir + "/twik.rec"), RecordBytes(kWords));
    EXPECT_FALSE(std::filesystem::exists(dir + "/twik.$$$"));
    const std::string calls = ReadFile(log);
    EXPECT_NE(calls.find("fsync " + dir + "/twik.$$$\n"), std::string::npos) << calls;
    EXPECT_EQ(calls.find("rename "), std::string::npos) << "nothing moved: " << calls;
}
