// The DOS side of a machine: the drive options, the variable that carries a
// machine to the programs it starts, and the start of a program over the DOS
// services alone. The host's start (host/machine.cpp) reads the same drive
// options beside its own.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct DriveOption {
    bool given = false;
    std::string dir, label;
};

// Drives A: to H:, the floppies the BIOS reports, the DOS command line.
// Unless given, A: is the system diskette (--no-diskette: no disk in A:).
struct DosMachine {
    DriveOption drives[8];
    int floppies = 1;
    std::vector<std::string> commandLine;
    bool noDiskette = false;
    std::string diskette;   // the system diskette's folder, as a parent found it
    std::string startDir;   // the first program's start folder, from a parent
};

// Takes the DOS option at words[i] (--drive L=DIR[:LABEL], --floppies N)
// with its value, leaving i at its last word. 1: taken; 0: not a DOS option;
// -1: refused, error says why. driveSeen marks the drives these words gave.
int DosMachineOption(const std::vector<std::string>& words, size_t& i, DosMachine& m,
                     bool driveSeen[8], std::string& error);
// The words only a parent leaves for its direct child (--system-diskette
// DIR, --start-dir DIR), never accepted on a command line: 1 taken, 0 not
// one of them.
int DosInheritedOption(const std::vector<std::string>& words, size_t& i, DosMachine& m);
// For a program that is not the direct child of the one that left the
// variable: the start folder and the diskette are found again.
void DosForgetParent(DosMachine& m);
// The option words that describe m's drives, floppies, system diskette and
// start folder.
std::vector<std::string> DosMachineWords(const DosMachine& m);
// Sets the DOS services up from m: the drive map (C: is the host's root when
// not given, and m then says so; A: the write-protected system diskette when
// not given and found), the floppies, the command line, and the current
// drive and directory from the host's.
void DosMachineStart(DosMachine& m);

// An option's number: at most three decimal digits, lo to hi.
bool OptionNumber(const std::string& word, int lo, int hi, int& value);
// A host path made absolute (as given when it does not exist).
std::string OptionAbsolutePath(const std::string& path);

// The variable that carries the machine to child programs: the option
// words a parent program left, and setting it for the programs started from
// now on.
inline constexpr const char* kMachineVariable = "QEB_MACHINE";
std::vector<std::string> DosInheritedWords();
void DosExportWords(const std::vector<std::string>& words);

// The DOS services as a fresh program finds them: no drive mapped, C:
// current, no I/O result or DOS error pending, no child's redirection or
// exit code, files opened for reading and writing (filemode 2). For the
// tests and the fuzz harnesses, which run many programs' worth in one
// process.
void DosReset();

// A program over the DOS services alone: the drive options from the
// variable, then from the command line (its DOS part after "--", or all of
// it for a parent's direct child), then entry, which ends through dos::halt.
// Returns an exit code when the options are refused.
int DosRun(int argc, char** argv, const char* programName, void (*entry)());
