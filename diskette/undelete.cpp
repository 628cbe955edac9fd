// UNDELETE [d:][path][mask] [/LIST] [/ALL]: the files erased from a folder
// wait in the desktop trash (the freedesktop.org layout: files/NAME beside
// info/NAME.trashinfo, which records where it came from). UNDELETE reads
// those records itself, in the home trash and in the trash of the drive's
// own file system, lists what came from the folder and brings it back
// under its old name, asking for each file unless /ALL. A file that exists
// again under that name is never overwritten.
#include <sys/stat.h>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "diskette/hostfiles.h"
#include "diskette/programs.h"
#include "diskette/utility.h"
#include "dos/dos.h"
#include "dos/dos_system.h"

constexpr int kUndeleteDone = 0, kUndeleteFailed = 4;

namespace {

// One trashed entry that came from the folder.
struct Trashed {
    std::string dosName;   // the name it gets back
    std::string hostName;  // its old host name
    std::string original;  // its old host path
    std::string file;      // where it waits: TRASH/files/NAME
    std::string info;      // its record: TRASH/info/NAME.trashinfo
    std::string deleted;   // "2027-01-02T19:30:00"
    int64_t size = 0;
};

// The recorded path is escaped as a URL path: %XX stands for a byte.
std::string Unescaped(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        auto hex = [](char c) {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += char(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool ReadText(const std::string& path, std::string& text) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0 && text.size() < 65536) text.append(buf, size_t(n));
    close(fd);
    return n == 0;
}

// The value of key in the record's [Trash Info] group, or empty.
std::string InfoValue(const std::string& text, const std::string& key) {
    bool inGroup = false;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        at = end + 1;
        if (!line.empty() && line[0] == '[') inGroup = line == "[Trash Info]";
        else if (inGroup && line.compare(0, key.size() + 1, key + "=") == 0) return line.substr(key.size() + 1);
    }
    return {};
}

bool SameFolder(const std::string& a, const struct stat& b) {
    struct stat st;
    return stat(a.c_str(), &st) == 0 && st.st_dev == b.st_dev && st.st_ino == b.st_ino;
}

// The records of one trash (a folder with files/ and info/) whose entries
// came from the folder of status where; a relative recorded path is taken
// from top, the file system's top folder.
void ReadTrash(const std::string& trash, const std::string& top, const struct stat& where,
               std::vector<Trashed>& found) {
    DIR* dir = opendir((trash + "/info").c_str());
    if (!dir) return;
    while (dirent* d = readdir(dir)) {
        std::string name = d->d_name;
        const std::string suffix = ".trashinfo";
        if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        std::string text;
        if (!ReadText(trash + "/info/" + name, text)) continue;
        std::string path = Unescaped(InfoValue(text, "Path"));
        if (path.empty()) continue;
        if (path[0] != '/') path = (top == "/" ? "/" : top + "/") + path;
        size_t slash = path.rfind('/');
        std::string folder = slash == 0 ? "/" : path.substr(0, slash);
        std::string hostName = path.substr(slash + 1);
        if (hostName.empty() || !SameFolder(folder, where)) continue;
        Trashed t;
        t.hostName = hostName;
        t.dosName = dos::DosNameOfHostName(hostName);
        t.original = path;
        t.file = trash + "/files/" + name.substr(0, name.size() - suffix.size());
        t.info = trash + "/info/" + name;
        t.deleted = InfoValue(text, "DeletionDate");
        struct stat st;
        if (lstat(t.file.c_str(), &st) != 0) continue;  // its file is gone from the trash
        t.size = S_ISREG(st.st_mode) ? int64_t(st.st_size) : 0;
        found.push_back(t);
    }
    closedir(dir);
}

// The top folder of the file system that holds the folder.
std::string TopFolder(const std::string& folder) {
    struct stat st;
    if (stat(folder.c_str(), &st) != 0) return folder;
    std::string top = folder;
    while (top != "/") {
        std::string parent = top.substr(0, top.rfind('/'));
        if (parent.empty()) parent = "/";
        struct stat up;
        if (stat(parent.c_str(), &up) != 0 || up.st_dev != st.st_dev) break;
        top = parent;
    }
    return top;
}

// "2027-01-02T19:30:00" as "2027-01-02 19:30".
std::string WhenText(const std::string& deleted) {
    if (deleted.size() < 16) return deleted;
    return deleted.substr(0, 10) + " " + deleted.substr(11, 5);
}

// Brings the entry back under its old name, never over anything. "" or why not.
std::string Restore(const Trashed& t, const std::string& dosFolder) {
    struct stat st;
    if (lstat(t.original.c_str(), &st) == 0) return "exists";
    dos::FileEntry e;
    dos::findfirst(dosFolder + t.dosName, dos::faAnyFile & ~dos::faVolumeID, e);
    if (dos::doserror == 0) return "exists";
    if (renameat2(AT_FDCWD, t.file.c_str(), AT_FDCWD, t.original.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST) return "exists";
        if (errno != EINVAL && errno != ENOSYS)
            return dos::DosErrorText(errno == EACCES || errno == EPERM ? 5 : 101).data();
        if (::rename(t.file.c_str(), t.original.c_str()) != 0) return dos::DosErrorText(5).data();
    }
    unlink(t.info.c_str());
    return {};
}

}  // namespace

void UndeleteMain() {
    (void)dos::breakpending();
    bool list = false, all = false;
    std::string spec;
    for (const std::string& w : CommandWords()) {
        std::string up = dos::AsciiUpper(w);
        if (up == "/LIST") list = true;
        else if (up == "/ALL") all = true;
        else if (!w.empty() && w[0] == '/') {
            dos::writeln("Invalid switch - " + w);
            dos::halt(kUndeleteFailed);
        } else if (spec.empty()) {
            spec = w;
        } else {
            dos::writeln("Too many parameters - " + w);
            dos::halt(kUndeleteFailed);
        }
    }
    // The folder and the mask: a spec that names a folder is all of it.
    std::string dosFolder = spec, mask = "*.*";
    std::string host;
    if (spec.empty() || spec.back() == '\\' || spec.back() == ':' ||
        (!dos::HasWildcards(spec) && dos::HostPathOf(spec, host) == 0 &&
         [&] {
             struct stat st;
             return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
         }())) {
        if (!dosFolder.empty() && dosFolder.back() != '\\' && dosFolder.back() != ':') dosFolder += '\\';
    } else {
        size_t cut = spec.find_last_of("\\:");
        dosFolder = cut == std::string::npos ? std::string() : spec.substr(0, cut + 1);
        mask = spec.substr(cut == std::string::npos ? 0 : cut + 1);
    }
    // The folder as DOS names it, for the heading.
    std::string named = dosFolder.empty() ? "." : dosFolder;
    std::string folder;
    int code = dos::HostPathOf(named, folder);
    if (code == 0) {
        struct stat st;
        if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) code = dos::dePathNotFound;
    }
    if (code) {
        dos::writeln(DriveErrorText(code));
        dos::halt(kUndeleteFailed);
    }
    int drive = dos::getdir(0)[0] - 'A';
    (void)dos::ioresult();
    if (dosFolder.size() >= 2 && dosFolder[1] == ':') drive = dos::AsciiUpper(dosFolder[0]) - 'A';
    // The folder's DOS text for the heading (this program's own current
    // directory may move: the shell's stays).
    std::string heading = named;
    dos::chdir(named);
    if (dos::ioresult() == 0) heading = std::string(dos::getdir(0).view());
    (void)dos::ioresult();

    struct stat where;
    stat(folder.c_str(), &where);
    std::vector<Trashed> found;
    std::string home = TrashFolder();
    ReadTrash(home, "/", where, found);
    std::string top = TopFolder(folder);
    const std::string uid = std::to_string(getuid());
    const std::string base = top == "/" ? "" : top;
    for (const std::string& own : {base + "/.Trash-" + uid, base + "/.Trash/" + uid}) {
        struct stat a, b;
        if (stat(own.c_str(), &a) == 0 && stat(home.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino)
            continue;  // the home trash itself
        ReadTrash(own, top, where, found);
    }
    found.erase(std::remove_if(found.begin(), found.end(),
                               [&](const Trashed& t) { return !dos::DosMaskMatches(mask, t.dosName); }),
                found.end());
    std::sort(found.begin(), found.end(), [](const Trashed& a, const Trashed& b) {
        return a.dosName != b.dosName ? a.dosName < b.dosName : a.deleted < b.deleted;
    });

    dos::writeln("");
    dos::writeln(" Deleted files from " + heading);
    dos::writeln("");
    if (found.empty()) {
        dos::writeln("No deleted files found");
        dos::halt(kUndeleteDone);
    }
    for (const Trashed& t : found) {
        std::string line = t.dosName;
        line.resize(13, ' ');
        line += Padded(t.size, 12) + "  " + WhenText(t.deleted);
        if (dos::AsciiUpper(t.hostName) != t.dosName) line += "  " + t.hostName;
        dos::writeln(line);
    }
    dos::writeln(Padded(int64_t(found.size()), 9) + " deleted file(s)");
    if (list) dos::halt(kUndeleteDone);
    if (int protect = dos::WriteProtection(drive)) {
        dos::writeln(std::string(dos::DosErrorText(protect)));
        dos::halt(kUndeleteFailed);
    }
    dos::writeln("");
    int restored = 0, failed = 0;
    for (const Trashed& t : found) {
        if (dos::breakpending()) {
            dos::writeln("^C");
            break;
        }
        bool ended = false;
        if (!all && !AskYesNo("Undelete " + t.dosName + " (Y/N)? ", ended)) {
            if (ended) break;  // nobody answers any more
            continue;
        }
        std::string why = Restore(t, dosFolder);
        if (why.empty()) {
            dos::writeln(t.dosName + " undeleted");
            restored++;
        } else if (why == "exists") {
            dos::writeln(t.dosName + " exists: not undeleted");
            failed++;
        } else {
            dos::writeln(t.dosName + " not undeleted: " + why);
            failed++;
        }
    }
    dos::writeln(Padded(restored, 9) + " file(s) undeleted");
    dos::halt(failed ? kUndeleteFailed : kUndeleteDone);
}
