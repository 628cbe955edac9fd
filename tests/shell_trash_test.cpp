// Erasing can be undone: FILE DELETE and a batch file's DEL move the files
// to the desktop trash (a scratch one of each test) with their old paths
// recorded, and UNDELETE.COM lists them, brings them back byte for byte,
// asks for each, and never overwrites a file that exists again.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "command_support.h"
#include "harness.h"
#include "trash_support.h"

using namespace commands;
namespace fs = std::filesystem;

namespace {

constexpr int kFileMenu = 2, kDelete = 3;
const std::string kDiskette = QEB_DISKETTE_DIR;

// f1.txt to f60.txt, each with bytes of its own: F1*.TXT takes F1.TXT and
// F10.TXT to F19.TXT, eleven files.
std::map<std::string, std::string> SixtyFiles(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (int i = 1; i <= 60; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        files[name] = "file " + std::to_string(i) + std::string(size_t(i * 37 % 300), char('a' + i % 26));
        WriteFile(folder + "/" + name, files[name]);
    }
    return files;
}

bool TakenByTheMask(const std::string& name) { return name.rfind("f1", 0) == 0; }

// The trash's files by name, with the path each record names.
struct Trashed {
    std::string bytes, path;
};
std::map<std::string, Trashed> TrashOf(const std::string& trash) {
    std::map<std::string, Trashed> found;
    if (!fs::exists(trash + "/files")) return found;
    const std::map<std::string, std::string> records = TrashRecords(trash);
    for (auto& e : fs::directory_iterator(trash + "/files")) {
        const std::string name = e.path().filename().string();
        Trashed t;
        t.bytes = ReadFile(e.path().string());
        if (records.count(name)) t.path = records.at(name);
        found[name] = t;
    }
    return found;
}

// The trash holds exactly the files of the mask, each with its old place.
void ExpectTheMaskInTheTrash(const std::string& trash, const std::string& folder,
                             const std::map<std::string, std::string>& files) {
    const std::string real = fs::canonical(folder).string();
    std::map<std::string, Trashed> trashed = TrashOf(trash);
    size_t taken = 0;
    for (const auto& [name, bytes] : files) {
        if (!TakenByTheMask(name)) {
            EXPECT_EQ(ReadFile(folder + "/" + name), bytes) << name << " stays";
            continue;
        }
        taken++;
        EXPECT_FALSE(fs::exists(folder + "/" + name)) << name << " is erased";
        EXPECT_EQ(trashed[name].bytes, bytes) << name << " waits in the trash";
        EXPECT_EQ(trashed[name].path, real + "/" + name) << name << ": its record names its old place";
    }
    EXPECT_EQ(taken, 11u);
    EXPECT_EQ(trashed.size(), 11u);
}

RunResult Undelete(const Machine& m, std::vector<std::string> words, const std::string& input = "") {
    ProgramRun run;
    run.binary = kDiskette + "/UNDELETE.COM";
    run.options = {"--drive", "C=" + m.c};
    run.dosWords = std::move(words);
    run.env = {{"XDG_DATA_HOME", m.data}, {"HOME", m.dir}};
    run.input = input;
    return RunProgram(run);
}

// UNDELETE's list: its lines that begin with a DOS name of the mask.
std::vector<std::string> Listed(const std::string& out) {
    std::vector<std::string> names;
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(at, end - at);
        at = end + 1;
        if (line.rfind("F1", 0) == 0) names.push_back(line.substr(0, line.find(' ')));
    }
    return names;
}

const std::vector<std::string> kElevenNames = {"F1.TXT",  "F10.TXT", "F11.TXT", "F12.TXT", "F13.TXT", "F14.TXT",
                                              "F15.TXT", "F16.TXT", "F17.TXT", "F18.TXT", "F19.TXT"};

}  // namespace

// FILE DELETE asks nothing, so a wrong mask takes many files at once: they
// wait in the trash, and UNDELETE brings them back.
TEST(ErasingToTheTrash, DeleteOfAMaskCanBeUndone) {
    Machine m;
    const auto files = SixtyFiles(m.c);
    RunResult r = m.Run(ChooseFromMenu(kFileMenu, kDelete) + Enter("F1*.TXT") + Shot("after"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ExpectTheMaskInTheTrash(m.trash, m.c, files);
    EXPECT_TRUE(SamePicture(Picture(r, "after"), FreshDesk(m))) << "the desk shows the folder as it is";

    // /LIST shows them and changes nothing.
    r = Undelete(m, {"C:\\", "/LIST"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(Listed(r.out), kElevenNames) << r.out;
    EXPECT_NE(r.out.find("11 deleted file(s)"), std::string::npos) << r.out;
    EXPECT_EQ(TrashOf(m.trash).size(), 11u);

    // Y/N for each: only F10.TXT comes back.
    r = Undelete(m, {"C:\\F1?.TXT"}, "n\ny\nn\nn\nn\nn\nn\nn\nn\nn\nn\n");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(ReadFile(m.c + "/f10.txt"), files.at("f10.txt"));
    EXPECT_FALSE(fs::exists(m.c + "/f1.txt"));
    EXPECT_EQ(TrashOf(m.trash).size(), 10u);

    // A file made again under an old name is never overwritten: both stay.
    WriteFile(m.c + "/f1.txt", "made again");
    r = Undelete(m, {"C:\\", "/ALL"});
    EXPECT_NE(r.out.find("F1.TXT exists: not undeleted"), std::string::npos) << r.out;
    EXPECT_NE(r.exitCode, 0) << "not everything came back";
    EXPECT_EQ(ReadFile(m.c + "/f1.txt"), "made again");
    const auto left = TrashOf(m.trash);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.begin()->second.bytes, files.at("f1.txt"));
    for (const auto& [name, bytes] : files) {
        if (name != "f1.txt") {
            EXPECT_EQ(ReadFile(m.c + "/" + name), bytes) << name << " is back byte for byte";
        }
    }
}

// DEL in a batch file goes through the same DOS erase service.
TEST(ErasingToTheTrash, DelInABatchFileCanBeUndone) {
    Machine m;
    const auto files = SixtyFiles(m.c);
    WriteFile(m.c + "/erase.bat", "@ECHO OFF\r\nDEL F1*.TXT\r\n");
    ProgramRun run;
    run.binary = kDiskette + "/COMMAND.COM";
    run.dir = m.c;
    run.options = {"--drive", "C=" + m.c};
    run.dosWords = {"/C", "ERASE.BAT"};
    run.env = {{"XDG_DATA_HOME", m.data}, {"HOME", m.dir}};
    RunResult r = RunProgram(run);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    ExpectTheMaskInTheTrash(m.trash, m.c, files);

    r = Undelete(m, {"C:\\F1*.*", "/ALL"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_TRUE(TrashOf(m.trash).empty());
    for (const auto& [name, bytes] : files) EXPECT_EQ(ReadFile(m.c + "/" + name), bytes) << name;
}
