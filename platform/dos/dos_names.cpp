// DOS names over host names. A host name that is already a valid 8.3 name
// keeps it (upper case); a dot-name is hidden and named from the rest; a
// runnable extension-less file gets EXE; anything else, and the losers of a
// collision, get BASE~N.EXT names derived from a hash of the host name, so a
// name never changes with the other entries of the folder.
#include "dos_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "dos/dos.h"
#include "dos_errors.h"

namespace dos {

HostDir::~HostDir() {
    if (fd >= 0) ::close(fd);
}

static char UpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

bool IsDosNameChar(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return c != 0 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

static bool AllDosNameChars(std::string_view s) {
    for (char c : s)
        if (!IsDosNameChar(c)) return false;
    return true;
}

bool IsPlainDosName(std::string_view name) {
    size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    if (base.empty() || base.size() > 8 || !AllDosNameChars(base)) return false;
    if (dot == std::string_view::npos) return true;
    std::string_view ext = name.substr(dot + 1);
    return !ext.empty() && ext.size() <= 3 && AllDosNameChars(ext);
}

bool CutDosPart(std::string_view part, bool wild, std::string& out) {
    // A trailing dot goes first, so "README.TXT." names README.TXT as
    // "README." names README.
    if (part.size() > 1 && part.back() == '.') part.remove_suffix(1);
    size_t dot = part.find('.');
    std::string_view base = part.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view() : part.substr(dot + 1);
    if (base.empty() || ext.find('.') != std::string_view::npos) return false;
    for (char c : part.substr(0, dot)) {
        char u = UpperAscii(c);
        if (!IsDosNameChar(u) && !(wild && (u == '*' || u == '?'))) return false;
    }
    for (char c : ext) {
        char u = UpperAscii(c);
        if (!IsDosNameChar(u) && !(wild && (u == '*' || u == '?'))) return false;
    }
    out.clear();
    for (char c : base.substr(0, 8)) out += UpperAscii(c);
    if (!ext.empty()) {
        out += '.';
        for (char c : ext.substr(0, 3)) out += UpperAscii(c);
    }
    return true;
}

static void FillTemplatePart(std::string_view part, char* out, int width) {
    for (int i = 0; i < int(part.size()) && i < width; i++) {
        if (part[i] == '*') {
            for (int j = i; j < width; j++) out[j] = '?';
            return;
        }
        out[i] = part[i];
    }
}

void DosTemplate(std::string_view name, char out[11]) {
    std::memset(out, ' ', 11);
    if (name == "." || name == "..") {  // the two directory entries
        std::memcpy(out, name.data(), name.size());
        return;
    }
    size_t dot = name.find('.');
    FillTemplatePart(name.substr(0, dot), out, 8);
    if (dot != std::string_view::npos) FillTemplatePart(name.substr(dot + 1), out + 8, 3);
}

bool TemplateMatches(const char tmpl[11], const char name[11]) {
    for (int i = 0; i < 11; i++)
        if (tmpl[i] != '?' && tmpl[i] != name[i]) return false;
    return true;
}

bool HostRunnable(int dirFd, const char* name) {
    if (faccessat(dirFd, name, X_OK, AT_EACCESS) != 0) return false;
    int fd = openat(dirFd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    unsigned char head[4] = {};
    ssize_t n = ::read(fd, head, sizeof head);
    ::close(fd);
    if (n >= 4 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') return true;
    return n >= 2 && head[0] == '#' && head[1] == '!';
}

// --- generated names ------------------------------------------------------

static uint32_t HashName(std::string_view s, uint32_t salt) {
    uint32_t h = 2166136261u ^ salt;  // FNV-1a: fixed, so names hold across runs
    for (unsigned char c : s) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

static std::string LettersAndDigits(std::string_view s, size_t most) {
    std::string out;
    for (char c : s) {
        char u = UpperAscii(c);
        if (out.size() < most && ((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9'))) out += u;
    }
    return out;
}

static void AppendHex(std::string& out, uint32_t value, int digits) {
    static const char hex[] = "0123456789ABCDEF";
    for (int i = digits - 1; i >= 0; i--) out += hex[(value >> (4 * i)) & 15];
}

// The try-th candidate (0-based) of a generated name: up to two letters of
// the host name, four hex digits of its hash, "~" and a counter, and up to
// three letters of its extension. Only letters, digits and "~", so it can be
// typed back. After 999 counters, salted hashes take over.
static std::string GeneratedName(const DirEntry& e, int attempt) {
    std::string_view base = e.host;
    if (e.hidden) base.remove_prefix(1);
    std::string_view stem = base, extSource;
    if (e.runnable) {
        extSource = "EXE";
    } else {
        size_t dot = base.rfind('.');
        if (dot != std::string_view::npos && dot > 0) {
            stem = base.substr(0, dot);
            extSource = base.substr(dot + 1);
        }
    }
    std::string ext = LettersAndDigits(extSource, 3);
    std::string name;
    if (attempt < 999) {
        std::string tail = "~" + std::to_string(attempt + 1);
        name = LettersAndDigits(stem, 8 - 4 - tail.size());
        uint32_t h = HashName(e.host, 0);
        AppendHex(name, (h >> 16) ^ (h & 0xFFFF), 4);
        name += tail;
    } else {
        AppendHex(name, HashName(e.host, uint32_t(attempt)), 6);
        name += "~1";
    }
    if (!ext.empty()) name += "." + ext;
    return name;
}

// The plain name an entry asks for and how strongly: 0 a host name that is
// already a DOS name, 1 a runnable file with EXE added, 2 a dot-name. -1: no
// plain name (the entry gets a generated one).
static int PlainClaim(const DirEntry& e, std::string& name) {
    std::string_view base = e.host;
    if (e.hidden) base.remove_prefix(1);
    name.clear();
    for (char c : base) name += UpperAscii(c);
    if (e.runnable) name += ".EXE";
    if (!IsPlainDosName(name)) return -1;
    return e.hidden ? 2 : e.runnable ? 1 : 0;
}

void AssignDosNames(std::vector<DirEntry>& entries) {
    std::sort(entries.begin(), entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.host < b.host; });
    size_t n = entries.size();
    std::vector<std::string> claim(n);
    std::vector<int> rank(n);
    std::unordered_map<std::string, size_t> winner;
    winner.reserve(n);
    for (size_t i = 0; i < n; i++) {
        rank[i] = PlainClaim(entries[i], claim[i]);
        if (rank[i] < 0) continue;
        auto it = winner.find(claim[i]);
        // Entries come in byte order, so among equal ranks the first stays.
        if (it == winner.end()) winner.emplace(claim[i], i);
        else if (rank[i] < rank[it->second]) it->second = i;
    }
    std::unordered_set<std::string> used;
    used.reserve(n);
    std::vector<bool> named(n, false);
    for (const auto& [name, i] : winner) {
        std::memcpy(entries[i].name, name.c_str(), name.size() + 1);
        used.insert(name);
        named[i] = true;
    }
    for (size_t i = 0; i < n; i++) {
        if (named[i]) continue;
        for (int attempt = 0;; attempt++) {
            std::string name = GeneratedName(entries[i], attempt);
            if (used.insert(name).second) {
                std::memcpy(entries[i].name, name.c_str(), name.size() + 1);
                break;
            }
        }
    }
}

// --- reading a host folder --------------------------------------------------

static bool WithoutExtension(const std::string& host) {
    return host.find('.', 1) == std::string::npos;
}

// Whether a host name, upper-cased and with or without a leading dot and an
// added ".EXE", could be the DOS name; a cheap test before any stat.
static bool CouldClaim(const char* host, std::string_view dosName) {
    if (host[0] == '.') host++;
    size_t n = std::strlen(host);
    if (n > dosName.size()) return false;
    for (size_t i = 0; i < n; i++)
        if (UpperAscii(host[i]) != dosName[i]) return false;
    return n == dosName.size() || dosName.substr(n) == ".EXE";
}

// Reads the folder's shown entries; with only set, just those that could
// claim that name. The entries are not named yet.
static int ListHostDir(const std::string& path, const std::string_view* only, HostDir& dir) {
    dir.path = path;
    dir.entries.clear();
    dir.fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir.fd < 0) return errno == ENOENT ? dePathNotFound : DosCodeFromErrno(errno, deAccessDenied);
    int listFd = fcntl(dir.fd, F_DUPFD_CLOEXEC, 0);
    DIR* d = listFd < 0 ? nullptr : fdopendir(listFd);
    if (!d) {
        if (listFd >= 0) ::close(listFd);
        return DosCodeFromErrno(errno, deAccessDenied);
    }
    while (dirent* de = readdir(d)) {
        const char* name = de->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (only && !CouldClaim(name, *only)) continue;
        DirEntry e;
        e.host = name;
        e.hidden = name[0] == '.';
        bool regular = false;
        if (de->d_type == DT_DIR) {
            e.isDir = true;
        } else if (de->d_type == DT_REG) {
            regular = true;
        } else if (de->d_type == DT_LNK || de->d_type == DT_UNKNOWN) {
            // Links are followed; dangling ones and what they may point at
            // other than files and folders are not shown.
            if (fstatat(dir.fd, name, &e.st, 0) != 0) continue;
            e.haveStat = true;
            if (S_ISDIR(e.st.st_mode)) e.isDir = true;
            else if (S_ISREG(e.st.st_mode)) regular = true;
            else continue;
        } else {
            continue;  // sockets, pipes, devices
        }
        if (regular && WithoutExtension(e.host)) {
            if (!e.haveStat) {
                if (fstatat(dir.fd, name, &e.st, 0) != 0 || !S_ISREG(e.st.st_mode)) continue;
                e.haveStat = true;
            }
            e.runnable = (e.st.st_mode & 0111) != 0 && HostRunnable(dir.fd, name);
        }
        dir.entries.push_back(std::move(e));
    }
    closedir(d);
    return deOk;
}

int ReadHostDir(const std::string& path, HostDir& dir) {
    int err = ListHostDir(path, nullptr, dir);
    if (!err) AssignDosNames(dir.entries);
    return err;
}

int ReadHostDirFor(const std::string& path, std::string_view dosName, HostDir& dir) {
    if (dosName.find('~') != std::string_view::npos) return ReadHostDir(path, dir);
    int err = ListHostDir(path, &dosName, dir);
    // The claimants alone decide who has a plain name; the others of them
    // get generated names, which contain "~" and so are not this one.
    if (!err) AssignDosNames(dir.entries);
    return err;
}

DirEntry* FindDosName(HostDir& dir, std::string_view dosName) {
    for (DirEntry& e : dir.entries)
        if (dosName == e.name) return &e;
    return nullptr;
}

bool StatEntry(HostDir& dir, DirEntry& e) {
    if (e.haveStat) return true;
    if (fstatat(dir.fd, e.host.c_str(), &e.st, 0) != 0) return false;
    e.haveStat = true;
    return true;
}

}  // namespace dos
