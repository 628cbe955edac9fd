// Drives, current directories and paths, and the directory services over
// them: getdir, chdir, mkdir, rmdir, rename, erase, diskfree, disksize.
// Start with ParseDosPath and Locate: every service names host entries only
// through them, so no DOS path reaches outside its drive's folder.
#include "dos_drives.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "dos/dos.h"
#include "dos/dos_text.h"
#include "dos/dos_system.h"
#include "dos_errors.h"
#include "dos_trash.h"

namespace dos {

struct Drive {
    bool mapped = false;
    std::string folder;              // host folder, no trailing "/" but for "/"
    std::string label;               // as given with the map, may be empty
    bool writeProtected = false;     // nothing may be written on it (150)
    std::vector<std::string> cwd;    // current directory, DOS names
};

static Drive drives[26];
static int currentDrive = 2;  // C:

static bool IsSeparator(char c) { return c == '\\' || c == '/'; }

void DosResetDrives() {
    for (Drive& d : drives) d = Drive();
    currentDrive = 2;
    DosContentsChanged();
}

int CurrentDrive() { return currentDrive; }

void SelectDrive(int drive) {
    if (DriveStatus(drive) == deOk) currentDrive = drive;
}

// The machine has as many drives as its highest mapped letter: an unmapped
// letter below it (a floppy without a disk, or a gap such as D: between C:
// and E:) is a drive that is not ready; one above it does not exist.
int DriveStatus(int drive) {
    if (drive < 0 || drive >= 26) return deInvalidDrive;
    if (drives[drive].mapped) return deOk;
    if (drive < 2) return deDriveNotReady;
    for (int above = drive + 1; above < 26; above++)
        if (drives[above].mapped) return deDriveNotReady;
    return deInvalidDrive;
}

const std::string& DriveFolder(int drive) { return drives[drive].folder; }

// The one place that says whether a drive may be written: every service
// that writes, creates, renames or erases asks here.
int WriteProtection(int drive) {
    DosContentsChanged();  // every service that may change a drive asks this first
    if (drive >= 0 && drive < 26 && drives[drive].mapped && drives[drive].writeProtected)
        return deWriteProtected;
    return deOk;
}

int DriveHostFolder(int drive, std::string& host) {
    if (int err = DriveStatus(drive)) return err;
    host = drives[drive].folder;
    return deOk;
}

int HostPathOf(std::string_view dosPath, std::string& host) {
    Located at;
    if (int err = Locate(dosPath, at)) return err;
    if (at.isRoot) return DriveHostFolder(at.path.drive, host);
    if (!at.entry) return deFileNotFound;
    host = JoinHost(at.dir.path, at.entry->host);
    return deOk;
}

bool SameHostFile(std::string_view a, std::string_view b) {
    std::string ha, hb;
    if (HostPathOf(a, ha) != 0 || HostPathOf(b, hb) != 0) return false;
    struct stat sa, sb;
    if (stat(ha.c_str(), &sa) != 0 || stat(hb.c_str(), &sb) != 0) return ha == hb;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string JoinHost(const std::string& dir, const std::string& name) {
    return dir == "/" ? "/" + name : dir + "/" + name;
}

std::string HostNameForNew(std::string_view dosName) {
    std::string s(dosName);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

std::string DosDirText(const DosPath& p) {
    std::string s(1, char('A' + p.drive));
    s += ":\\";
    for (size_t i = 0; i < p.parts.size(); i++) {
        if (i) s += '\\';
        s += p.parts[i];
    }
    return s;
}

// Characters DOS keeps out of volume labels, so a label read back through a
// search stays one name.
static bool LabelChar(char c) {
    return c >= ' ' && c <= '~' && !std::strchr("*?/\\|.,;:+=[]<>\"", c);
}

std::string DriveLabelName(int drive) {
    const Drive& d = drives[drive];
    std::string source = d.label;
    if (source.empty()) source = StoredLabel(d.folder);
    if (source.empty()) {
        if (d.folder == "/") source = "ROOT";
        else source = d.folder.substr(d.folder.rfind('/') + 1);
    }
    std::string label;
    for (char c : source)
        if (LabelChar(c) && label.size() < 11) label += AsciiUpper(c);
    while (!label.empty() && label.back() == ' ') label.pop_back();
    if (label.size() > 8) label.insert(8, ".");
    return label;
}

int ParseDosPath(std::string_view text, bool wildLast, DosPath& out) {
    int drive = currentDrive;
    if (text.size() >= 2 && text[1] == ':') {
        char letter = AsciiUpper(text[0]);
        if (letter < 'A' || letter > 'Z') return deInvalidDrive;
        drive = letter - 'A';
        text.remove_prefix(2);
    }
    if (int err = DriveStatus(drive)) return err;
    out.drive = drive;
    out.parts.clear();
    if (text.empty() || !IsSeparator(text[0])) out.parts = drives[drive].cwd;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsSeparator(text[i])) i++;
        size_t start = i;
        while (i < text.size() && !IsSeparator(text[i])) i++;
        if (start == i) break;
        std::string_view part = text.substr(start, i - start);
        size_t rest = i;
        while (rest < text.size() && IsSeparator(text[rest])) rest++;
        bool last = rest == text.size();
        if (part == ".") continue;
        if (part == "..") {
            if (out.parts.empty()) return dePathNotFound;  // above the root
            out.parts.pop_back();
            continue;
        }
        std::string cut;
        if (!CutDosPart(part, wildLast && last, cut)) return dePathNotFound;
        out.parts.push_back(cut);
    }
    return deOk;
}

int ResolveHostDir(const DosPath& p, size_t count, std::string& host) {
    host = drives[p.drive].folder;
    for (size_t i = 0; i < count && i < p.parts.size(); i++) {
        HostDir dir;
        int err = LookUpDosName(host, p.parts[i], dir);
        if (err) return err == deAccessDenied ? err : dePathNotFound;
        DirEntry* e = FindDosName(dir, p.parts[i]);
        if (!e || !e->isDir) return dePathNotFound;
        host = JoinHost(host, e->host);
    }
    return deOk;
}

int Locate(std::string_view text, Located& out) {
    if (int err = ParseDosPath(text, false, out.path)) return err;
    out.entry = nullptr;
    if (out.path.parts.empty()) {
        out.isRoot = true;
        out.name.clear();
        return deOk;
    }
    out.isRoot = false;
    out.name = out.path.parts.back();
    std::string host;
    if (int err = ResolveHostDir(out.path, out.path.parts.size() - 1, host)) return err;
    if (int err = LookUpDosName(host, out.name, out.dir)) return err == deAccessDenied ? err : dePathNotFound;
    out.entry = FindDosName(out.dir, out.name);
    return deOk;
}

int CurrentHostDir(std::string& host) {
    DosPath p;
    p.drive = currentDrive;
    p.parts = drives[currentDrive].cwd;
    return ResolveHostDir(p, p.parts.size(), host);
}

bool HoldsCurrentDir(dev_t dev, ino_t ino, bool orAncestor) {
    for (int d = 0; d < 26; d++) {
        if (!drives[d].mapped) continue;
        DosPath p;
        p.drive = d;
        p.parts = drives[d].cwd;
        std::string host;
        if (ResolveHostDir(p, p.parts.size(), host)) continue;
        // Ancestors are walked up to the host's root, past the drive's own
        // folder: a folder holding a drive's folder holds its directories.
        for (;;) {
            struct stat st;
            if (stat(host.c_str(), &st) == 0 && st.st_dev == dev && st.st_ino == ino) return true;
            if (!orAncestor || host == "/") break;
            host.erase(host.rfind('/'));
            if (host.empty()) host = "/";
        }
    }
    return false;
}

// --- directory services ----------------------------------------------------

ShortString<80> getdir(uint8_t drive) {
    int d = drive == 0 ? currentDrive : drive - 1;
    if (int err = DriveStatus(d)) {
        SetIoResult(err);
        if (d < 0 || d >= 26) d = currentDrive;
        return ShortString<80>(std::string(1, char('A' + d)) + ":\\");
    }
    DosPath p;
    p.drive = d;
    p.parts = drives[d].cwd;
    return ShortString<80>(DosDirText(p));
}

void chdir(std::string_view path) {
    if (path.empty()) return SetIoResult(dePathNotFound);
    if (path.size() == 2 && path[1] == ':') {  // a drive alone selects it
        DosPath p;
        if (int err = ParseDosPath(path, false, p)) return SetIoResult(err);
        currentDrive = p.drive;
        return;
    }
    DosPath p;
    if (int err = ParseDosPath(path, false, p)) return SetIoResult(err);
    if (DosDirText(p).size() > maxDirText) return SetIoResult(dePathNotFound);
    std::string host;
    if (int err = ResolveHostDir(p, p.parts.size(), host)) return SetIoResult(err);
    drives[p.drive].cwd = p.parts;
    currentDrive = p.drive;
}

void mkdir(std::string_view path) {
    if (path.empty()) return SetIoResult(dePathNotFound);
    Located at;
    if (int err = Locate(path, at)) return SetIoResult(err);
    if (int err = WriteProtection(at.path.drive)) return SetIoResult(err);
    if (at.isRoot || at.entry) return SetIoResult(deAccessDenied);
    if (DosDirText(at.path).size() > maxDirText) return SetIoResult(dePathNotFound);
    std::string host = JoinHost(at.dir.path, HostNameForNew(at.name));
    if (::mkdir(host.c_str(), 0777) != 0) SetIoResult(DosCodeFromErrno(errno, deAccessDenied));
}

void rmdir(std::string_view path) {
    if (path.empty()) return SetIoResult(dePathNotFound);
    Located at;
    if (int err = Locate(path, at)) return SetIoResult(err);
    if (int err = WriteProtection(at.path.drive)) return SetIoResult(err);
    if (at.isRoot) return SetIoResult(deAccessDenied);
    if (!at.entry || !at.entry->isDir) return SetIoResult(dePathNotFound);
    std::string host = JoinHost(at.dir.path, at.entry->host);
    struct stat st;
    if (stat(host.c_str(), &st) != 0) return SetIoResult(dePathNotFound);
    if (HoldsCurrentDir(st.st_dev, st.st_ino, false)) return SetIoResult(deCurrentDirectory);
    if (::rmdir(host.c_str()) != 0) SetIoResult(DosCodeFromErrno(errno, deAccessDenied));
}

// Moves without ever replacing: an existing host entry of the new name, even
// one DOS does not show, refuses the rename. The names are taken in the
// folders as they were found (their descriptors), not by their paths again.
static int HostRenameNoReplace(int fromDir, const std::string& from, int toDir, const std::string& to) {
    if (renameat2(fromDir, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE) == 0) return deOk;
    if (errno != EINVAL && errno != ENOSYS) return DosCodeFromErrno(errno, deAccessDenied);
    struct stat st;  // a file system without the flag
    if (fstatat(toDir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return deAccessDenied;
    if (renameat(fromDir, from.c_str(), toDir, to.c_str()) == 0) return deOk;
    return DosCodeFromErrno(errno, deAccessDenied);
}

int RenameInFolder(const HostDir& dir, const std::string& from, const std::string& to) {
    int err = HostRenameNoReplace(dir.fd, from, dir.fd, to);
    if (!err) OwnEntry(dir, false, to, false);
    return err;
}

std::string KeptHostName(std::string_view dosPath, const std::string& dosName) {
    Located at;
    if (Locate(dosPath, at) || !at.entry || at.entry->isDir || dosName != at.entry->name) return {};
    return at.entry->host;
}

bool HostNameGivesDosName(const HostDir& dir, const std::string& host, const std::string& dosName) {
    HostDir check;
    if (LookUpDosName(dir.path, dosName, check)) return false;
    DirEntry* e = FindDosName(check, dosName);
    return e && e->host == host;
}

void rename(std::string_view oldPath, std::string_view newName) {
    // An empty name would name the current directory itself.
    if (oldPath.empty() || newName.empty()) return SetIoResult(dePathNotFound);
    std::optional<NameMoment> moment;  // the two names are looked up at once
    moment.emplace();
    Located from;
    if (int err = Locate(oldPath, from)) return SetIoResult(err);
    if (int err = WriteProtection(from.path.drive)) return SetIoResult(err);
    if (from.isRoot) return SetIoResult(deAccessDenied);
    if (!from.entry) return SetIoResult(deFileNotFound);
    DosPath target;
    if (int err = ParseDosPath(newName, false, target)) return SetIoResult(err);
    if (target.drive != from.path.drive) return SetIoResult(deNotSameDevice);
    Located to;
    if (int err = Locate(newName, to)) return SetIoResult(err);
    if (to.isRoot || to.entry) return SetIoResult(deAccessDenied);
    if (from.entry->isDir) {
        // A current directory that moved away would no longer be found.
        struct stat st;
        if (fstatat(from.dir.fd, from.entry->host.c_str(), &st, 0) == 0 &&
            HoldsCurrentDir(st.st_dev, st.st_ino, true))
            return SetIoResult(deAccessDenied);
        if (DosDirText(to.path).size() > maxDirText) return SetIoResult(dePathNotFound);
    }
    // A hidden entry stays hidden under its new name, as its attribute would.
    std::string toHost = (from.entry->hidden ? "." : "") + HostNameForNew(to.name);
    // Under its own DOS name (a move to another folder) it keeps its host
    // name, where that names it the same there.
    if (to.name == from.entry->name && from.entry->host != toHost &&
        HostRenameNoReplace(from.dir.fd, from.entry->host, to.dir.fd, from.entry->host) == deOk) {
        const std::string& kept = from.entry->host;
        if (!from.entry->link) OwnEntry(to.dir, false, kept, from.entry->isDir);
        moment.reset();  // the folder as it is now
        if (!HostNameGivesDosName(to.dir, kept, to.name) &&
            HostRenameNoReplace(to.dir.fd, kept, to.dir.fd, toHost) == deOk && !from.entry->link)
            OwnEntry(to.dir, false, toHost, from.entry->isDir);
        return;
    }
    int err = HostRenameNoReplace(from.dir.fd, from.entry->host, to.dir.fd, toHost);
    if (!err && !from.entry->link) OwnEntry(to.dir, false, toHost, from.entry->isDir);
    SetIoResult(err);
}

// Erasing goes to the desktop trash, so it can be undone; a file no trash
// takes (none on its file system, none that may be written) is erased as
// DOS would. forGood: unlinked in every case.
static void EraseFile(std::string_view path, bool forGood) {
    if (path.empty()) return SetIoResult(dePathNotFound);
    Located at;
    if (int err = Locate(path, at)) return SetIoResult(err);
    if (int err = WriteProtection(at.path.drive)) return SetIoResult(err);
    if (at.isRoot) return SetIoResult(deAccessDenied);
    if (!at.entry) return SetIoResult(deFileNotFound);
    if (at.entry->isDir) return SetIoResult(deAccessDenied);
    if (!StatEntry(at.dir, *at.entry)) return SetIoResult(deFileNotFound);
    if (!(at.entry->st.st_mode & S_IWUSR)) return SetIoResult(deAccessDenied);  // read-only
    if (!forGood && MoveToTrash(at.dir.fd, at.dir.path, at.entry->host)) return;
    if (unlinkat(at.dir.fd, at.entry->host.c_str(), 0) != 0)
        SetIoResult(DosCodeFromErrno(errno, deAccessDenied));
}

void erase(std::string_view path) { EraseFile(path, false); }

void eraseforgood(std::string_view path) { EraseFile(path, true); }

// A drive's size and free space change only with its contents, so the
// figures are taken again after a change the programs made or were told of
// (DosContentsChanged), and for changes made elsewhere at least every two
// seconds; not on every redraw of the status boxes.
constexpr uint64_t kFiguresKeepMs = 2000;
static uint64_t contentsGeneration = 1;
static struct {
    uint64_t generation = 0;  // 0: none taken
    uint64_t takenAtMs = 0;
    struct statvfs fs;
} figures[26];

void DosContentsChanged() { contentsGeneration++; }

static uint64_t CoarseMs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return uint64_t(t.tv_sec) * 1000 + uint64_t(t.tv_nsec) / 1000000;
}

static bool DiskFigures(uint8_t drive, struct statvfs& fs) {
    int d = drive == 0 ? currentDrive : drive - 1;
    if (DriveStatus(d)) return false;
    auto& kept = figures[d];
    uint64_t now = CoarseMs();
    if (kept.generation == contentsGeneration && now - kept.takenAtMs < kFiguresKeepMs) {
        fs = kept.fs;
        return true;
    }
    kept.generation = 0;
    if (statvfs(drives[d].folder.c_str(), &fs) != 0) return false;
    kept.generation = contentsGeneration, kept.takenAtMs = now, kept.fs = fs;
    return true;
}

int64_t diskfree(uint8_t drive) {
    struct statvfs fs;
    if (!DiskFigures(drive, fs)) return -1;
    return int64_t(fs.f_bavail) * int64_t(fs.f_frsize);
}

int64_t disksize(uint8_t drive) {
    struct statvfs fs;
    if (!DiskFigures(drive, fs)) return -1;
    return int64_t(fs.f_blocks) * int64_t(fs.f_frsize);
}

}  // namespace dos

// --- the machine's side: drive map and start directory -----------------------

void DosMapDrive(char letter, const std::string& hostDir, const std::string& label) {
    char l = dos::AsciiUpper(letter);
    if (l < 'A' || l > 'Z') return;
    dos::Drive& d = dos::drives[l - 'A'];
    d = dos::Drive();
    dos::DosContentsChanged();
    char real[PATH_MAX];
    d.folder = realpath(hostDir.c_str(), real) ? std::string(real) : hostDir;
    while (d.folder.size() > 1 && d.folder.back() == '/') d.folder.pop_back();
    if (d.folder.empty()) d.folder = "/";
    d.label = label;
    d.mapped = true;
}

void DosProtectDrive(char letter) {
    char l = dos::AsciiUpper(letter);
    if (l >= 'A' && l <= 'Z') dos::drives[l - 'A'].writeProtected = true;
}

// The DOS name of the folder component in the host folder host, or empty.
// A name that is already a DOS name is looked for among the entries that ask
// for it alone, so a big folder is neither named whole nor held.
static std::string DosNameOfFolder(const std::string& host, const std::string& component) {
    using namespace dos;
    char claim[13];
    if (PlainClaim(component, component[0] == '.', false, claim) >= 0) {
        HostDir dir;
        if (ReadHostDirFor(host, claim, dir) == deOk)
            for (const DirEntry& e : dir.entries)
                if (e.isDir && e.host == component && std::strcmp(e.name, claim) == 0) return e.name;
    }
    std::string name;
    VisitHostDir(host, [&](int, const NameView& e) {
        if (e.isDir && component == e.host) name = e.name;
    });
    return name;
}

// The drive whose folder holds the host's working directory (the deepest),
// at that directory as far as its DOS text fits; otherwise C: at its root.
void DosStart() {
    using namespace dos;
    bool any = false;
    for (const Drive& d : drives) any = any || d.mapped;
    if (!any) DosMapDrive('C', "/", "");
    currentDrive = drives[2].mapped ? 2 : -1;
    for (int d = 2; currentDrive < 0 && d < 26 + 2; d++)
        if (drives[d % 26].mapped) currentDrive = d % 26;
    char buf[PATH_MAX];
    if (!getcwd(buf, sizeof buf)) return;
    std::string cwd = buf;
    int best = -1;
    size_t bestLength = 0;
    for (int d = 0; d < 26; d++) {
        const std::string& f = drives[d].folder;
        if (!drives[d].mapped) continue;
        bool holds = f == "/" || cwd == f || cwd.compare(0, f.size() + 1, f + "/") == 0;
        if (holds && (best < 0 || f.size() > bestLength)) {
            best = d;
            bestLength = f.size();
        }
    }
    if (best < 0) return;
    DosPath p;
    p.drive = best;
    std::string host = drives[best].folder;
    size_t i = drives[best].folder == "/" ? 1 : bestLength + 1;
    while (i < cwd.size()) {
        size_t slash = cwd.find('/', i);
        if (slash == std::string::npos) slash = cwd.size();
        std::string component = cwd.substr(i, slash - i);
        i = slash + 1;
        std::string name = DosNameOfFolder(host, component);
        if (name.empty()) break;
        p.parts.push_back(name);
        if (DosDirText(p).size() > maxDirText) {
            p.parts.pop_back();
            break;
        }
        host = JoinHost(host, component);
    }
    drives[best].cwd = p.parts;
    currentDrive = best;
}
