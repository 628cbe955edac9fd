// CHKDSK's walk, the trash of FORMAT and DISKCOPY, and DISKCOPY's copy,
// over GIO's local files.
#include "diskette/hostfiles.h"

#include <gio/gio.h>
#include <sys/stat.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// Owns a GObject reference.
template <typename T>
struct Ref {
    // The one reference this object holds, null when a GIO call returned nothing. It is released
    // in the destructor, so the pointer given by get() must not outlive the Ref.
    T* p = nullptr;
    explicit Ref(T* q = nullptr) : p(q) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    // Emptying the source leaves one owner, so the reference is dropped once. This constructor is
    // what lets std::vector hold Refs and lets a folder be moved off the pending stack, since
    // copying is deleted.
    Ref(Ref&& o) noexcept : p(o.p) { o.p = nullptr; }
    ~Ref() {
        if (p) g_object_unref(p);
    }
    T* get() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

// Takes over the error and frees it, so the caller's pointer is stale afterwards: the callers
// below return at once and do not pass it to GIO again. A null error gives a fixed text instead of
// a crash.
std::string TakeMessage(GError* error) {
    std::string m = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return m;
}

// unix::device has to be in this list: KindOf and CopyTree compare it with the root's device to
// decide whether a folder may be entered.
const char* const kListAttributes = "standard::name,standard::type,standard::size,unix::device";

// Follows links, so a root that is itself a link gives the device of its target. The answer is 0
// when the query fails.
uint32_t DeviceOf(GFile* file) {
    Ref<GFileInfo> info(g_file_query_info(file, "unix::device", G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    return info ? g_file_info_get_attribute_uint32(info.get(), G_FILE_ATTRIBUTE_UNIX_DEVICE) : 0;
}

// What one entry of a listing is, links followed to files only.
enum class Kind { file, folder, otherFolder, linkToFolder, none };

// Classifies by the entry's own type, so the listing must have been made with NOFOLLOW_SYMLINKS;
// otherwise links would look like their targets. size starts as the entry's own and becomes the
// target's for a link that resolves: a short link to a 5000-byte file is a file of 5000 bytes.
Kind KindOf(GFile* dir, GFileInfo* info, uint32_t rootDevice, int64_t& size) {
    GFileType type = g_file_info_get_file_type(info);
    size = g_file_info_get_size(info);
    if (type == G_FILE_TYPE_SYMBOLIC_LINK) {
        Ref<GFile> child(g_file_get_child(dir, g_file_info_get_name(info)));
        Ref<GFileInfo> target(g_file_query_info(child.get(), "standard::type,standard::size",
                                                G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
        if (!target) return Kind::none;  // dangling
        GFileType t = g_file_info_get_file_type(target.get());
        size = g_file_info_get_size(target.get());
        if (t == G_FILE_TYPE_REGULAR) return Kind::file;
        // Kept apart from folder so that WalkTree does not enter it, which also keeps a link to a
        // parent folder from making an endless walk.
        if (t == G_FILE_TYPE_DIRECTORY) return Kind::linkToFolder;
        return Kind::none;
    }
    if (type == G_FILE_TYPE_REGULAR) return Kind::file;
    if (type == G_FILE_TYPE_DIRECTORY) {
        uint32_t dev = g_file_info_get_attribute_uint32(info, G_FILE_ATTRIBUTE_UNIX_DEVICE);
        return dev == rootDevice ? Kind::folder : Kind::otherFolder;
    }
    return Kind::none;
}

}  // namespace

// Uses a stack of folders instead of recursion, so depth costs memory and not call stack. The
// figures are added to, not reset, so the caller passes fresh ones for a new count.
bool WalkTree(const std::string& folder, TreeFigures& figures, bool (*step)(const TreeFigures&)) {
    Ref<GFile> root(g_file_new_for_path(folder.c_str()));
    uint32_t rootDevice = DeviceOf(root.get());
    std::vector<Ref<GFile>> pending;
    pending.emplace_back(Ref<GFile>(G_FILE(g_object_ref(root.get()))));
    while (!pending.empty()) {
        Ref<GFile> dir = std::move(pending.back());
        pending.pop_back();
        Ref<GFileEnumerator> list(g_file_enumerate_children(dir.get(), kListAttributes,
                                                           G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr));
        if (!list) {
            // One unreadable folder does not end the walk. Its parent's listing has already
            // counted it in dirs, unless it is the root.
            figures.unreadable++;
            continue;
        }
        for (;;) {
            Ref<GFileInfo> info(g_file_enumerator_next_file(list.get(), nullptr, nullptr));
            if (!info) break;
            // Raised before the entry is classified, so entries also includes those of Kind::none,
            // which enter no other figure.
            figures.entries++;
            const char* name = g_file_info_get_name(info.get());
            bool hidden = name[0] == '.';
            int64_t size = 0;
            switch (KindOf(dir.get(), info.get(), rootDevice, size)) {
            case Kind::file:
                if (hidden) figures.hidden++, figures.hiddenBytes += size;
                else figures.files++, figures.fileBytes += size;
                break;
            case Kind::folder:
                // Only a folder on the root's own device adds its size and is queued; the two
                // kinds below add to dirs alone.
                figures.dirs++, figures.dirBytes += size;
                pending.emplace_back(Ref<GFile>(g_file_get_child(dir.get(), name)));
                break;
            case Kind::otherFolder:
            case Kind::linkToFolder:
                figures.dirs++;
                break;
            case Kind::none:
                break;
            }
            // Called after the entry's figures are in, so step sees them up to date. A stop leaves
            // the partial figures with the caller.
            if (step && !step(figures)) return false;
        }
    }
    return true;
}

bool FolderIsEmpty(const std::string& folder) {
    Ref<GFile> dir(g_file_new_for_path(folder.c_str()));
    Ref<GFileEnumerator> list(g_file_enumerate_children(dir.get(), "standard::name",
                                                       G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr));
    // A folder that cannot be listed is not reported as empty.
    if (!list) return false;
    Ref<GFileInfo> info(g_file_enumerator_next_file(list.get(), nullptr, nullptr));
    return !info;
}

// The folder need not exist yet; TrashIsInside copes with that by looking at its nearest existing
// parent.
std::string TrashFolder() { return std::string(g_get_user_data_dir()) + "/Trash"; }

// Works on the top-level entries alone: a subfolder goes to the trash whole and counts as one, so
// a folder with 3 files and a subfolder of 100 gives moved = 4. On failure, what was already moved
// stays in the trash and moved tells how many.
bool TrashContents(const std::string& folder, int64_t& moved, std::string& why) {
    moved = 0;
    Ref<GFile> dir(g_file_new_for_path(folder.c_str()));
    GError* error = nullptr;
    Ref<GFileEnumerator> list(g_file_enumerate_children(dir.get(), "standard::name",
                                                       G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, &error));
    if (!list) {
        why = TakeMessage(error);
        return false;
    }
    // The names are taken first: the listing must not see its own moves.
    std::vector<std::string> names;
    for (;;) {
        Ref<GFileInfo> info(g_file_enumerator_next_file(list.get(), nullptr, nullptr));
        if (!info) break;
        names.emplace_back(g_file_info_get_name(info.get()));
    }
    for (const std::string& name : names) {
        Ref<GFile> child(g_file_get_child(dir.get(), name.c_str()));
        if (!g_file_trash(child.get(), nullptr, &error)) {
            why = name + ": " + TakeMessage(error);
            return false;
        }
        moved++;
    }
    return true;
}

// No overwrite flag is given, so an existing destination makes the copy fail and is left as it
// was.
bool CopyHostFile(const std::string& from, const std::string& to, std::string& why) {
    Ref<GFile> src(g_file_new_for_path(from.c_str()));
    Ref<GFile> dst(g_file_new_for_path(to.c_str()));
    GError* error = nullptr;
    if (g_file_copy(src.get(), dst.get(), G_FILE_COPY_NOFOLLOW_SYMLINKS, nullptr, nullptr, nullptr, &error))
        return true;
    why = TakeMessage(error);
    return false;
}

// The folder named by to must already exist, since only what lies below it is created. Nothing is
// rolled back on failure: the entries copied so far remain and copied describes them.
bool CopyTree(const std::string& from, const std::string& to, TreeFigures& copied,
              bool (*step)(const TreeFigures&), std::string& why) {
    Ref<GFile> root(g_file_new_for_path(from.c_str()));
    uint32_t rootDevice = DeviceOf(root.get());
    struct Pair {
        Ref<GFile> src, dst;
    };
    std::vector<Pair> pending;
    pending.push_back({Ref<GFile>(G_FILE(g_object_ref(root.get()))), Ref<GFile>(g_file_new_for_path(to.c_str()))});
    GError* error = nullptr;
    while (!pending.empty()) {
        Pair dir = std::move(pending.back());
        pending.pop_back();
        Ref<GFileEnumerator> list(g_file_enumerate_children(dir.src.get(), kListAttributes,
                                                           G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, &error));
        if (!list) {
            why = TakeMessage(error);
            return false;
        }
        for (;;) {
            Ref<GFileInfo> info(g_file_enumerator_next_file(list.get(), nullptr, nullptr));
            if (!info) break;
            const char* name = g_file_info_get_name(info.get());
            Ref<GFile> src(g_file_get_child(dir.src.get(), name));
            Ref<GFile> dst(g_file_get_child(dir.dst.get(), name));
            GFileType type = g_file_info_get_file_type(info.get());
            uint32_t dev = g_file_info_get_attribute_uint32(info.get(), G_FILE_ATTRIBUTE_UNIX_DEVICE);
            bool ok = true;
            if (type == G_FILE_TYPE_DIRECTORY) {
                // Fails when the folder already exists, so a tree cannot be merged into one with
                // the same subfolders. The folder is made before its pair is queued because its
                // children need it.
                ok = g_file_make_directory(dst.get(), nullptr, &error);
                if (ok) {
                    copied.dirs++;
                    // src and dst are moved from here and must not be used later in this round. A
                    // folder on another device has been created but is not queued, so it stays
                    // empty.
                    if (dev == rootDevice) pending.push_back({std::move(src), std::move(dst)});
                }
            } else if (type == G_FILE_TYPE_REGULAR || type == G_FILE_TYPE_SYMBOLIC_LINK) {
                ok = g_file_copy(src.get(), dst.get(), G_FILE_COPY_NOFOLLOW_SYMLINKS, nullptr, nullptr, nullptr,
                                 &error);
                if (ok) copied.files++, copied.fileBytes += g_file_info_get_size(info.get());
            }
            if (!ok) {
                why = std::string(name) + ": " + TakeMessage(error);
                return false;
            }
            // Sockets, devices and the like reach this line with ok still true: they are counted
            // as entries although nothing was created for them.
            copied.entries++;
            if (step && !step(copied)) {
                why = "stopped";
                return false;
            }
        }
    }
    return true;
}

// The device of the nearest folder of path that exists.
static bool DeviceOf(std::string path, dev_t& dev) {
    // Cuts the last part off until stat succeeds: with /a/b/Trash and /a/b both missing it tries
    // /a/b/Trash, /a/b, then /a.
    while (!path.empty()) {
        struct stat st;
        if (stat(path.c_str(), &st) == 0) {
            dev = st.st_dev;
            return true;
        }
        size_t slash = path.rfind('/');
        if (slash == std::string::npos) return false;
        // The slash at position 0 needs its own case: "/a" becomes "/", and "/" becomes empty,
        // which ends the loop.
        path = slash == 0 ? (path == "/" ? "" : "/") : path.substr(0, slash);
    }
    return false;
}

bool TrashIsInside(const std::string& folder) {
    struct stat st, up;
    // The parent is found by cutting at the last slash, so folder is expected without a trailing
    // one.
    if (folder == "/" || stat(folder.c_str(), &st) != 0) return false;
    std::string parent = folder.substr(0, folder.rfind('/'));
    if (parent.empty()) parent = "/";
    if (stat(parent.c_str(), &up) != 0 || up.st_dev == st.st_dev) return false;  // not the top of its own
    dev_t trash;
    // When no device can be found for the trash, the answer is true, which leads FORMAT to its
    // second question.
    return !DeviceOf(TrashFolder(), trash) || trash != st.st_dev;
}

// Erases the entries of the folder dirFd (of device dev) for good; a folder
// of another file system stops it.
static bool EraseIn(int dirFd, dev_t dev, bool top, int64_t& erased, std::string& why) {
    // From here the stream owns dirFd and closedir closes it; only when fdopendir fails must it be
    // closed by hand, after errno has been read.
    DIR* dir = fdopendir(dirFd);
    if (!dir) {
        why = std::strerror(errno);
        ::close(dirFd);
        return false;
    }
    // The names are collected before anything is erased, because removing entries while readdir
    // runs may change what it returns.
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
            // Checked before the folder is opened, so nothing inside another file system is
            // touched. The loop is left by break, not return, so that closedir still runs.
            if (st.st_dev != dev) {
                why = name + ": a file system of its own";
                ok = false;
                break;
            }
            // O_NOFOLLOW makes the open fail if the folder was replaced by a link after fstatat,
            // so erasing cannot wander out of the tree. The descriptor then belongs to the nested
            // call.
            int sub = openat(dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0 || !EraseIn(sub, dev, false, erased, why)) {
                if (sub < 0) why = name + ": " + std::strerror(errno);
                ok = false;
                break;
            }
        }
        // A folder can only be removed once the nested call has emptied it. A link is removed
        // itself, its target untouched.
        if (unlinkat(dirfd(dir), name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0) {
            why = name + ": " + std::strerror(errno);
            ok = false;
            break;
        }
        // Counts at every depth, unlike moved in TrashContents: a folder holding 3 files adds 4.
        erased++;
    }
    closedir(dir);
    return ok;
}

// The device of the opened folder becomes the one that all nested folders must match.
bool EraseContents(const std::string& folder, int64_t& erased, std::string& why) {
    erased = 0;
    struct stat st;
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || fstat(fd, &st) != 0) {
        why = std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return false;
    }
    // EraseIn closes fd whether it succeeds or not, so it must not be closed here again.
    return EraseIn(fd, st.st_dev, true, erased, why);
}

// Hidden entries count as content, and a folder that cannot be opened is not called empty, so
// FORMAT does not report completion for it.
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
