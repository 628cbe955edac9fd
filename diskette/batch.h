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
// Largest batch file read; the rest of a longer one is not run.
constexpr int64_t kMaxBatchBytes = 4 << 20;

struct BatchFile {
    std::vector<std::string> lines;
    size_t next = 0;                   // the line to run next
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

// The internal commands (batch_commands.cpp). Each takes the text after the
// command's name; true when the word was an internal command.
bool RunInternal(const std::string& word, const std::string& args);
// Splits a command's arguments at blanks, commas, semicolons and "=".
std::vector<std::string> SplitArgs(std::string_view args);
std::string Upper(std::string_view text);
// A DOS failure code as the interpreter says it.
void SayError(int code);
