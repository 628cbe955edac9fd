// DOS text: upper case as DOS has it (the letters a to z only), blanks,
// words and wildcards, and the one table of the texts of the DOS error
// codes, which the shell, the utilities and COMMAND.COM all read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

// --- characters and words --------------------------------------------------

// Only a to z change: DOS leaves every other byte, accented letters too.
constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
std::string AsciiUpper(std::string_view text);

constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// The text without its blanks at either end.
std::string_view Trim(std::string_view text);
// A "*" or "?" in the text.
constexpr bool HasWildcards(std::string_view text) { return text.find_first_of("*?") != std::string_view::npos; }
// The words of a text split where separates says, empty words dropped.
std::vector<std::string> SplitWords(std::string_view text, bool (*separates)(char));
// Split at blanks: a command tail as a program's arguments.
std::vector<std::string> SplitAtBlanks(std::string_view text);

// --- the texts of the error codes ------------------------------------------

struct ErrorTextRow {
    uint8_t code;
    std::string_view text;     // as the shell's boxes and the utilities show it
    std::string_view said;     // COMMAND.COM's own words, when it has them
    bool searchOnly;           // given by searches (doserror), never an I/O result
};

inline constexpr ErrorTextRow kErrorTexts[] = {
    {2, "FILE NOT FOUND", "File not found", false},
    {3, "PATH NOT FOUND", "Path not found", false},
    {4, "TOO MANY OPEN FILES", "", false},
    {5, "FILE ACCESS DENIED", "Access denied", false},
    {6, "INVALID FILE HANDLE", "", false},
    {12, "INVALID FILE ACCESS CODE", "", false},
    {15, "INVALID DRIVE NUMBER", "Invalid drive name", false},
    {16, "CANNOT REMOVE CURRENT DIRECTORY", "", false},
    {17, "CANNOT RENAME ACCROSS DRIVES", "", false},
    {18, "NO MORE FILES", "", true},
    {100, "DISK READ ERROR", "", false},
    {101, "DISK WRITE ERROR", "", false},
    {102, "FILE NOT ASSIGNED", "", false},
    {103, "FILE NOT OPEN", "", false},
    {104, "FILE NOT OPEN FOR INPUT", "", false},
    {105, "FILE NOT OPEN FOR OUTPUT", "", false},
    {106, "INVALID NUMERIC FORMAT", "", false},
    {150, "DISK IS WRITE-PROTECTED", "", false},
    {151, "UNKNOWN UNIT", "", false},
    {152, "DRIVE NOT READY", "", false},
    {153, "UNKNOWN COMMAND", "", false},
    {154, "CRC ERROR IN DATA", "", false},
    {155, "BAD DRIVE REQUEST STRUCTURE LENGTH", "", false},
    {156, "DISK SEEK ERROR", "", false},
    {157, "UNKNOWN MEDIA TYPE", "", false},
    {158, "SECTOR NOT FOUND", "", false},
    {159, "PRINTER OUT OF PAPER", "", false},
    {160, "DEVICE WRITE FAULT", "", false},
    {161, "DEVICE READ FAULT", "", false},
    {162, "HARDWARE FAILURE", "", false},
};
inline constexpr std::string_view kUnidentifiedError = "UNIDENTIFIED ERROR";

// The upper-case text of a DOS code; empty for 0, kUnidentifiedError for a
// code the table lacks.
constexpr std::string_view DosErrorText(int code) {
    if (code == 0) return {};
    for (const ErrorTextRow& row : kErrorTexts)
        if (row.code == code) return row.text;
    return kUnidentifiedError;
}
// The same for an I/O result, of which only the low byte counts; a code that
// only searches give is no I/O result.
constexpr std::string_view IoResultText(int code) {
    const uint8_t low = uint8_t(code);
    if (low == 0) return {};
    for (const ErrorTextRow& row : kErrorTexts)
        if (row.code == low && !row.searchOnly) return row.text;
    return kUnidentifiedError;
}
// What COMMAND.COM says of a code: its own words, else DosErrorText.
constexpr std::string_view CommandErrorText(int code) {
    for (const ErrorTextRow& row : kErrorTexts)
        if (row.code == code && !row.said.empty()) return row.said;
    return DosErrorText(code);
}

}  // namespace dos
