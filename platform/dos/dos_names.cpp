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
#include "dos/dos_system.h"
#include "dos/dos_text.h"
#include "dos_errors.h"

namespace dos {

HostDir::~HostDir() {
    if (fd >= 0 && !shared) ::close(fd);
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
        char u = AsciiUpper(c);
        if (!IsDosNameChar(u) && !(wild && (u == '*' || u == '?'))) return false;
    }
    for (char c : ext) {
        char u = AsciiUpper(c);
        if (!IsDosNameChar(u) && !(wild && (u == '*' || u == '?'))) return false;
    }
    out.clear();
    for (char c : base.substr(0, 8)) out += AsciiUpper(c);
    if (!ext.empty()) {
        out += '.';
        for (char c : ext.substr(0, 3)) out += AsciiUpper(c);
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
        char u = AsciiUpper(c);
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
std::string GeneratedName(std::string_view host, bool hidden, bool runnable, int attempt) {
    std::string_view base = host;
    if (hidden) base.remove_prefix(1);
    std::string_view stem = base, extSource;
    if (runnable) {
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
        uint32_t h = HashName(host, 0);
        AppendHex(name, (h >> 16) ^ (h & 0xFFFF), 4);
        name += tail;
    } else {
        AppendHex(name, HashName(host, uint32_t(attempt)), 6);
        name += "~1";
    }
    if (!ext.empty()) name += "." + ext;
    return name;
}

std::string GeneratedName(const DirEntry& e, int attempt) {
    return GeneratedName(e.host, e.hidden, e.runnable, attempt);
}

// The plain name an entry asks for and how strongly: 0 a host name that is
// already a DOS name, 1 a runnable file with EXE added, 2 a dot-name. -1: no
// plain name (the entry gets a generated one). name gets at most 12
// characters and a NUL.
int PlainClaim(std::string_view host, bool hidden, bool runnable, char name[13]) {
    std::string_view base = host;
    if (hidden) base.remove_prefix(1);
    size_t n = base.size() + (runnable ? 4 : 0);
    name[0] = 0;
    if (n > 12) return -1;
    for (size_t i = 0; i < base.size(); i++) name[i] = AsciiUpper(base[i]);
    if (runnable) std::memcpy(name + base.size(), ".EXE", 4);
    name[n] = 0;
    if (!IsPlainDosName(std::string_view(name, n))) {
        name[0] = 0;
        return -1;
    }
    return hidden ? 2 : runnable ? 1 : 0;
}

// A set of names held by entries, each kept as the entry's index (the name
// itself stays in the entry): open addressing, so it costs 8 bytes an entry.
template <typename Names>
class UsedNames {
public:
    UsedNames(const Names& names, size_t n) : names_(names) {
        size_t size = 16;
        while (size < 2 * n + 2) size *= 2;
        slots_.assign(size, kFree);
    }
    // Adds entry i under the name it holds; false when that name is taken.
    bool Add(uint32_t i) {
        const char* name = names_.Name(i);
        for (size_t at = Hash(name) & (slots_.size() - 1);; at = (at + 1) & (slots_.size() - 1)) {
            if (slots_[at] == kFree) {
                slots_[at] = i;
                return true;
            }
            if (std::strcmp(names_.Name(slots_[at]), name) == 0) return false;
        }
    }
    bool Has(const char* name) const {
        for (size_t at = Hash(name) & (slots_.size() - 1);; at = (at + 1) & (slots_.size() - 1)) {
            if (slots_[at] == kFree) return false;
            if (std::strcmp(names_.Name(slots_[at]), name) == 0) return true;
        }
    }

private:
    static constexpr uint32_t kFree = 0xFFFFFFFFu;
    static size_t Hash(const char* s) { return HashName(s, 0); }
    const Names& names_;
    std::vector<uint32_t> slots_;
};

// Names n entries that come in host byte order (that order is the
// tie-break). E gives Host(i), Hidden(i), Runnable(i), the 13-byte Name(i)
// it fills, and SetAttempt(i, a). Memory: a few bytes an entry besides E.
template <typename E>
static void NameInOrder(E& e, size_t n) {
    std::vector<int8_t> rank(n);
    std::vector<uint32_t> claimants;
    for (size_t i = 0; i < n; i++) {
        rank[i] = int8_t(PlainClaim(e.Host(i), e.Hidden(i), e.Runnable(i), e.Name(i)));
        if (rank[i] >= 0) claimants.push_back(uint32_t(i));
    }
    // Among the claimants of one name the strongest wins, and among equal
    // ranks the first in byte order.
    std::sort(claimants.begin(), claimants.end(), [&](uint32_t a, uint32_t b) {
        int c = std::strcmp(e.Name(a), e.Name(b));
        if (c != 0) return c < 0;
        return rank[a] != rank[b] ? rank[a] < rank[b] : a < b;
    });
    std::vector<bool> named(n, false);
    UsedNames<E> used(e, n);
    for (size_t k = 0; k < claimants.size(); k++) {
        uint32_t i = claimants[k];
        if (k > 0 && std::strcmp(e.Name(claimants[k - 1]), e.Name(i)) == 0) continue;
        used.Add(i);
        named[i] = true;
        e.SetAttempt(i, -1);
    }
    for (size_t i = 0; i < n; i++) {
        if (named[i]) continue;
        for (int attempt = 0;; attempt++) {
            std::string name = GeneratedName(e.Host(i), e.Hidden(i), e.Runnable(i), attempt);
            if (used.Has(name.c_str())) continue;
            std::memcpy(e.Name(i), name.c_str(), name.size() + 1);
            used.Add(uint32_t(i));
            e.SetAttempt(i, int16_t(attempt));
            break;
        }
    }
}

namespace {
template <typename T>
struct EntryNames {
    std::vector<T>& v;
    std::string_view Host(size_t i) const { return v[i].host; }
    bool Hidden(size_t i) const { return v[i].hidden; }
    bool Runnable(size_t i) const { return v[i].runnable; }
    char* Name(size_t i) const { return v[i].name; }
    void SetAttempt(size_t i, int16_t a) const { v[i].attempt = a; }
};
}  // namespace

void AssignDosNames(std::vector<DirEntry>& entries) {
    std::sort(entries.begin(), entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.host < b.host; });
    EntryNames<DirEntry> names{entries};
    NameInOrder(names, entries.size());
}

void AssignDosNames(std::vector<NamedEntry>& entries) {
    std::sort(entries.begin(), entries.end(),
              [](const NamedEntry& a, const NamedEntry& b) { return a.host < b.host; });
    EntryNames<NamedEntry> names{entries};
    NameInOrder(names, entries.size());
}

// --- reading a host folder --------------------------------------------------

bool WithoutExtension(const std::string& host) {
    return host.find('.', 1) == std::string::npos;
}

// Whether a host name, upper-cased and with or without a leading dot and an
// added ".EXE", could be the DOS name; a cheap test before any stat.
static bool CouldClaim(const char* host, std::string_view dosName) {
    if (host[0] == '.') host++;
    size_t n = std::strlen(host);
    if (n > dosName.size()) return false;
    for (size_t i = 0; i < n; i++)
        if (AsciiUpper(host[i]) != dosName[i]) return false;
    return n == dosName.size() || dosName.substr(n) == ".EXE";
}

bool ClassifyEntry(int dirFd, const char* name, unsigned char type, DirEntry& e) {
    e = DirEntry();
    e.host = name;
    e.hidden = name[0] == '.';
    bool regular = false;
    if (type == DT_DIR) {
        e.isDir = true;
    } else if (type == DT_REG) {
        regular = true;
    } else if (type == DT_LNK || type == DT_UNKNOWN) {
        // Links are followed; dangling ones and what they may point at
        // other than files and folders are not shown.
        if (type == DT_UNKNOWN) {
            if (fstatat(dirFd, name, &e.st, AT_SYMLINK_NOFOLLOW) != 0) return false;
            e.link = S_ISLNK(e.st.st_mode);
        } else {
            e.link = true;
        }
        if (e.link && fstatat(dirFd, name, &e.st, 0) != 0) return false;
        e.haveStat = true;
        if (S_ISDIR(e.st.st_mode)) e.isDir = true;
        else if (S_ISREG(e.st.st_mode)) regular = true;
        else return false;
    } else {
        return false;  // sockets, pipes, devices
    }
    if (regular && WithoutExtension(e.host)) {
        if (!e.haveStat) {
            if (fstatat(dirFd, name, &e.st, 0) != 0 || !S_ISREG(e.st.st_mode)) return false;
            e.haveStat = true;
        }
        e.runnable = (e.st.st_mode & 0111) != 0 && HostRunnable(dirFd, name);
    }
    return true;
}

// Reads the folder's shown entries; with only set, just those that could
// claim that name. The entries are not named yet.
static int ListHostDir(const std::string& path, const std::string_view* only, HostDir& dir) {
    dir.path = path;
    dir.entries.clear();
    if (dir.fd >= 0 && !dir.shared) ::close(dir.fd);
    dir.shared.reset();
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
        if (ClassifyEntry(dir.fd, name, de->d_type, e)) dir.entries.push_back(std::move(e));
    }
    closedir(d);
    return deOk;
}

namespace {
// A folder's shown entries, compactly: the host names one after the other,
// and per entry where its name starts, its DOS name and its kind.
struct CompactFolder {
    struct Item {
        uint32_t host;
        char name[13];
        uint8_t flags;  // 1 directory, 2 hidden, 4 runnable
    };
    std::vector<char> hosts;
    std::vector<Item> items;
    std::string_view Host(size_t i) const { return hosts.data() + items[i].host; }
    bool Hidden(size_t i) const { return items[i].flags & 2; }
    bool Runnable(size_t i) const { return items[i].flags & 4; }
    char* Name(size_t i) { return items[i].name; }
    const char* Name(size_t i) const { return items[i].name; }
    void SetAttempt(size_t, int16_t) {}
};
}  // namespace

int VisitHostDir(const std::string& path, const NameVisitor& visit) {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? dePathNotFound : DosCodeFromErrno(errno, deAccessDenied);
    int listFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    DIR* d = listFd < 0 ? nullptr : fdopendir(listFd);
    if (!d) {
        int err = DosCodeFromErrno(errno, deAccessDenied);
        if (listFd >= 0) ::close(listFd);
        ::close(fd);
        return err;
    }
    CompactFolder folder;
    DirEntry e;
    while (dirent* de = readdir(d)) {
        const char* name = de->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (!ClassifyEntry(fd, name, de->d_type, e)) continue;
        CompactFolder::Item item = {};
        item.host = uint32_t(folder.hosts.size());
        item.flags = uint8_t((e.isDir ? 1 : 0) | (e.hidden ? 2 : 0) | (e.runnable ? 4 : 0));
        folder.hosts.insert(folder.hosts.end(), name, name + std::strlen(name) + 1);
        folder.items.push_back(item);
    }
    closedir(d);
    const char* hosts = folder.hosts.data();
    std::sort(folder.items.begin(), folder.items.end(),
              [hosts](const CompactFolder::Item& a, const CompactFolder::Item& b) {
                  return std::strcmp(hosts + a.host, hosts + b.host) < 0;
              });
    NameInOrder(folder, folder.items.size());
    for (const CompactFolder::Item& item : folder.items)
        visit(fd, NameView{hosts + item.host, item.name, bool(item.flags & 1), bool(item.flags & 2)});
    ::close(fd);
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

// --- for the system's own utilities (dos_system.h) ------------------------------

namespace dos {

std::string DosNameOfHostName(const std::string& host) {
    if (host.empty()) return {};
    const bool hidden = host[0] == '.';
    char claim[13];
    if (PlainClaim(host, hidden, false, claim) >= 0) return claim;
    return GeneratedName(host, hidden, false, 0);
}

bool DosMaskMatches(std::string_view mask, std::string_view dosName) {
    std::string cut;
    if (!CutDosPart(mask, true, cut)) return false;
    char tmpl[11], name[11];
    DosTemplate(cut, tmpl);
    DosTemplate(dosName, name);
    return TemplateMatches(tmpl, name);
}

}  // namespace dos
