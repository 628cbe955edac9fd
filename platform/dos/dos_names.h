// DOS names over host names: which host entries are shown, the one DOS name
// of each (plain, dot-name, runnable EXE or generated BASE~N.EXT), the 8.3
// template of a search mask and how a typed path part is cut. Internal to
// platform/dos/.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <memory>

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
    bool link = false;      // a symbolic link (followed)
    bool haveStat = false;  // st holds the entry's (followed) status
    int16_t attempt = -1;   // which generated name it got (0 the first), -1 a plain one
    struct stat st = {};
};

// A named entry without its status, as the cache of folders keeps it.
struct NamedEntry {
    std::string host;
    char name[13] = {};
    bool isDir = false, hidden = false, runnable = false, link = false;
    int16_t attempt = -1;
};

// A host folder read for its DOS names. fd stays open for later fstatat
// calls on the entries; the destructor closes it.
struct HostDir {
    std::string path;
    int fd = -1;
    std::vector<DirEntry> entries;  // in host byte order of their names
    std::shared_ptr<const void> shared;  // set: fd is the cache's, kept open by this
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
void AssignDosNames(std::vector<NamedEntry>& entries);

// The steps of naming, for the cache of folders (dos_namecache.cpp).
// An entry of the folder dirFd looked at: false when it is not shown.
// type is the listing's d_type (DT_UNKNOWN to look).
bool ClassifyEntry(int dirFd, const char* name, unsigned char type, DirEntry& e);
// The plain name an entry asks for and how strongly (0 strongest), or -1;
// name gets at most 12 characters and a NUL (empty for -1).
int PlainClaim(std::string_view host, bool hidden, bool runnable, char name[13]);
// The attempt-th generated name of an entry, 0 the first one tried.
std::string GeneratedName(std::string_view host, bool hidden, bool runnable, int attempt);
std::string GeneratedName(const DirEntry& e, int attempt);
// A host name without an extension (a file of it may be named EXE).
bool WithoutExtension(const std::string& host);

// One shown entry as a listing hands it over.
struct NameView {
    const char* host;
    const char* name;  // DOS name
    bool isDir, hidden;
    // Its (followed) status when the listing just looked at it, else null.
    const struct stat* st = nullptr;
};
using NameVisitor = std::function<void(int dirFd, const NameView&)>;
// Reads a folder compactly (a few dozen bytes an entry) and hands every
// shown entry to visit, with the folder's descriptor. 0 or a DOS code. With
// statuses, in a big folder every entry is looked at first, the looks shared
// out among a few threads, and comes with st holding its type and
// permissions, its size and its modification time alone (null: it could not
// be looked at); in a smaller one only what naming looked at comes along.
int VisitHostDir(const std::string& path, const NameVisitor& visit, bool statuses = false);

// The cache of folders' DOS names: the entry with this DOS name (dir then
// holds the folder's path, an open descriptor and that entry alone, or no
// entry), or every entry, unstatted. A folder the cache does not keep is
// read from the host. 0 or a DOS error code.
int LookUpDosName(const std::string& path, std::string_view dosName, HostDir& dir);
// While one lives, a folder brought up to date once is taken as it is: for
// a service that looks up several names of one folder before it acts, which
// it could not do any more safely by looking at the folder again.
struct NameMoment {
    NameMoment();
    ~NameMoment();
    NameMoment(const NameMoment&) = delete;
    NameMoment& operator=(const NameMoment&) = delete;
    bool outer = false;
};
int ListDosNames(const std::string& path, HostDir& dir);
// The programs' own change in a folder dir shares with the cache, told at
// once after it is made: host is a file just created (created) or an entry
// just renamed to host within the folder, not a link. Its notice then needs
// no look at the entry.
void OwnEntry(const HostDir& dir, bool created, const std::string& host, bool isDir);
// Every entry of the folder, from the cache or read compactly (statuses as
// VisitHostDir's, for a folder the cache does not keep).
int VisitDosNames(const std::string& path, const NameVisitor& visit, bool statuses = false);

// A DOS name (at most 12 characters) packed into two words, its bytes in
// order from the top and zeros after its end: the keys compare as strcmp
// compares the names.
struct DosNameKey {
    uint64_t high = 0, low = 0;
    bool operator==(const DosNameKey&) const = default;
    bool operator<(const DosNameKey& o) const { return high != o.high ? high < o.high : low < o.low; }
};
inline DosNameKey PackDosName(const char* name) {
    DosNameKey k;
    int i = 0;
    for (; i < 8 && name[i]; i++) k.high |= uint64_t(uint8_t(name[i])) << (56 - 8 * i);
    if (i == 8)
        for (int j = 0; j < 8 && name[8 + j]; j++) k.low |= uint64_t(uint8_t(name[8 + j])) << (56 - 8 * j);
    return k;
}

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
