// SplitText and ParsePathMask over the worked examples and edge cases of
// path reading. The rows that depend on the current directory run on a
// drive bound to a temporary folder.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fileops/pathtext.h"
#include "dos/dos.h"
#include "dos/dos_drives.h"

namespace {

struct SplitRow {
    std::string text;
    char separator;
    std::vector<std::string> pieces;
};

std::string Repeat(const std::string& s, int times) {
    std::string out;
    for (int i = 0; i < times; i++) out += s;
    return out;
}

TEST(SplitText, GivesThePiecesOfEveryRow) {
    std::vector<std::string> pairs(40, "x");
    pairs.push_back("");
    const SplitRow rows[] = {
        {"COPY'GET INFO'DELETE", '\'', {"COPY", "GET INFO", "DELETE"}},
        {"'A''B'", '\'', {"A", "B", ""}},
        {"", '\'', {""}},
        {"\\DOS\\*.EXE", '\\', {"DOS", "*.EXE"}},
        {"\\DOS\\", '\\', {"DOS", ""}},
        {"C:", ':', {"C", ""}},
        {"FOO..BAR", '.', {"FOO", "BAR"}},
        // 40 pairs of x and a separator fill 80 characters: 41 pieces.
        {Repeat("x'", 40), '\'', pairs},
        {"''''", '\'', {""}},
        {Repeat("'", 80), '\'', {""}},
        {"NOSEPARATOR", '\'', {"NOSEPARATOR"}},
        {"A'", '\'', {"A", ""}},
    };
    for (const SplitRow& row : rows) {
        TextPieces pieces;
        for (auto& p : pieces) p = "POISON";
        int16_t count = -1;
        SplitText(ShortString<80>(row.text), row.separator, count, pieces);
        std::vector<std::string> got;
        for (int i = 0; i < count && i < kMaxTextPieces; i++) got.emplace_back(pieces[i].view());
        EXPECT_EQ(got, row.pieces) << "text \"" << row.text << "\" at '" << row.separator << "'";
        EXPECT_EQ(count, int(row.pieces.size())) << row.text;
    }
}

TEST(SplitText, MayWriteIntoThePieceItReads) {
    TextPieces pieces;
    pieces[0] = "ONE'TWO'THREE";
    int16_t count;
    SplitText(pieces[0], '\'', count, pieces);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(pieces[0].view(), "ONE");
    EXPECT_EQ(pieces[1].view(), "TWO");
    EXPECT_EQ(pieces[2].view(), "THREE");
}

struct ParseRow {
    std::string input;
    std::string path;
    std::string mask;
};

void ExpectParses(const ParseRow& row) {
    ShortString<80> path(row.input);
    ShortString<12> mask("POISON");
    ParsePathMask(path, mask);
    EXPECT_EQ(std::string(path.view()), row.path) << "input \"" << row.input << "\"";
    EXPECT_EQ(std::string(mask.view()), row.mask) << "input \"" << row.input << "\"";
}

TEST(ParsePathMask, SplitsTypedTextIntoDirectoryAndMask) {
    const ParseRow rows[] = {
        {"C:\\DOS\\*.EXE", "C:\\DOS\\", "*.EXE"},
        {"C:\\DOS\\", "C:\\DOS\\", "*.*"},
        {"C:\\DOS", "C:\\", "DOS"},
        {"C:", "C:", "*.*"},
        {"A:\\", "A:\\", "*.*"},
        {"README.TXT", "", "README.TXT"},
        {"", "", "*.*"},
        {"\\UTIL\\REPORT.", "\\UTIL\\", "REPORT"},
        {"\\UTIL\\A.B.C", "\\UTIL\\", "A.C"},
        {"\\UTIL\\FOO..BAR", "\\UTIL\\", "FOO.BAR"},
        {"C:\\GAMES\\GAME", "C:\\GAMES\\", "GAME"},
        // The drive part keeps its colon, however long: a typed "ABC:" must
        // not come to name ABC of the current directory.
        {"AB:\\X", "AB:\\", "X"},
        {"ABC:\\X", "ABC:\\", "X"},
        {"ABC:X", "ABC:", "X"},
        // Text after a second ":" is dropped.
        {"C:\\A:B", "C:\\", "A"},
        // A name longer than 12 characters gives a mask cut to 12.
        {"C:\\LONGFILENAME.TXT", "C:\\", "LONGFILENAME"},
        {"C:\\DOS\\NAME.LONGEXT", "C:\\DOS\\", "NAME.LONGEXT"},
        {"C:\\DOS\\ABCDEFGH.LONGEXT", "C:\\DOS\\", "ABCDEFGH.LON"},
        // Only the whole texts "." and ".." are shorthands.
        {"C:\\DOS\\.", "C:\\DOS\\", "*.*"},
        {"..\\*.TXT", "..\\", "*.TXT"},
        {"\\", "\\", "*.*"},
        {"/DOS/X", "", "/DOS/X"},
    };
    for (const ParseRow& row : rows) ExpectParses(row);
}

TEST(ParsePathMask, KeepsADirectoryPartOfTheFullLength) {
    std::string dir = "C:\\" + Repeat("ABCDEFG\\", 9) + "ABCD\\";  // 80 characters
    ASSERT_EQ(dir.size(), 80u);
    ExpectParses({dir, dir, "*.*"});
}

// "." and ".." in a real directory tree: the directory they stand for, and
// the current directory as it was, also at a root where ".." has no parent.
TEST(ParsePathMask, ReadsDotAndDotDotInTheCurrentDirectory) {
    namespace fs = std::filesystem;
    char pattern[] = "/tmp/qeb_pathtext_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    fs::create_directories(fs::path(pattern) / "work" / "new");
    DosMapDrive('C', pattern, "FIXTURE");
    DosStart();

    struct DotRow {
        const char* currentDir;
        const char* input;
        const char* path;
    };
    const DotRow rows[] = {
        {"C:\\WORK", ".", "C:\\WORK\\"},
        {"C:\\", ".", "C:\\"},
        {"C:\\WORK\\NEW", "..", "C:\\WORK\\"},
        {"C:\\WORK", "..", "C:\\"},
        // A root has no parent: the text stays relative and names nothing.
        {"C:\\", "..", "..\\"},
    };
    for (const DotRow& row : rows) {
        SCOPED_TRACE(std::string(row.input) + " in " + row.currentDir);
        dos::chdir(row.currentDir);
        ASSERT_EQ(dos::ioresult(), 0);
        ExpectParses({row.input, row.path, "*.*"});
        EXPECT_EQ(dos::getdir(0).view(), row.currentDir) << "the current directory moved";
        EXPECT_EQ(dos::ioresult(), 0) << "an I/O result was left pending";
    }
    fs::remove_all(pattern);
}

}  // namespace
