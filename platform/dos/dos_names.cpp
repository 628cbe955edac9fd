// DOS names over host names. A host name that is already a valid 8.3 name
// keeps it (upper case); a dot-name is hidden and named from the rest; a
// runnable extension-less file gets EXE; anything else, and the losers of a
// collision, get BASE~N.EXT names derived from a hash of the host name, so a
// name never changes with the other entries of the folder.
#include "dos_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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

// Up to most letters and digits of s, upper case, appended at out[n].
static size_t LettersAndDigits(std::string_view s, size_t most, char* out, size_t n) {
    const size_t end = n + most;
    for (char c : s) {
        if (n >= end) break;
        char u = AsciiUpper(c);
        if ((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) out[n++] = u;
    }
    return n;
}

static size_t AppendHex(char* out, size_t n, uint32_t value, int digits) {
    static const char hex[] = "0123456789ABCDEF";
    for (int i = digits - 1; i >= 0; i--) out[n++] = hex[(value >> (4 * i)) & 15];
    return n;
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
    char name[16];  // at most 8, a dot and 3
    size_t n = 0;
    if (attempt < 999) {
        char tail[5] = {'~'};  // "~" and 1 to 999
        size_t t = 1;
        const int counter = attempt + 1;
        if (counter >= 100) tail[t++] = char('0' + counter / 100);
        if (counter >= 10) tail[t++] = char('0' + counter / 10 % 10);
        tail[t++] = char('0' + counter % 10);
        n = LettersAndDigits(stem, 8 - 4 - t, name, 0);
        uint32_t h = HashName(host, 0);
        n = AppendHex(name, n, (h >> 16) ^ (h & 0xFFFF), 4);
        std::memcpy(name + n, tail, t);
        n += t;
    } else {
        n = AppendHex(name, 0, HashName(host, uint32_t(attempt)), 6);
        name[n++] = '~';
        name[n++] = '1';
    }
    char ext[3];
    const size_t e = LettersAndDigits(extSource, 3, ext, 0);
    if (e > 0) {
        name[n++] = '.';
        std::memcpy(name + n, ext, e);
        n += e;
    }
    return std::string(name, n);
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
    // Each claimant with its plain name packed (in byte order, as strcmp
    // orders them), its rank and its place.
    struct Claimant {
        DosNameKey name;
        uint32_t rankAndPlace;  // rank in the top bits, then the place in byte order
        uint32_t i;
    };
    std::vector<Claimant> claimants;
    for (size_t i = 0; i < n; i++) {
        int rank = PlainClaim(e.Host(i), e.Hidden(i), e.Runnable(i), e.Name(i));
        if (rank >= 0) claimants.push_back(Claimant{PackDosName(e.Name(i)), uint32_t(rank) << 30 | uint32_t(i), uint32_t(i)});
    }
    // Among the claimants of one name the strongest wins, and among equal
    // ranks the first in byte order.
    std::sort(claimants.begin(), claimants.end(), [](const Claimant& a, const Claimant& b) {
        if (!(a.name == b.name)) return a.name < b.name;
        return a.rankAndPlace < b.rankAndPlace;
    });
    std::vector<bool> named(n, false);
    UsedNames<E> used(e, n);
    for (size_t k = 0; k < claimants.size(); k++) {
        uint32_t i = claimants[k].i;
        if (k > 0 && claimants[k - 1].name == claimants[k].name) continue;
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
        uint32_t look;  // its status in looks, or kNoLook
        char name[13];
        uint8_t flags;  // 1 directory, 2 hidden, 4 runnable
    };
    static constexpr uint32_t kNoLook = 0xFFFFFFFFu;
    std::vector<struct stat> looks;  // the statuses naming looked at (few: links, extension-less files)
    std::vector<char> hosts;
    std::vector<Item> items;
    std::vector<uint32_t> lengths;  // of each item's host name
    std::string_view Host(size_t i) const { return hosts.data() + items[i].host; }
    bool Hidden(size_t i) const { return items[i].flags & 2; }
    bool Runnable(size_t i) const { return items[i].flags & 4; }
    char* Name(size_t i) { return items[i].name; }
    const char* Name(size_t i) const { return items[i].name; }
    void SetAttempt(size_t, int16_t) {}
};
}  // namespace

// Eight bytes of a host name from byte at on, the first at the top, zeros
// after its end.
static uint64_t EightBytes(const char* host, size_t length, size_t at) {
    uint64_t k = 0;
    if (at + 8 <= length) {
        std::memcpy(&k, host + at, 8);
        return __builtin_bswap64(k);
    }
    for (size_t b = 0; b < 8; b++)
        if (at + b < length) k |= uint64_t(uint8_t(host[at + b])) << (56 - 8 * b);
    return k;
}

namespace {
struct Keyed {
    uint64_t key;  // eight bytes of the name from the depth sorted at
    uint32_t item;
};
}  // namespace

// Sorts keyed[lo, hi) by key, a byte at a time from the lowest (each pass
// keeps the order of the last); a byte that all keys share takes no pass.
static void RadixSort(std::vector<Keyed>& keyed, size_t lo, size_t hi) {
    std::vector<uint32_t> counts(8 * 256, 0);
    for (size_t i = lo; i < hi; i++)
        for (int b = 0; b < 8; b++) counts[b * 256 + ((keyed[i].key >> (8 * b)) & 0xFF)]++;
    std::vector<Keyed> other(hi - lo);
    Keyed* from = keyed.data() + lo;
    Keyed* to = other.data();
    const size_t n = hi - lo;
    for (int b = 0; b < 8; b++) {
        uint32_t* count = &counts[b * 256];
        if (count[(from[0].key >> (8 * b)) & 0xFF] == n) continue;  // every key has this byte
        uint32_t at = 0;
        for (int v = 0; v < 256; v++) {
            const uint32_t c = count[v];
            count[v] = at;
            at += c;
        }
        for (size_t i = 0; i < n; i++) to[count[(from[i].key >> (8 * b)) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    if (from != keyed.data() + lo) std::copy(from, from + n, keyed.data() + lo);
}

// Sorts keyed[lo, hi), whose names agree in their first depth bytes, by the
// bytes from there on: by eight of them at a time, and again by the next
// eight within each run that agrees in these and goes on past them. The
// order is strcmp's; the common beginnings of names are read once a run.
static void SortFromDepth(std::vector<Keyed>& keyed, size_t lo, size_t hi, size_t depth, const CompactFolder& f) {
    for (size_t i = lo; i < hi; i++) {
        const uint32_t item = keyed[i].item;
        keyed[i].key = EightBytes(f.hosts.data() + f.items[item].host, f.lengths[item], depth);
    }
    if (hi - lo >= 4096) RadixSort(keyed, lo, hi);
    else std::sort(keyed.begin() + lo, keyed.begin() + hi, [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    for (size_t i = lo; i < hi;) {
        size_t j = i + 1;
        while (j < hi && keyed[j].key == keyed[i].key) j++;
        if (j - i > 1 && (keyed[i].key & 0xFF) != 0) SortFromDepth(keyed, i, j, depth + 8, f);
        i = j;
    }
}

// The folder's items in the byte order of their host names.
static void SortByHostName(CompactFolder& f) {
    std::vector<Keyed> keyed(f.items.size());
    for (size_t i = 0; i < keyed.size(); i++) keyed[i].item = uint32_t(i);
    SortFromDepth(keyed, 0, keyed.size(), 0, f);
    std::vector<uint32_t>().swap(f.lengths);  // they follow the old order
    // Place i takes item keyed[i].item: each cycle of the permutation is
    // walked once, in place.
    for (uint32_t i = 0; i < keyed.size(); i++) {
        if (keyed[i].item == i) continue;
        const CompactFolder::Item first = f.items[i];
        uint32_t j = i;
        while (keyed[j].item != i) {
            const uint32_t from = keyed[j].item;
            f.items[j] = f.items[from];
            keyed[j].item = j;
            j = from;
        }
        f.items[j] = first;
        keyed[j].item = j;
    }
}

namespace {
// What a listing needs of an entry's status, as the threads that look at a
// big folder's entries leave it.
struct Look {
    int64_t size;
    int64_t mtime;
    uint32_t mode;
    bool ok;
};

// The entries from, from + 1, ... before to are looked at into looks.
struct LookWork {
    const CompactFolder* folder;
    std::vector<Look>* looks;
    int fd;
    size_t from, to;
    std::atomic<size_t> next{0};
};

constexpr size_t kLooksShared = 4096;  // a folder of fewer entries is looked at by one thread
constexpr size_t kLookBlock = 256;     // the entries a thread takes at a time
constexpr size_t kLooksHeld = 8192;    // looked at, then handed over, so few are held
constexpr int kMostLookThreads = 4;    // with the calling one

void* LookAtEntries(void* arg) {
    LookWork& w = *static_cast<LookWork*>(arg);
    const size_t n = w.to - w.from;
    for (;;) {
        const size_t from = w.next.fetch_add(kLookBlock);
        if (from >= n) return nullptr;
        for (size_t i = from; i < std::min(n, from + kLookBlock); i++) {
            const CompactFolder::Item& item = w.folder->items[w.from + i];
            Look& l = (*w.looks)[i];
            if (item.look != CompactFolder::kNoLook) continue;  // looked at while named
            struct stat st;
            l.ok = fstatat(w.fd, w.folder->hosts.data() + item.host, &st, 0) == 0;
            if (!l.ok) continue;
            l.size = st.st_size;
            l.mtime = st.st_mtime;
            l.mode = st.st_mode;
        }
    }
}

// Looks at the entries from to before to that naming did not, on a few
// threads (all signals blocked in them, so that they are handled where they
// were before); the calling thread takes its share, and does it all when no
// thread can be started.
void LookAt(const CompactFolder& folder, int fd, size_t from, size_t to, std::vector<Look>& looks) {
    looks.assign(to - from, Look{});
    LookWork work;
    work.folder = &folder;
    work.looks = &looks;
    work.fd = fd;
    work.from = from;
    work.to = to;
    pthread_t threads[kMostLookThreads - 1];
    int started = 0;
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    const int helpers = int(std::min<long>(kMostLookThreads, std::max<long>(cores, 1))) - 1;
    if (helpers > 0) {
        sigset_t all, before;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &before);
        pthread_attr_t attr;
        const bool attrOk = pthread_attr_init(&attr) == 0;
        if (attrOk) pthread_attr_setstacksize(&attr, 64 * 1024);
        for (int t = 0; t < helpers; t++) {
            if (pthread_create(&threads[started], attrOk ? &attr : nullptr, LookAtEntries, &work) != 0) break;
            started++;
        }
        if (attrOk) pthread_attr_destroy(&attr);
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    LookAtEntries(&work);
    for (int t = 0; t < started; t++) pthread_join(threads[t], nullptr);
}
}  // namespace

int VisitHostDir(const std::string& path, const NameVisitor& visit, bool statuses) {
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
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        const size_t length = std::strlen(name);
        CompactFolder::Item item = {};
        item.host = uint32_t(folder.hosts.size());
        item.look = CompactFolder::kNoLook;
        const bool hidden = name[0] == '.';
        // A folder, and a regular file with an extension, are shown as they
        // are listed, with nothing to look at (as ClassifyEntry finds).
        if (de->d_type == DT_DIR) {
            item.flags = uint8_t(1 | (hidden ? 2 : 0));
        } else if (de->d_type == DT_REG && length > 1 && std::memchr(name + 1, '.', length - 1)) {
            item.flags = uint8_t(hidden ? 2 : 0);
        } else {
            if (!ClassifyEntry(fd, name, de->d_type, e)) continue;
            item.flags = uint8_t((e.isDir ? 1 : 0) | (e.hidden ? 2 : 0) | (e.runnable ? 4 : 0));
            if (e.haveStat) {
                item.look = uint32_t(folder.looks.size());
                folder.looks.push_back(e.st);
            }
        }
        folder.hosts.insert(folder.hosts.end(), name, name + length + 1);
        folder.items.push_back(item);
        folder.lengths.push_back(uint32_t(length));
    }
    closedir(d);
    const char* hosts = folder.hosts.data();
    SortByHostName(folder);
    NameInOrder(folder, folder.items.size());
    std::vector<Look> looks;
    const bool share = statuses && folder.items.size() >= kLooksShared;
    for (size_t i = 0; i < folder.items.size(); i++) {
        if (share && i % kLooksHeld == 0) LookAt(folder, fd, i, std::min(folder.items.size(), i + kLooksHeld), looks);
        const CompactFolder::Item& item = folder.items[i];
        NameView v{hosts + item.host, item.name, bool(item.flags & 1), bool(item.flags & 2)};
        struct stat st;
        if (item.look != CompactFolder::kNoLook) {
            v.st = &folder.looks[item.look];
        } else if (!looks.empty()) {
            const Look& l = looks[i % kLooksHeld];
            if (l.ok) {
                st = {};
                st.st_size = l.size;
                st.st_mtime = l.mtime;
                st.st_mode = l.mode;
                v.st = &st;
            }
        }
        visit(fd, v);
    }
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
