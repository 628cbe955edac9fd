// findfirst and findnext over snapshots. findfirst reads the folder once,
// keeps the matches in DOS order (".", ".." or the volume label first, then
// directories, then files, each by DOS name) in a bounded table, and writes
// a handle, a generation and a position into the record's 21 reserved bytes;
// findnext trusts nothing else, so a stale or forged record ends with 18.
#include "dos_search.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos_drives.h"
#include "dos_names.h"

namespace dos {

// The date fills the high 16 bits and the time the low 16, with seconds halved to fit five bits. 1
// January 1980 at midnight gives 0 << 9 | 1 << 5 | 1 = 33, packed as 0x00210000. The year has
// seven bits, so callers must keep it within 1980 to 2107; from 2044 on the result is negative.
static int32_t Pack(int year, int month, int day, int hour, int min, int sec) {
    uint32_t date = uint32_t((year - 1980) << 9 | month << 5 | day);
    uint32_t time = uint32_t(hour << 11 | min << 5 | sec / 2);
    return int32_t(date << 16 | time);
}

static int32_t PackDosTimeNow(int64_t hostSeconds);

// The files of a folder often share their times: the last second packed is
// kept, and the zone's rules are read once, so a second met again is not
// converted again.
int32_t PackDosTime(int64_t hostSeconds) {
    static bool known = false;
    static int64_t lastSeconds = 0;
    static int32_t lastPacked = 0;
    if (known && hostSeconds == lastSeconds) return lastPacked;
    lastPacked = PackDosTimeNow(hostSeconds);
    lastSeconds = hostSeconds;
    known = true;
    return lastPacked;
}

static int32_t PackDosTimeNow(int64_t hostSeconds) {
    static bool zoneRead = false;
    if (!zoneRead) {
        tzset();
        zoneRead = true;
    }
    time_t t = time_t(hostSeconds);
    struct tm tm;
    if (!localtime_r(&t, &tm)) return hostSeconds < 0 ? Pack(1980, 1, 1, 0, 0, 0) : Pack(2107, 12, 31, 23, 59, 58);
    int year = tm.tm_year + 1900;
    if (year < 1980) return Pack(1980, 1, 1, 0, 0, 0);
    if (year > 2107) return Pack(2107, 12, 31, 23, 59, 58);
    return Pack(year, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, std::min(tm.tm_sec, 59));
}

void unpacktime(int32_t packed, DateTime& dt) {
    // Unsigned, so that the shift for the year brings in zeros when the packed value is negative.
    uint32_t p = uint32_t(packed);
    dt.year = uint16_t(1980 + (p >> 25));
    dt.month = uint16_t((p >> 21) & 15);
    dt.day = uint16_t((p >> 16) & 31);
    dt.hour = uint16_t((p >> 11) & 31);
    dt.min = uint16_t((p >> 5) & 63);
    dt.sec = uint16_t((p & 31) * 2);
}

struct Found {
    char name[13];
    uint8_t attr;
    int32_t time;
    int32_t size;
};

struct Snapshot {
    bool inUse = false;
    // Stays after Release; the next search in the slot gets another number, which is how records
    // of the old one are told apart.
    uint32_t generation = 0;
    uint64_t lastUse = 0;
    std::vector<Found> entries;
};

// The searches' snapshots, one a slot that a search record names.
static struct {
    Snapshot slots[searchSlots];
    uint32_t nextGeneration = 1;  // of the next snapshot taken (never 0)
    uint64_t useClock = 0;        // counts uses, for the least recently used slot
} search;

static const uint8_t recordMark[4] = {'Q', 'S', 'F', 1};

static void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

static uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

static void Release(Snapshot& s) {
    s.inUse = false;
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    std::vector<Found>().swap(s.entries);
}

// Fills the record with entry pos of the slot and remembers the next one.
static void Deliver(int slot, uint32_t pos, FileEntry& f) {
    Snapshot& s = search.slots[slot];
    const Found& e = s.entries[pos];
    std::memset(f.reserved, 0, sizeof f.reserved);
    std::memcpy(f.reserved, recordMark, 4);
    f.reserved[4] = uint8_t(slot);
    Put32(f.reserved + 5, s.generation);
    Put32(f.reserved + 9, pos + 1);
    f.attr = e.attr;
    f.time = e.time;
    f.size = e.size;
    f.name = std::string_view(e.name);
    s.lastUse = ++search.useClock;
    if (pos + 1 == s.entries.size()) Release(s);
    doserror = deOk;
}

static int TakeSlot() {
    int best = 0;
    for (int i = 0; i < searchSlots; i++) {
        if (!search.slots[i].inUse) return i;
        if (search.slots[i].lastUse < search.slots[best].lastUse) best = i;
    }
    Release(search.slots[best]);  // its records now end with 18
    return best;
}

// Both sides are padded to 11 characters and '?' also matches a blank, so "*.*" finds names
// without an extension.
static bool Matches(const char tmpl[11], const char* name) {
    char fcb[11];
    DosTemplate(name, fcb);
    return TemplateMatches(tmpl, fcb);
}

static void AddFolderEntry(std::vector<Found>& out, const char* name, const std::string& host) {
    struct stat st;
    Found e = {};
    std::strcpy(e.name, name);
    e.attr = faDirectory;
    e.time = stat(host.c_str(), &st) == 0 ? PackDosTime(st.st_mtime) : PackDosTime(0);
    out.push_back(e);
}

static int Search(std::string_view path, uint8_t attr, std::vector<Found>& out) {
    size_t start = (path.size() >= 2 && path[1] == ':') ? 2 : 0;
    size_t sep = path.find_last_of("\\/");
    if (sep != std::string_view::npos && sep < start) sep = std::string_view::npos;
    std::string_view dirText = sep == std::string_view::npos ? path.substr(0, start) : path.substr(0, sep + 1);
    std::string_view mask = path.substr(sep == std::string_view::npos ? start : sep + 1);
    DosPath dp;
    if (int err = ParseDosPath(dirText, false, dp)) return err;
    if (mask.empty()) return deNoMoreFiles;
    char tmpl[11];
    if (mask == "." || mask == "..") {
        DosTemplate(mask, tmpl);
    } else {
        std::string cut;
        if (!CutDosPart(mask, true, cut)) return dePathNotFound;
        DosTemplate(cut, tmpl);
    }
    std::string host;
    if (int err = ResolveHostDir(dp, dp.parts.size(), host)) return err;

    bool root = dp.parts.empty();
    if (root && (attr & faVolumeID)) {
        std::string label = DriveLabelName(dp.drive);
        if (!label.empty() && Matches(tmpl, label.c_str())) {
            struct stat st;
            Found e = {};
            std::strcpy(e.name, label.c_str());
            e.attr = faVolumeID;
            e.time = stat(host.c_str(), &st) == 0 ? PackDosTime(st.st_mtime) : PackDosTime(0);
            out.push_back(e);
        }
    }
    if (attr == faVolumeID) return out.empty() ? deNoMoreFiles : deOk;  // only the label
    if (!root && (attr & faDirectory)) {
        if (Matches(tmpl, ".")) AddFolderEntry(out, ".", host);
        if (Matches(tmpl, "..")) AddFolderEntry(out, "..", host.substr(0, std::max<size_t>(host.rfind('/'), 1)));
    }
    size_t first = out.size();
    // "*.*" and its like match every name: no name need be cut to 8.3.
    const bool everyName = std::all_of(tmpl, tmpl + 11, [](char c) { return c == '?'; });
    int err = VisitDosNames(host, [&](int dirFd, const NameView& d) {
        uint8_t a = d.isDir ? faDirectory : faArchive;
        if (d.hidden) a |= faHidden;
        if (a & (faHidden | faSysFile | faDirectory) & ~attr) return;
        if (!everyName && !Matches(tmpl, d.name)) return;
        struct stat st;
        if (d.st) st = *d.st;
        else if (fstatat(dirFd, d.host, &st, 0) != 0) return;
        Found e = {};
        std::strcpy(e.name, d.name);
        if (!d.isDir && !(st.st_mode & S_IWUSR)) a |= faReadOnly;
        e.attr = a;
        e.time = PackDosTime(st.st_mtime);
        e.size = d.isDir ? 0 : int32_t(std::min<int64_t>(st.st_size, INT32_MAX));
        out.push_back(e);
    }, true);
    if (err) return err;
    // Directories first, each kind by DOS name: the names packed into
    // integers, so that no comparison reads a name.
    struct Keyed {
        DosNameKey name;
        uint32_t file;  // 0 a directory, 1 a file
        uint32_t at;
    };
    std::vector<Keyed> keyed(out.size() - first);
    for (size_t i = 0; i < keyed.size(); i++) {
        const Found& e = out[first + i];
        keyed[i] = Keyed{PackDosName(e.name), (e.attr & faDirectory) ? 0u : 1u, uint32_t(first + i)};
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.file != b.file) return a.file < b.file;
        return a.name < b.name;
    });
    // Place first + i takes entry keyed[i].at: each cycle of the
    // permutation is walked once, in place.
    for (size_t i = 0; i < keyed.size(); i++) {
        if (keyed[i].at == first + i) continue;
        const Found start = out[first + i];
        size_t j = i;
        while (keyed[j].at != first + i) {
            const size_t from = keyed[j].at - first;
            out[first + j] = out[first + from];
            keyed[j].at = uint32_t(first + j);
            j = from;
        }
        out[first + j] = start;
        keyed[j].at = uint32_t(first + j);
    }
    return out.empty() ? deNoMoreFiles : deOk;
}

void findfirst(std::string_view path, uint8_t attr, FileEntry& f) {
    std::vector<Found> found;
    if (int err = Search(path, attr, found)) {
        doserror = err;
        return;
    }
    int slot = TakeSlot();
    Snapshot& s = search.slots[slot];
    s.inUse = true;
    s.generation = search.nextGeneration++;
    if (search.nextGeneration == 0) search.nextGeneration = 1;
    s.entries = std::move(found);
    s.entries.shrink_to_fit();
    s.lastUse = ++search.useClock;
    for (;;) {
        size_t held = 0;
        int oldest = -1;
        for (int i = 0; i < searchSlots; i++) {
            if (i == slot || !search.slots[i].inUse) continue;
            held += search.slots[i].entries.size();
            if (oldest < 0 || search.slots[i].lastUse < search.slots[oldest].lastUse) oldest = i;
        }
        if (held <= searchEntriesHeld) break;
        Release(search.slots[oldest]);  // its records now end with 18
    }
    Deliver(slot, 0, f);
}

void findnext(FileEntry& f) {
    doserror = deNoMoreFiles;
    if (std::memcmp(f.reserved, recordMark, 4) != 0) return;
    int slot = f.reserved[4];
    uint32_t generation = Get32(f.reserved + 5);
    uint32_t pos = Get32(f.reserved + 9);
    if (slot >= searchSlots) return;
    Snapshot& s = search.slots[slot];
    if (!s.inUse || s.generation != generation || pos >= s.entries.size()) return;
    Deliver(slot, pos, f);
}

}  // namespace dos
