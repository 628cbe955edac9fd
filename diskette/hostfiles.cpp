// CHKDSK's walk, the trash's folder and whether a folder is the top of a
// file system of its own, and FORMAT's and DISKCOPY's erase for good, over
// the host's own calls (no GLib: the programs that use none of the trash
// load none).
#include "diskette/hostfiles.h"

#include <sys/stat.h>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

// What one entry of a listing is, links followed to files only.
enum class EntryKind { file, folder, otherFolder, linkToFolder, none };

// The entry name of the folder dirFd, never followed itself; its size is
// its target's for a link to a file.
static EntryKind KindOf(int dirFd, const char* name, dev_t rootDevice, int64_t& size, bool& gone) {
    struct stat st;
    gone = fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0;
    if (gone) return EntryKind::none;
    size = int64_t(st.st_size);
    if (S_ISLNK(st.st_mode)) {
        struct stat target;
        if (fstatat(dirFd, name, &target, 0) != 0) return EntryKind::none;  // dangling
        size = int64_t(target.st_size);
        if (S_ISREG(target.st_mode)) return EntryKind::file;
        if (S_ISDIR(target.st_mode)) return EntryKind::linkToFolder;
        return EntryKind::none;
    }
    if (S_ISREG(st.st_mode)) return EntryKind::file;
    if (S_ISDIR(st.st_mode)) return st.st_dev == rootDevice ? EntryKind::folder : EntryKind::otherFolder;
    return EntryKind::none;
}

bool WalkTree(const std::string& folder, TreeFigures& figures, bool (*step)(const TreeFigures&)) {
    struct stat root;
    dev_t rootDevice = stat(folder.c_str(), &root) == 0 ? root.st_dev : 0;
    std::vector<std::string> pending = {folder};
    while (!pending.empty()) {
        std::string dirPath = std::move(pending.back());
        pending.pop_back();
        DIR* dir = opendir(dirPath.c_str());
        if (!dir) {
            figures.unreadable++;
            continue;
        }
        while (dirent* e = readdir(dir)) {
            const char* name = e->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
            int64_t size = 0;
            bool gone = false;
            EntryKind kind = KindOf(dirfd(dir), name, rootDevice, size, gone);
            if (gone) continue;  // removed since the folder was read
            figures.entries++;
            bool hidden = name[0] == '.';
            switch (kind) {
            case EntryKind::file:
                if (hidden) figures.hidden++, figures.hiddenBytes += size;
                else figures.files++, figures.fileBytes += size;
                break;
            case EntryKind::folder:
                figures.dirs++, figures.dirBytes += size;
                pending.push_back(dirPath + (dirPath.back() == '/' ? "" : "/") + name);
                break;
            case EntryKind::otherFolder:
            case EntryKind::linkToFolder:
                figures.dirs++;
                break;
            case EntryKind::none:
                break;
            }
            if (step && !step(figures)) {
                closedir(dir);
                return false;
            }
        }
        closedir(dir);
    }
    return true;
}

bool FolderIsEmpty(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    bool empty = true;
    while (dirent* e = readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
            empty = false;
            break;
        }
    closedir(dir);
    return empty;
}

// The user's data folder as the desktop names it: XDG_DATA_HOME, else
// .local/share in the home folder (HOME, else the user's entry).
std::string TrashFolder() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) return std::string(data) + "/Trash";
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        const passwd* pw = getpwuid(getuid());
        home = pw && pw->pw_dir ? pw->pw_dir : "/";
    }
    return std::string(home) + "/.local/share/Trash";
}

// The device of the nearest folder of path that exists.
static bool DeviceOf(std::string path, dev_t& dev) {
    while (!path.empty()) {
        struct stat st;
        if (stat(path.c_str(), &st) == 0) {
            dev = st.st_dev;
            return true;
        }
        size_t slash = path.rfind('/');
        if (slash == std::string::npos) return false;
        path = slash == 0 ? (path == "/" ? "" : "/") : path.substr(0, slash);
    }
    return false;
}

bool TrashIsInside(const std::string& folder) {
    struct stat st, up;
    if (folder == "/" || stat(folder.c_str(), &st) != 0) return false;
    std::string parent = folder.substr(0, folder.rfind('/'));
    if (parent.empty()) parent = "/";
    if (stat(parent.c_str(), &up) != 0 || up.st_dev == st.st_dev) return false;  // not the top of its own
    dev_t trash;
    return !DeviceOf(TrashFolder(), trash) || trash != st.st_dev;
}

// Erases the entries of the folder dirFd (of device dev) for good; a folder
// of another file system stops it.
static bool EraseIn(int dirFd, dev_t dev, bool top, int64_t& erased, std::string& why) {
    DIR* dir = fdopendir(dirFd);
    if (!dir) {
        why = std::strerror(errno);
        ::close(dirFd);
        return false;
    }
    std::vector<std::string> names;
    while (dirent* d = readdir(dir)) {
        std::string name = d->d_name;
        if (name == "." || name == ".." || (top && name == "lost+found")) continue;
        names.push_back(name);
    }
    bool ok = true;
    for (const std::string& name : names) {
        struct stat st;
        if (fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
        if (S_ISDIR(st.st_mode)) {
            if (st.st_dev != dev) {
                why = name + ": a file system of its own";
                ok = false;
                break;
            }
            int sub = openat(dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0 || !EraseIn(sub, dev, false, erased, why)) {
                if (sub < 0) why = name + ": " + std::strerror(errno);
                ok = false;
                break;
            }
        }
        if (unlinkat(dirfd(dir), name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0) {
            why = name + ": " + std::strerror(errno);
            ok = false;
            break;
        }
        erased++;
    }
    closedir(dir);
    return ok;
}

bool EraseContents(const std::string& folder, int64_t& erased, std::string& why) {
    erased = 0;
    struct stat st;
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || fstat(fd, &st) != 0) {
        why = std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return false;
    }
    return EraseIn(fd, st.st_dev, true, erased, why);
}

bool EmptyButLostFound(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    bool empty = true;
    while (dirent* d = readdir(dir)) {
        std::string name = d->d_name;
        if (name != "." && name != ".." && name != "lost+found") empty = false;
    }
    closedir(dir);
    return empty;
}
