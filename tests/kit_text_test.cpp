// The kit's texts: the message of every DOS and I/O result code, UpperCase
// and the cancel value of text entry.
#include <gtest/gtest.h>

#include <string>

#include "kit/kit.h"

// Codes next to the named ones, such as 7, 18, 107 and 163, are listed too, so a range that
// reaches one too far fails here.
TEST(KitText, EveryResultCodeHasItsMessage) {
    struct Case { int code; const char* text; };
    // 258 is 256 + 2 and so reads as code 2; the low 8 bits of -1 are 255, which has no message of
    // its own.
    const Case cases[] = {
        {0, ""}, {256, ""}, {512, ""},  // success: only the low 8 bits count
        {2, "FILE NOT FOUND"}, {258, "FILE NOT FOUND"},
        {3, "PATH NOT FOUND"}, {4, "TOO MANY OPEN FILES"}, {5, "FILE ACCESS DENIED"},
        {6, "INVALID FILE HANDLE"}, {12, "INVALID FILE ACCESS CODE"}, {15, "INVALID DRIVE NUMBER"},
        {16, "CANNOT REMOVE CURRENT DIRECTORY"}, {17, "CANNOT RENAME ACCROSS DRIVES"},
        {100, "DISK READ ERROR"}, {101, "DISK WRITE ERROR"}, {102, "FILE NOT ASSIGNED"},
        {103, "FILE NOT OPEN"}, {104, "FILE NOT OPEN FOR INPUT"}, {105, "FILE NOT OPEN FOR OUTPUT"},
        {106, "INVALID NUMERIC FORMAT"}, {150, "DISK IS WRITE-PROTECTED"}, {151, "UNKNOWN UNIT"},
        {152, "DRIVE NOT READY"}, {153, "UNKNOWN COMMAND"}, {154, "CRC ERROR IN DATA"},
        {155, "BAD DRIVE REQUEST STRUCTURE LENGTH"}, {156, "DISK SEEK ERROR"},
        {157, "UNKNOWN MEDIA TYPE"}, {158, "SECTOR NOT FOUND"}, {159, "PRINTER OUT OF PAPER"},
        {160, "DEVICE WRITE FAULT"}, {161, "DEVICE READ FAULT"}, {162, "HARDWARE FAILURE"},
        {1, "UNIDENTIFIED ERROR"}, {7, "UNIDENTIFIED ERROR"}, {18, "UNIDENTIFIED ERROR"},
        {107, "UNIDENTIFIED ERROR"}, {163, "UNIDENTIFIED ERROR"}, {255, "UNIDENTIFIED ERROR"},
        {-1, "UNIDENTIFIED ERROR"},
    };
    // Comparing as std::string compares the characters; two bare char pointers would be compared
    // by address.
    for (const Case& c : cases)
        EXPECT_EQ(std::string(IoErrorText(c.code)), c.text) << "code " << c.code;
}

TEST(KitText, UpperCaseChangesOnlyTheLettersAToZ) {
    struct Case { std::string in, out; };
    // In ASCII ` and { stand just outside a to z, and @ and [ just outside A to Z, so a bound off
    // by one changes the second case.
    const Case cases[] = {
        {"c:\\dos\\games.1", "C:\\DOS\\GAMES.1"},
        {"az{`@[", "AZ{`@["},
        {"\x82t\xe9", "\x82T\xe9"},  // accented letters stay as they are
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(std::string(UpperCase(c.in).view()), c.out) << c.in;
    // 255 is the largest count an unsigned byte holds; a result cut short fails on its length.
    const std::string longText(255, 'q');
    EXPECT_EQ(std::string(UpperCase(longText).view()), std::string(255, 'Q'));
}

TEST(KitText, TheCancelValueIsTheOneCharacter255) {
    // The length is given, so the view is exactly one byte. Empty text is an ordinary answer, and
    // two such bytes are not a cancel either.
    EXPECT_TRUE(IsCancelValue(std::string_view("\xff", 1)));
    EXPECT_FALSE(IsCancelValue(""));
    EXPECT_FALSE(IsCancelValue("\xff\xff"));
    EXPECT_FALSE(IsCancelValue("A"));
}

TEST(KitText, StatusTextsShowWholeKilobytesOfAny64BitSize) {
    struct Case { const char* prefix; int64_t bytes; const char* text; };
    // Part kilobytes are dropped, not rounded: 1457664 / 1024 is 1423.5 and shows 1423k. INT64_MAX
    // gives 2^53 - 1, and adding to it before dividing would overflow.
    const Case cases[] = {
        {"SIZE: ", 1457664, "SIZE: 1423k"},
        {"FREE: ", 1213952, "FREE: 1185k"},
        {"FREE: ", 1023, "FREE: 0k"},
        {"FREE: ", -1, "FREE: 0k"},  // a drive reported as invalid
        {"SIZE: ", 0, "SIZE: 0k"},
        {"SIZE: ", 4294967296LL * 1024, "SIZE: 4294967296k"},  // past 32 bits
        {"SIZE: ", INT64_MAX, "SIZE: 9007199254740991k"},
    };
    for (const Case& c : cases) EXPECT_EQ(std::string(KilobyteText(c.prefix, c.bytes).view()), c.text) << c.bytes;
}
