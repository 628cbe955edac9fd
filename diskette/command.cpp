// COMMAND.COM: "/C line" runs one command line (a batch file with its
// arguments) and ends with its exit code; without /C, the prompt until EXIT.
#include "diskette/batch.h"
#include "diskette/programs.h"
#include "diskette/utility.h"
#include "dos/dos_system.h"

// The words after "/C" (any case, also glued: "/CDIR"), or false.
static bool CommandAfterSlashC(const std::vector<std::string>& words, std::string& line) {
    for (size_t i = 0; i < words.size(); i++) {
        std::string up = dos::AsciiUpper(words[i]);
        if (up.compare(0, 2, "/C") != 0) continue;
        line = words[i].substr(2);
        for (size_t j = i + 1; j < words.size(); j++) line += (line.empty() ? "" : " ") + words[j];
        return true;
    }
    return false;
}

void CommandMain() {
    (void)dos::breakpending();  // Ctrl-C is ours from here: it ends a batch, not the interpreter
    command = CommandState();
    // The utilities on the system diskette are found by name from anywhere.
    if (!dos::SystemDisketteFolder().empty()) {
        SetEnv("COMSPEC", "A:\\COMMAND.COM");
        SetEnv("PATH", "A:\\");
    }
    SetEnv("PROMPT", "$P$G");
    std::string line;
    if (CommandAfterSlashC(CommandWords(), line)) {
        RunCommandLine(line);
        RunBatches();
        dos::halt(command.errorLevel);
    }
    dos::writeln("");
    dos::writeln("QEB DOS command interpreter, version 2.0");
    for (;;) {
        if (command.echoOn) {  // ECHO OFF hides the prompt too
            dos::writeln("");
            dos::write(PromptText());
        }
        ShortString<255> typed;
        if (!dos::readln(typed)) dos::halt(0);  // nobody can type any more
        while (dos::breakpending()) {
        }
        RunCommandLine(typed.view());
        RunBatches();
        if (command.exitRequested) dos::halt(0);
    }
}
