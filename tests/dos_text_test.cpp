// DOS text: upper case, trimming, wildcards, and the one table of error
// texts as the utilities and COMMAND.COM say them.
#include <gtest/gtest.h>

#include <string>

#include "dos/dos.h"
#include "dos/dos_text.h"

TEST(DosText, UpperCaseTrimAndWildcards) {
    EXPECT_EQ(dos::AsciiUpper("c:\\dos\\az{`@[\x82t\xe9"), "C:\\DOS\\AZ{`@[\x82T\xe9");
    EXPECT_EQ(dos::AsciiUpper('q'), 'Q');
    EXPECT_EQ(dos::AsciiUpper('\xe9'), '\xe9');
    struct Case { const char* in; const char* trimmed; };
    for (const Case& c : {Case{"", ""}, Case{" \t ", ""}, Case{"\t a b \t", "a b"}, Case{"x\r", "x\r"}})
        EXPECT_EQ(std::string(dos::Trim(c.in)), c.trimmed) << c.in;
    EXPECT_TRUE(dos::HasWildcards("A?.TXT"));
    EXPECT_TRUE(dos::HasWildcards("*"));
    EXPECT_FALSE(dos::HasWildcards("A.TXT"));
}

// Every code's text: the upper-case one the utilities show (the exact code),
// and COMMAND.COM's own words where it has them.
TEST(DosText, OneTableOfErrorTexts) {
    struct Case { int code; const char* text; const char* said; };
    const Case cases[] = {
        {0, "", ""},
        {2, "FILE NOT FOUND", "File not found"},
        {3, "PATH NOT FOUND", "Path not found"},
        {5, "FILE ACCESS DENIED", "Access denied"},
        {15, "INVALID DRIVE NUMBER", "Invalid drive name"},
        {16, "CANNOT REMOVE CURRENT DIRECTORY", "CANNOT REMOVE CURRENT DIRECTORY"},
        {18, "NO MORE FILES", "NO MORE FILES"},
        {101, "DISK WRITE ERROR", "DISK WRITE ERROR"},
        {150, "DISK IS WRITE-PROTECTED", "DISK IS WRITE-PROTECTED"},
        {152, "DRIVE NOT READY", "DRIVE NOT READY"},
        {156, "DISK SEEK ERROR", "DISK SEEK ERROR"},
        {7, "UNIDENTIFIED ERROR", "UNIDENTIFIED ERROR"},
        {258, "UNIDENTIFIED ERROR", "UNIDENTIFIED ERROR"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::string(dos::DosErrorText(c.code)), c.text) << c.code;
        EXPECT_EQ(std::string(dos::CommandErrorText(c.code)), c.said) << c.code;
    }
    // An I/O result counts by its low byte, and never is a search's "no more files".
    EXPECT_EQ(std::string(dos::IoResultText(258)), "FILE NOT FOUND");
    EXPECT_EQ(std::string(dos::IoResultText(dos::deNoMoreFiles)), "UNIDENTIFIED ERROR");
    for (const dos::ErrorTextRow& row : dos::kErrorTexts) {
        EXPECT_EQ(dos::DosErrorText(row.code), row.text);
        EXPECT_EQ(dos::IoResultText(row.code), row.searchOnly ? dos::kUnidentifiedError : row.text);
    }
}
