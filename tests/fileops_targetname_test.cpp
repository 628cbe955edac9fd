// MakeTargetName over the worked examples and the edge cases of names made
// from a source name and a mask with "*" and "?".
#include <gtest/gtest.h>

#include <string>

#include "fileops/targetname.h"

namespace {

struct NameRow {
    std::string source;
    std::string mask;
    std::string result;
};

TEST(MakeTargetName, AppliesTheMaskToTheSourceName) {
    const NameRow rows[] = {
        {"REPORT.TXT", "*.*", "REPORT.TXT"},
        {"REPORT.TXT", "*.BAK", "REPORT.BAK"},
        {"REPORT.TXT", "new.doc", "NEW.DOC"},
        {"REPORT.TXT", "NEW*.*", "NEWORT.TXT"},
        {"REPORT.TXT", "??X*.t?t", "REXORT.TXT"},
        {"REPORT.TXT", "NEW", "NEW."},
        {"REPORT.TXT", "A-B.*", "A-B.TXT"},
        {"REPORT.TXT", "*.T X", "REPORT.T"},
        {"README", "*.*", "README."},
        {"LETTER.DOC", "*1.*", "LETTER.DOC"},
        {"A.B.C", "*.*", "A.C"},
        {"AB.C", "X Y.*", "X.C"},
        // A mask without a dot names the base only.
        {"REPORT.TXT", "*", "REPORT."},
        {"LETTER.DOC", "COPY", "COPY."},
        // "*" after other characters takes the source from the same position.
        {"REPORT", "NEW*", "NEWORT."},
        {"AB", "ABC*", "ABC."},
        {"ABCDEFGH.TXT", "XY*.*", "XYCDEFGH.TXT"},
        // A space or NUL ends a part.
        {"AB.C", "X Y", "X."},
        {"AB.C", std::string("X\0Y.*", 5), "X.C"},
        {"AB.C", " *.*", ".C"},
        // "." and ".." have an empty base and extension.
        {".", "*.*", "."},
        {"..", "*.*", "."},
        {"..", "*.BAK", ".BAK"},
        // "?" past the end of the source part takes nothing.
        {"AB", "????", "AB."},
        {"AB.C", "?????.???", "AB.C"},
        {"REPORT.TXT", "?.??", "R.TX"},
        // Characters taken from the source keep their case; mask letters fold.
        {"Report.txt", "*.*", "Report.txt"},
        {"Report.txt", "n?w.?Xt", "NeW.tXT"},
        // Mask parts are cut to eight and three characters.
        {"A.B", "ABCDEFGHIJ", "ABCDEFGH."},
        {"A.B", "X.ABCD", "X.ABC"},
        // Other characters go through unchanged.
        {"A.B", "#$%&'()-.@^_", "#$%&'()-.@^_"},
        {"A.B", "\xE9T\xE9.*", "\xE9T\xE9.B"},
    };
    for (const NameRow& row : rows) {
        ShortString<12> result("POISON");
        MakeTargetName(ShortString<12>(row.source), ShortString<12>(row.mask), result);
        EXPECT_EQ(std::string(result.view()), row.result)
            << "source \"" << row.source << "\" mask \"" << row.mask << "\"";
    }
}

}  // namespace
