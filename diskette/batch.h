// The command interpreter's state and its batch language: lines read from
// batch files or typed at the prompt, %-expansion, redirection, the internal
// commands and programs found through the current directory and PATH.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dos/dos.h"

// Longest line the interpreter takes, before and after expansion; a longer
// one is refused whole rather than run cut short.
constexpr size_t kMaxCommandLine = 255;
// Batch files open at once through CALL (a batch calling itself without end
// stops here).
constexpr size_t kMaxBatchDepth = 32;

// A running batch file. Its lines are read one at a time at the kept
// offset, the file opened and closed again for each, so a batch file that
// changes itself runs on as it now reads, and a file of any size runs to its
// end. The fuzzing entry's text is held in memory instead.
struct BatchFile {
    std::string path;                  // the full DOS path, or empty for text
    std::string text;                  // the text in memory, when path is empty
    int64_t offset = 0;                // the byte of the line to run next; < 0: the text ended (Ctrl-Z)
    std::vector<std::string> params;   // %0 is the name as called
    size_t shift = 0;                  // SHIFT count
};

// Where internal commands' output goes: the console, or a file of
// redirection.
struct Output {
    bool toFile = false;
    dos::DosFile file;
    bool failed = false;               // a write to the file failed
    bool discard = false;              // to NUL
};

// The redirection of a command line: the DOS names after "<", ">" or ">>".
struct Redirection {
    std::string in, out;   // DOS names, empty when not given
    bool append = false;
};

struct CommandState {
    bool echoOn = true;
    std::vector<std::pair<std::string, std::string>> environment;  // NAME, value
    int errorLevel = 0;
    std::vector<BatchFile> batches;    // CALL stack, the running one last
    bool exitRequested = false;
    bool inFor = false;                // FOR cannot be nested
    bool runPrograms = true;           // false: host programs are found, never started
    bool askUser = true;               // false: PAUSE goes on, questions are answered N
    // Batch lines (and FOR's runs of its command) a run may take, then it
    // ends as Ctrl-C would end it, without "^C"; 0: no end but Ctrl-C, as a
    // person at the prompt has it.
    size_t stepLimit = 0;
    size_t steps = 0;                  // taken so far
    bool outOfSteps = false;           // a step was refused
    Output out;
};
extern CommandState command;

// Runs a batch file's text as if called with params (params[0] as %0) and
// returns the last exit code; the fuzzing entry. Lines end in CR LF or LF,
// Ctrl-Z ends the text. Each call starts from a fresh interpreter that
// starts no host program and reads nothing from the console (PAUSE goes
// on, questions are answered N); files on the mapped drives it may change.
// A stepLimit other than 0 ends it after that many steps (an endless GOTO
// loop too), with exit code 255.
int RunBatchText(std::string_view text, const std::vector<std::string>& params, size_t stepLimit = 0);
// Runs one line typed at the prompt or given after /C.
void RunCommandLine(std::string_view line);
// Runs the batch files on the stack until they end, Ctrl-C or EXIT.
void RunBatches();
// The prompt: current drive and directory, then ">".
std::string PromptText();

// Output of internal commands (to the console, the redirection file, or
// nowhere for NUL).
void Say(std::string_view text);
void SayLine(std::string_view text);

// The value of an environment name (upper case), empty when not set.
std::string EnvValue(std::string_view name);
void SetEnv(const std::string& name, const std::string& value);

// --- the command table (batch_commands.cpp) ---------------------------------

// How a row's name is taken from a command line.
enum CommandFlag : uint8_t {
    kNameEndsEarly = 1,  // the name may end at a "." or "\" glued to it: "ECHO.", "CD\"
};
// Each command takes the text after its name and the line's redirection.
using CommandHandler = void (*)(const std::string& args, const Redirection& r);
struct CommandRow {
    std::string_view name;   // upper case
    uint8_t flags;           // CommandFlag bits
    CommandHandler handler;
};
// The row of an upper-case command name, or null for a program's name.
const CommandRow* FindCommand(std::string_view name);
// The row whose name begins the upper-case word and may end early there
// (the word "ECHO." gives ECHO's row), or null.
const CommandRow* FindEarlyEnding(std::string_view word);

// The batch language's own commands, rows of the table (batch.cpp).
void RunIf(const std::string& args, const Redirection& r);     // IF [NOT] EXIST | ERRORLEVEL | s1==s2
void RunFor(const std::string& args, const Redirection& r);    // FOR %V IN (set) DO command
void RunGoto(const std::string& args, const Redirection& r);   // GOTO label
void RunCall(const std::string& args, const Redirection& r);   // CALL batch [args]
void RunShift(const std::string& args, const Redirection& r);  // SHIFT
void RunExit(const std::string& args, const Redirection& r);   // EXIT

// Splits a command's arguments at blanks, commas, semicolons and "=".
std::vector<std::string> SplitArgs(std::string_view args);
// A DOS failure code as the interpreter says it.
void SayError(int code);
