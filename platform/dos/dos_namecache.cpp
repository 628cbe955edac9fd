// The cache of folders' DOS names, so that an operation on one file of a big
// folder does not read and name the whole folder again. A folder is kept
// with a watch of the host's change notices (inotify) on it; every change,
// the programs' own and anyone else's, arrives as a notice naming the entry,
// which is then looked at again and renamed in place (the programs' own new
// files and renames are told to the cache as they are made, so that their
// notices need no look). Renaming in place gives exactly the names a fresh
// reading would (plain names, collisions, generated names); where a change
// could move another entry's name, the folder is named again from its
// entries. The notices do not depend on the folder's time stamp, whose steps
// are too coarse to show two changes in one tick. Before each use the
// folder's path must still lead to the watched folder (within a FolderJob,
// at its first use in the job), and its links are looked at again, since
// what a link points at changes without a notice in this folder; so are the
// files named EXE for being runnable that have hard links elsewhere. File
// systems whose changes may come from elsewhere without a notice (network
// and user-space ones) are never kept.
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dos/dos.h"
#include "dos_errors.h"
#include "dos_drives.h"
#include "dos_names.h"

namespace dos {

constexpr size_t kMostEntriesKept = 20000;  // a bigger folder is read each time
constexpr size_t kMostFoldersKept = 8;
constexpr size_t kMostEntriesInAll = 40000;  // of all the folders kept
// Links are looked at on every use: a folder of many is read each time.
constexpr size_t kMostLinksKept = 64;
// A folder is kept from its eighth use on. Watching has a price at the end
// of the program (the host settles its notices then, some milliseconds), which
// a program that uses each folder a few times (a start, a utility) does not
// pay; an operation over many files soon reaches it.
constexpr int kUsesBeforeKeeping = 8;
constexpr size_t kUsesRemembered = 16;
// A generated name beyond this attempt may meet the names of other stems.
constexpr int kDeepAttempt = 8;

namespace {

// The folder's descriptor, shared with the HostDirs handed out, so that it
// stays open while one of them is in use even when the folder is dropped.
struct FolderFd {
    int fd = -1;
    ~FolderFd() {
        if (fd >= 0) ::close(fd);
    }
};

// A name a notice touched: gone when the notice said it went away (nothing
// need be looked at then); known when the notice is of the programs' own
// change, which says what the entry is without a look.
struct Touch {
    std::string name;
    bool gone = false;
    bool known = false;
    bool isDir = false;  // what a known entry is (a runnable one is never known)
};

// A notice the programs' own change is to bring: its mask and name, and
// what the entry then is.
struct Expected {
    uint32_t mask;
    std::string name;
    bool isDir;
};

// The entries of a folder found by one of their names, the host name or the
// DOS name, which stay in the entries: open addressing, each slot holding an
// entry's number and the name's hash, so that a look-up reads one slot and
// the entry, and adding or taking away allocates nothing.
const char* HostKey(const NamedEntry& e) { return e.host.c_str(); }
const char* DosKey(const NamedEntry& e) { return e.name; }

template <const char* (*Key)(const NamedEntry&)>
class EntryIndex {
public:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    explicit EntryIndex(const std::vector<NamedEntry>& entries) : entries_(entries) {}

    // The number of the entry with this name, or kNone.
    uint32_t Find(std::string_view key) const {
        if (slots_.empty()) return kNone;
        uint32_t h = Hash(key);
        for (size_t at = h & Mask();; at = (at + 1) & Mask()) {
            const Slot& s = slots_[at];
            if (s.entry == kNone) return kNone;
            if (s.hash == h && key == Key(entries_[s.entry])) return s.entry;
        }
    }
    // Entry i under its name, in place of any entry of the same name.
    void Set(uint32_t i) {
        if ((used_ + 1) * 2 > slots_.size()) Grow();
        std::string_view key = Key(entries_[i]);
        uint32_t h = Hash(key);
        for (size_t at = h & Mask();; at = (at + 1) & Mask()) {
            Slot& s = slots_[at];
            if (s.entry == kNone) {
                s = Slot{i, h};
                used_++;
                return;
            }
            if (s.hash == h && key == Key(entries_[s.entry])) {
                s.entry = i;
                return;
            }
        }
    }
    // The entry of this name leaves the index.
    void Erase(std::string_view key) {
        if (slots_.empty()) return;
        uint32_t h = Hash(key);
        size_t at = h & Mask();
        for (;; at = (at + 1) & Mask()) {
            const Slot& s = slots_[at];
            if (s.entry == kNone) return;
            if (s.hash == h && key == Key(entries_[s.entry])) break;
        }
        // The slots after it that would not be found across the hole move up.
        for (size_t next = (at + 1) & Mask();; next = (next + 1) & Mask()) {
            const Slot& s = slots_[next];
            if (s.entry == kNone) break;
            size_t home = s.hash & Mask();
            if (((next - home) & Mask()) >= ((next - at) & Mask())) {
                slots_[at] = s;
                at = next;
            }
        }
        slots_[at] = Slot{};
        used_--;
    }
    // Entry from, under the name it holds, is now entry to (before it moves).
    void Renumber(uint32_t from, uint32_t to) {
        if (slots_.empty()) return;
        uint32_t h = Hash(Key(entries_[from]));
        for (size_t at = h & Mask();; at = (at + 1) & Mask()) {
            Slot& s = slots_[at];
            if (s.entry == kNone) return;
            if (s.entry == from) {
                s.entry = to;
                return;
            }
        }
    }
    void Clear() {
        for (Slot& s : slots_) s = Slot{};
        used_ = 0;
    }

private:
    struct Slot {
        uint32_t entry = kNone;
        uint32_t hash = 0;
    };
    static uint32_t Hash(std::string_view key) {
        uint32_t h = 2166136261u;  // FNV-1a
        for (unsigned char c : key) h = (h ^ c) * 16777619u;
        return h ^ (h >> 15);
    }
    size_t Mask() const { return slots_.size() - 1; }
    void Grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
        for (const Slot& s : old) {
            if (s.entry == kNone) continue;
            size_t at = s.hash & Mask();
            while (slots_[at].entry != kNone) at = (at + 1) & Mask();
            slots_[at] = s;
        }
    }
    std::vector<Slot> slots_;
    size_t used_ = 0;
    const std::vector<NamedEntry>& entries_;
};

struct Folder {
    std::string path;
    dev_t dev = 0;
    ino_t ino = 0;
    std::shared_ptr<FolderFd> open = std::make_shared<FolderFd>();
    int& fd = open->fd;
    int wd = -1;
    std::vector<NamedEntry> entries;  // in no order
    EntryIndex<HostKey> byHost{entries};
    EntryIndex<DosKey> byDos{entries};
    std::unordered_map<std::string, int> claimants;  // plain name -> entries that ask for it
    std::unordered_map<std::string, int> families;   // first generated name -> entries that got a generated one
    int deep = 0;                                     // entries named beyond kDeepAttempt
    std::unordered_set<std::string> links;            // links, shown or not (dangling ones too)
    // Files named by their status (runnable ones are EXE) that have other
    // names elsewhere: a change made through one of those brings no notice
    // here, so they are looked at on every use, as links are.
    std::unordered_set<std::string> linked;
    // Named by notices not yet looked at, in their order.
    std::vector<Touch> touched;
    // The programs' own changes whose notices are still to come (OwnEntry).
    std::vector<Expected> expected;
    bool renameAll = false;                           // in place is not enough: name them all again
    uint64_t seenIn = 0;                              // the moment it was last brought up to date in
    uint64_t checkedIn = 0;                           // the job its path was last checked in
    // The status of each entry looked at while a listing brought the folder
    // up to date, for that listing alone (keepLooks).
    std::unordered_map<std::string, struct stat> looked;
};

struct Cache {
    int notices = -1;  // the inotify descriptor, -1 when there is none
    bool tried = false;
    std::list<std::unique_ptr<Folder>> folders;  // most recently used first
    std::list<std::pair<std::string, int>> uses;  // folders not kept: their uses, latest first
    bool keepLooks = false;  // a listing brings folders up to date: Folder::looked
    uint64_t job = 0;        // nonzero while a FolderJob lives
    uint64_t jobs = 0;
    uint64_t moment = 0;     // nonzero within one service's moment (NameMoment)
    uint64_t moments = 0;
    bool forked = false;     // a child of fork: the notices belong to the parent
    bool hooked = false;     // the fork and exit handlers are installed
};


Cache cache;

// Counts a use of a folder that is not kept; true when it is to be kept now.
bool UsedOften(const std::string& path) {
    auto it = std::find_if(cache.uses.begin(), cache.uses.end(), [&](const auto& u) { return u.first == path; });
    if (it == cache.uses.end()) {
        cache.uses.emplace_front(path, 0);
        if (cache.uses.size() > kUsesRemembered) cache.uses.pop_back();
        it = cache.uses.begin();
    } else {
        cache.uses.splice(cache.uses.begin(), cache.uses, it);
    }
    if (++it->second < kUsesBeforeKeeping) return false;
    cache.uses.erase(it);
    return true;
}

// A folder that was kept and dropped only because the notices overflowed.
void KeepAtNextUse(const std::string& path) {
    auto it = std::find_if(cache.uses.begin(), cache.uses.end(), [&](const auto& u) { return u.first == path; });
    if (it != cache.uses.end()) cache.uses.erase(it);
    cache.uses.emplace_front(path, kUsesBeforeKeeping - 1);
    if (cache.uses.size() > kUsesRemembered) cache.uses.pop_back();
}


void OnFork() { cache.forked = true; }

bool WatchableFileSystem(int fd) {
    struct statfs fs;
    if (fstatfs(fd, &fs) != 0) return false;
    switch (uint32_t(fs.f_type)) {
        case 0xEF53:      // ext2, ext3, ext4
        case 0x58465342:  // xfs
        case 0x9123683E:  // btrfs
        case 0x01021994:  // tmpfs
        case 0xF2F52010:  // f2fs
        case 0x794C7630:  // overlay
            return true;
        default:
            return false;
    }
}

void Drop(std::list<std::unique_ptr<Folder>>::iterator it) {
    if ((*it)->wd >= 0 && cache.notices >= 0) inotify_rm_watch(cache.notices, (*it)->wd);
    cache.folders.erase(it);
}

void DropAll() {
    while (!cache.folders.empty()) Drop(cache.folders.begin());
}

// In a child of fork the descriptor is shared with the parent: reading it
// would take the parent's notices. The child starts afresh.
void ForgetParentsNotices() {
    if (!cache.forked) return;
    cache.forked = false;
    if (cache.notices >= 0) ::close(cache.notices);
    cache.notices = -1;
    cache.folders.clear();
    cache.uses.clear();
    cache.tried = false;
}

// The kernel tears a notice descriptor down by waiting for a grace period
// of its own (some 10 ms, at times 25) whenever it has or had watches, and
// a process that ends with one open lingers that long before its parent
// sees it end. At exit the descriptor is left to a child that holds it
// until this process is gone, and pays that wait instead: the child keeps
// nothing else open, so whoever reads this program's output sees its end
// at once.
void LeaveNoticesBehind() {
    if (cache.forked || cache.notices < 0 || cache.folders.empty()) return;
    int gate[2];
    if (pipe2(gate, O_CLOEXEC) != 0) return;
    pid_t pid = fork();
    if (pid == 0) {
        // Everything but the descriptor and the gate's reading end closed.
        int keep[2] = {std::min(cache.notices, gate[0]), std::max(cache.notices, gate[0])};
        if (keep[0] > 0) close_range(0, unsigned(keep[0] - 1), 0);
        if (keep[1] > keep[0] + 1) close_range(unsigned(keep[0] + 1), unsigned(keep[1] - 1), 0);
        close_range(unsigned(keep[1] + 1), ~0u, 0);
        char c;
        while (::read(gate[0], &c, 1) < 0 && errno == EINTR) {
        }
        _exit(0);  // the gate closed: this program is gone
    }
    ::close(gate[0]);  // the writing end closes as this process ends
}

bool StartNotices() {
    if (!cache.tried) {
        cache.tried = true;
        cache.notices = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (!cache.hooked) {
            cache.hooked = pthread_atfork(nullptr, nullptr, OnFork) == 0;
            if (cache.hooked) std::atexit(LeaveNoticesBehind);
        }
        if (!cache.hooked && cache.notices >= 0) {
            ::close(cache.notices);
            cache.notices = -1;
        }
    }
    return cache.notices >= 0;
}

// Every own change is made before its notice is read, and the host queues
// the notice within the call that makes the change: once the queue has been
// read empty, a change still expected brought no notice of its own and its
// expectation goes, so that it can never be taken for another's change.
void ForgetExpected() {
    for (auto& f : cache.folders) f->expected.clear();
}

// The first notice of the programs' own change it may be: it then goes from
// the folder's expectations. A notice taken for the own one while it was in
// fact another's comes before the own one, which is then looked at as any.
bool TakeExpected(Folder& f, uint32_t mask, const char* name, Touch& t) {
    for (auto it = f.expected.begin(); it != f.expected.end(); ++it) {
        if (it->mask != mask || it->name != name) continue;
        t.known = true;
        t.isDir = it->isDir;
        f.expected.erase(it);
        return true;
    }
    return false;
}

// Reads every notice that has arrived and marks the names they touch.
void ReadNotices() {
    alignas(inotify_event) char buf[65536];
    for (;;) {
        ssize_t n = ::read(cache.notices, buf, sizeof buf);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN) DropAll();
            ForgetExpected();
            return;
        }
        // Room was left for more: the queue was empty when it was read.
        bool all = size_t(n) + sizeof(inotify_event) + NAME_MAX + 1 <= sizeof buf;
        DosContentsChanged();  // a change in a kept folder: the free space too
        for (ssize_t at = 0; at < n;) {
            const inotify_event* ev = reinterpret_cast<const inotify_event*>(buf + at);
            at += ssize_t(sizeof(inotify_event) + ev->len);
            if (ev->mask & IN_Q_OVERFLOW) {
                // Too many changes at once: the folders are read again, and
                // kept again from their next use, as they were worth keeping.
                for (const auto& f : cache.folders) KeepAtNextUse(f->path);
                DropAll();
                continue;
            }
            auto it = std::find_if(cache.folders.begin(), cache.folders.end(),
                                   [&](const auto& f) { return f->wd == ev->wd; });
            if (it == cache.folders.end()) continue;
            if (ev->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
                (*it)->wd = -1;  // the watch is gone already
                Drop(it);
                continue;
            }
            if (!ev->len) continue;
            std::string name = ev->name;
            // A change of contents or permissions matters only to a file that
            // may be named EXE for being runnable.
            if ((ev->mask & (IN_MODIFY | IN_ATTRIB)) && !(ev->mask & (IN_CREATE | IN_DELETE | IN_MOVE)) &&
                !WithoutExtension(name) && !(*it)->links.count(name))
                continue;
            Touch t;
            t.gone = (ev->mask & (IN_DELETE | IN_MOVED_FROM)) && !(*it)->links.count(name);
            if (!t.gone && !(*it)->expected.empty()) TakeExpected(**it, ev->mask, ev->name, t);
            t.name = std::move(name);
            (*it)->touched.push_back(std::move(t));
        }
        if (all) {
            ForgetExpected();
            return;
        }
    }
}

// --- naming in place -----------------------------------------------------------

bool Beats(const NamedEntry& a, int rankA, const NamedEntry& b, int rankB) {
    return rankA < rankB || (rankA == rankB && a.host < b.host);
}

void Index(Folder& f, uint32_t i) {
    f.byHost.Set(i);
    f.byDos.Set(i);
}

// Takes entry i out of the table (the last one moves into its place).
void Unlist(Folder& f, uint32_t i) {
    f.byHost.Erase(f.entries[i].host);
    f.byDos.Erase(f.entries[i].name);
    uint32_t last = uint32_t(f.entries.size() - 1);
    if (i != last) {
        f.byHost.Renumber(last, i);
        f.byDos.Renumber(last, i);
        f.entries[i] = std::move(f.entries[last]);
    }
    f.entries.pop_back();
}

void Count(std::unordered_map<std::string, int>& counts, const std::string& key, int by) {
    auto it = counts.try_emplace(key, 0).first;  // one look-up, a node only when new
    if ((it->second += by) <= 0) counts.erase(it);
}

// The bookkeeping of one named entry, added (by 1) or taken away (by -1).
int Claim(const NamedEntry& e, char claim[13]) { return PlainClaim(e.host, e.hidden, e.runnable, claim); }
std::string FirstGenerated(const NamedEntry& e) { return GeneratedName(e.host, e.hidden, e.runnable, 0); }

NamedEntry Named(DirEntry&& e) {
    NamedEntry n;
    n.host = std::move(e.host);
    n.isDir = e.isDir;
    n.hidden = e.hidden;
    n.runnable = e.runnable;
    n.link = e.link;
    return n;
}

DirEntry Unnamed(const NamedEntry& n) {
    DirEntry e;
    e.host = n.host;
    std::memcpy(e.name, n.name, sizeof e.name);
    e.isDir = n.isDir;
    e.hidden = n.hidden;
    e.runnable = n.runnable;
    e.link = n.link;
    e.attempt = n.attempt;
    return e;
}

void Account(Folder& f, const NamedEntry& e, int by) {
    char claim[13];
    if (Claim(e, claim) >= 0) Count(f.claimants, claim, by);
    if (e.attempt >= 0) {
        Count(f.families, FirstGenerated(e), by);
        if (e.attempt >= kDeepAttempt) f.deep += by;
    }
}

void RemoveEntry(Folder& f, uint32_t i) {
    const NamedEntry& e = f.entries[i];
    if (!f.renameAll) {
        // A plain name that others ask for too, or that a generated name
        // may have stepped over, passes on; so may a generated one.
        if (e.attempt < 0) {
            auto c = f.claimants.find(e.name);  // its plain name is the name it asked for
            if ((c != f.claimants.end() && c->second > 1) || std::strchr(e.name, '~')) f.renameAll = true;
            if (c != f.claimants.end() && --c->second <= 0) f.claimants.erase(c);
        } else {
            if (f.deep || f.families[FirstGenerated(e)] > 1) f.renameAll = true;
            Account(f, e, -1);
        }
    }
    f.links.erase(e.host);
    Unlist(f, i);
}

void AddEntry(Folder& f, NamedEntry e) {
    if (e.link) f.links.insert(e.host);
    if (!f.renameAll) {
        char claim[13];
        int rank = Claim(e, claim);
        bool generated = rank < 0;
        if (!generated) {
            uint32_t holder = f.byDos.Find(claim);
            if (holder == f.byDos.kNone) {
                std::memcpy(e.name, claim, sizeof claim);
                e.attempt = -1;
            } else {
                const NamedEntry& h = f.entries[holder];
                char hClaim[13];
                int hRank = h.attempt < 0 ? Claim(h, hClaim) : -1;
                if (h.attempt >= 0 || !Beats(h, hRank, e, rank)) f.renameAll = true;
                else generated = true;
            }
        }
        if (generated && !f.renameAll) {
            std::string first = FirstGenerated(e);
            if (f.byDos.Find(first) != f.byDos.kNone) f.renameAll = true;
            std::memcpy(e.name, first.c_str(), first.size() + 1);
            e.attempt = 0;
        }
        if (!f.renameAll) Account(f, e, 1);
    }
    f.entries.push_back(std::move(e));
    uint32_t i = uint32_t(f.entries.size() - 1);
    if (!f.renameAll) Index(f, i);
    else f.byHost.Set(i);
}

void RenameAll(Folder& f) {
    AssignDosNames(f.entries);
    f.byHost.Clear();
    f.byDos.Clear();
    f.claimants.clear();
    f.families.clear();
    f.deep = 0;
    for (uint32_t i = 0; i < f.entries.size(); i++) {
        Index(f, i);
        Account(f, f.entries[i], 1);
    }
    f.renameAll = false;
}

// A file whose DOS name depends on its status and that has another name
// (a hard link) in some other folder.
bool NamedByStatusElsewhere(const DirEntry& e) {
    return !e.isDir && !e.link && e.haveStat && e.st.st_nlink > 1 && WithoutExtension(e.host);
}

// Looks at every touched name (and every link) again and brings the folder's
// names up to date. False: the folder is no longer the one watched.
bool Refresh(Folder& f) {
    if (!cache.job || f.checkedIn != cache.job) {
        struct stat st;
        if (stat(f.path.c_str(), &st) != 0 || st.st_dev != f.dev || st.st_ino != f.ino) return false;
        f.checkedIn = cache.job;
    }
    for (const std::string& l : f.links) f.touched.push_back(Touch{l});
    for (const std::string& l : f.linked) f.touched.push_back(Touch{l});
    if (f.touched.empty()) return true;
    // A name touched again is taken from its last notice alone: a look shows
    // it as it is now, and a later notice would follow any change after an
    // own one or after it went.
    const size_t n = f.touched.size();
    std::vector<bool> superseded;  // only for many: a few are compared pairwise
    if (n > 8) {
        superseded.assign(n, false);
        std::unordered_set<std::string_view> seen;
        for (size_t i = n; i-- > 0;) superseded[i] = !seen.insert(f.touched[i].name).second;
    }
    auto later = [&](size_t i) {
        if (n > 8) return bool(superseded[i]);
        for (size_t j = i + 1; j < n; j++)
            if (f.touched[i].name == f.touched[j].name) return true;
        return false;
    };
    for (size_t i = 0; i < n; i++) {
        if (later(i)) continue;
        const Touch& t = f.touched[i];
        const std::string& name = t.name;
        DirEntry e;
        bool shown = false;
        if (t.known) {
            e.host = name;
            e.hidden = name[0] == '.';
            e.isDir = t.isDir;
            shown = true;
        } else if (!t.gone) {
            shown = ClassifyEntry(f.fd, name.c_str(), DT_UNKNOWN, e);
            if (shown && cache.keepLooks && e.haveStat) f.looked[name] = e.st;
        }
        if (shown && NamedByStatusElsewhere(e)) f.linked.insert(name);
        else f.linked.erase(name);
        uint32_t at = f.byHost.Find(name);
        if (at != f.byHost.kNone) {
            const NamedEntry& old = f.entries[at];
            if (shown && old.isDir == e.isDir && old.runnable == e.runnable && old.link == e.link) continue;
            RemoveEntry(f, at);
        }
        if (shown) AddEntry(f, Named(std::move(e)));
        else if (e.link) f.links.insert(name);  // dangling: it may come back
        else f.links.erase(name);
    }
    f.touched.clear();
    if (f.renameAll) RenameAll(f);
    return true;
}

// Reads a folder to keep it: the watch comes first, so a change during the
// reading is noticed too.
std::unique_ptr<Folder> ReadToKeep(const std::string& path, int& err) {
    auto f = std::make_unique<Folder>();
    f->path = path;
    err = deOk;
    f->fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (f->fd < 0) {
        err = errno == ENOENT ? dePathNotFound : DosCodeFromErrno(errno, deAccessDenied);
        return nullptr;
    }
    struct stat st;
    if (fstat(f->fd, &st) != 0 || !WatchableFileSystem(f->fd)) return nullptr;
    // A folder this big holds more entries than are kept (a folder's size
    // is at most a few dozen bytes an entry): it is not watched at all.
    if (st.st_size > off_t(kMostEntriesKept) * 64) return nullptr;
    f->dev = st.st_dev;
    f->ino = st.st_ino;
    f->wd = inotify_add_watch(cache.notices, path.c_str(),
                              IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_MODIFY |
                                  IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK);
    if (f->wd < 0) return nullptr;
    // Another cached path of the same folder shares the watch: one of them
    // would lose its notices, so the other goes.
    for (auto it = cache.folders.begin(); it != cache.folders.end(); ++it)
        if ((*it)->wd == f->wd) {
            (*it)->wd = -1;
            cache.folders.erase(it);
            break;
        }
    if (stat(path.c_str(), &st) != 0 || st.st_dev != f->dev || st.st_ino != f->ino) {
        inotify_rm_watch(cache.notices, f->wd);
        return nullptr;
    }
    int listFd = fcntl(f->fd, F_DUPFD_CLOEXEC, 0);
    DIR* d = listFd < 0 ? nullptr : fdopendir(listFd);
    if (!d) {
        if (listFd >= 0) ::close(listFd);
        inotify_rm_watch(cache.notices, f->wd);
        return nullptr;
    }
    bool tooMany = false;
    while (dirent* de = readdir(d)) {
        const char* name = de->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (f->entries.size() >= kMostEntriesKept) {
            tooMany = true;
            break;
        }
        DirEntry e;
        bool shown = ClassifyEntry(f->fd, name, de->d_type, e);
        if (e.link) f->links.insert(name);
        if (!shown) continue;
        if (NamedByStatusElsewhere(e)) f->linked.insert(name);
        f->entries.push_back(Named(std::move(e)));
    }
    closedir(d);
    if (tooMany || f->links.size() + f->linked.size() > kMostLinksKept) {
        inotify_rm_watch(cache.notices, f->wd);
        return nullptr;
    }
    RenameAll(*f);
    return f;
}

// The kept folder of this path, up to date; null when it is not kept.
Folder* Kept(const std::string& path, int& err) {
    err = deOk;
    ForgetParentsNotices();
    if (cache.notices >= 0) {
        if (cache.moment) {
            for (auto& f : cache.folders)
                if (f->path == path && f->seenIn == cache.moment) return f.get();
        }
        ReadNotices();
        for (auto it = cache.folders.begin(); it != cache.folders.end(); ++it) {
            if ((*it)->path != path) continue;
            (*it)->seenIn = cache.moment;
            if (!Refresh(**it)) {
                Drop(it);
                break;
            }
            cache.folders.splice(cache.folders.begin(), cache.folders, it);
            return cache.folders.front().get();
        }
    }
    if (!UsedOften(path) || !StartNotices()) return nullptr;
    std::unique_ptr<Folder> f = ReadToKeep(path, err);
    if (!f) return nullptr;
    Folder* kept = f.get();
    cache.folders.push_front(std::move(f));
    for (;;) {
        size_t all = 0;
        for (const auto& k : cache.folders) all += k->entries.size();
        if (cache.folders.size() <= 1 || (cache.folders.size() <= kMostFoldersKept && all <= kMostEntriesInAll)) break;
        Drop(std::prev(cache.folders.end()));
    }
    ReadNotices();  // what changed while it was read
    // Those notices may have dropped it (moved or removed meanwhile, or too
    // many of them): then another folder, or none, is first.
    if (cache.folders.empty() || cache.folders.front().get() != kept) return nullptr;
    kept->checkedIn = cache.job;  // just found by its path
    if (kept->wd < 0 || !Refresh(*kept)) {
        Drop(cache.folders.begin());
        return nullptr;
    }
    kept->seenIn = cache.moment;
    return kept;
}

void Share(Folder& f, HostDir& dir) {
    dir.path = f.path;
    dir.entries.clear();
    if (dir.fd >= 0 && !dir.shared) ::close(dir.fd);
    dir.fd = f.fd;
    dir.shared = f.open;
}

}  // namespace

FolderJob::FolderJob() {
    if (!cache.job) cache.job = ++cache.jobs;
    else outer = true;
}

FolderJob::~FolderJob() {
    if (!outer) cache.job = 0;
}

NameMoment::NameMoment() {
    if (!cache.moment) cache.moment = ++cache.moments;
    else outer = true;
}

NameMoment::~NameMoment() {
    if (!outer) cache.moment = 0;
}

void OwnEntry(const HostDir& dir, bool created, const std::string& host, bool isDir) {
    // A name without an extension may make a runnable file: it is looked at.
    if (cache.forked || cache.notices < 0 || !dir.shared || (!isDir && WithoutExtension(host))) return;
    for (auto& f : cache.folders) {
        if (f->open.get() != dir.shared.get() || f->wd < 0) continue;
        uint32_t mask = (created ? IN_CREATE : IN_MOVED_TO) | (isDir ? IN_ISDIR : 0);
        f->expected.push_back(Expected{mask, host, isDir});
        return;
    }
}

int LookUpDosName(const std::string& path, std::string_view dosName, HostDir& dir) {
    int err;
    Folder* f = Kept(path, err);
    if (!f) return err ? err : ReadHostDirFor(path, dosName, dir);
    Share(*f, dir);
    uint32_t at = f->byDos.Find(dosName);
    if (at == f->byDos.kNone) return deOk;
    const NamedEntry& n = f->entries[at];
    dir.entries.push_back(Unnamed(n));
    return deOk;
}

int VisitDosNames(const std::string& path, const NameVisitor& visit, bool statuses) {
    int err;
    cache.keepLooks = true;  // an entry just looked at is handed over with its status
    Folder* f = Kept(path, err);
    cache.keepLooks = false;
    for (auto& k : cache.folders)  // the looks kept by other folders on the way
        if (k.get() != f) k->looked.clear();
    if (!f) return err ? err : VisitHostDir(path, visit, statuses);
    for (const NamedEntry& e : f->entries) {
        NameView v{e.host.c_str(), e.name, e.isDir, e.hidden};
        if (!f->looked.empty()) {
            auto it = f->looked.find(e.host);
            if (it != f->looked.end()) v.st = &it->second;
        }
        visit(f->fd, v);
    }
    f->looked.clear();
    return deOk;
}

int ListDosNames(const std::string& path, HostDir& dir) {
    int err;
    Folder* f = Kept(path, err);
    if (!f) return err ? err : ReadHostDir(path, dir);
    Share(*f, dir);
    for (const NamedEntry& n : f->entries) dir.entries.push_back(Unnamed(n));
    return deOk;
}

}  // namespace dos
