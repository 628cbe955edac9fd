// DOS names over host names: which host entries are shown, the one DOS name
// of each (plain, dot-name, runnable EXE or generated BASE~N.EXT), the 8.3
// template of a search mask and how a typed path part is cut. Internal to
// platform/dos/.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

namespace dos {

// One shown entry of a host folder.
struct DirEntry {
    std::string host;       // host name inside its folder
    char name[13] = {};     // its DOS name, upper case, NUL-terminated
    bool isDir = false;
    bool hidden = false;    // the host name begins with "."
    bool runnable = false;  // a regular file the host can run
    bool haveStat = false;  // st holds the entry's (followed) status
    struct stat st = {};
};

// A host folder read for its DOS names. fd stays open for later fstatat
// calls on the entries; the destructor closes it.
struct HostDir {
    std::string path;
    int fd = -1;
    std::vector<DirEntry> entries;  // in host byte order of their names
    HostDir() = default;
    HostDir(const HostDir&) = delete;
    HostDir& operator=(const HostDir&) = delete;
    ~HostDir();
};

// Reads the folder and names its entries. Returns 0 or a DOS error code.
int ReadHostDir(const std::string& path, HostDir& dir);
// The entry with this DOS name, or null.
DirEntry* FindDosName(HostDir& dir, std::string_view dosName);
// Reads the folder only as far as needed to find the entry with this DOS
// name: a name without "~" is never generated, so only the host entries
// that ask for it as a plain name matter. dir then holds just those.
int ReadHostDirFor(const std::string& path, std::string_view dosName, HostDir& dir);
// Fills e.st when the listing did not need it. False: the entry vanished.
bool StatEntry(HostDir& dir, DirEntry& e);

// Gives every entry its DOS name (host, isDir, hidden and runnable set).
// Sorts the entries by host name; that order is the tie-break.
void AssignDosNames(std::vector<DirEntry>& entries);

// A character allowed in a DOS name (upper-case letters, digits, and
// ! # $ % & ' ( ) - @ ^ _ ` { } ~).
bool IsDosNameChar(char c);
// A complete 8.3 name as DOS returns it: upper case, no dot without extension.
bool IsPlainDosName(std::string_view name);

// Cuts one typed path part to its DOS form: upper case, name and extension
// cut to 8 and 3, a trailing dot dropped. False when it cannot name anything
// (an empty name, a second dot, a character DOS refuses; '*' and '?' only
// when wild).
bool CutDosPart(std::string_view part, bool wild, std::string& out);

// The 11-character template of a cut mask or name ('*' filling its part with
// '?', blanks after the end), and the match of a name against a template.
void DosTemplate(std::string_view name, char out[11]);
bool TemplateMatches(const char tmpl[11], const char name[11]);

// The host can run this regular file: execute permission, and an ELF header
// or "#!" at its start. dirFd may be AT_FDCWD for a full path.
bool HostRunnable(int dirFd, const char* name);

}  // namespace dos
