// The desktop trash under erase: a file erased through the DOS services is
// moved into the freedesktop.org trash by GLib's local file support (the
// home trash, or the trash on the file's own file system), which records its
// original path, so the erase can be undone. GLib is opened (dlopen) when
// the first file is trashed: a program that never erases never loads it.
#include <dlfcn.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "dos_trash.h"

namespace dos {

// GLib's calls the trash makes, found when it is first used.
static struct {
    bool tried = false;  // the library looked for (once)
    decltype(&g_vfs_get_local) vfsGetLocal = nullptr;
    decltype(&g_vfs_get_file_for_path) vfsGetFileForPath = nullptr;
    decltype(&g_file_trash) fileTrash = nullptr;
    decltype(&g_error_free) errorFree = nullptr;
    decltype(&g_object_unref) objectUnref = nullptr;
} gio;

// True when GLib's file support is there; said once on standard error when
// it is not (no erase then reaches a trash).
static bool OpenGio() {
    if (gio.tried) return gio.fileTrash != nullptr;
    gio.tried = true;
    void* lib = dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (lib) {
        gio.vfsGetLocal = reinterpret_cast<decltype(gio.vfsGetLocal)>(dlsym(lib, "g_vfs_get_local"));
        gio.vfsGetFileForPath = reinterpret_cast<decltype(gio.vfsGetFileForPath)>(dlsym(lib, "g_vfs_get_file_for_path"));
        gio.errorFree = reinterpret_cast<decltype(gio.errorFree)>(dlsym(lib, "g_error_free"));
        gio.objectUnref = reinterpret_cast<decltype(gio.objectUnref)>(dlsym(lib, "g_object_unref"));
        gio.fileTrash = reinterpret_cast<decltype(gio.fileTrash)>(dlsym(lib, "g_file_trash"));
    }
    if (!lib || !gio.vfsGetLocal || !gio.vfsGetFileForPath || !gio.errorFree || !gio.objectUnref || !gio.fileTrash) {
        const char* why = lib ? "a call is missing" : dlerror();
        std::fprintf(stderr, "the desktop trash cannot be used: libgio-2.0.so.0: %s\n", why ? why : "not found");
        gio.fileTrash = nullptr;
        return false;
    }
    return true;
}

// The path that leads to the folder now: a job keeps folders that another
// program may have renamed since they were found.
static std::string FolderPathNow(int dirFd, const std::string& found) {
    char link[40], path[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", dirFd);
    ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0 || path[0] != '/') return found;
    return std::string(path, size_t(n));
}

bool MoveToTrash(int dirFd, const std::string& folder, const std::string& host) {
    // Nothing leaves a read-only file system; GLib's trash, asked all the
    // same, fails there after it has made its record, and keeps what it
    // allocated for it.
    struct statvfs fs;
    if (fstatvfs(dirFd, &fs) == 0 && (fs.f_flag & ST_RDONLY)) return false;
    std::string now = FolderPathNow(dirFd, folder);
    std::string path = now == "/" ? "/" + host : now + "/" + host;
    // The trash takes a path: it must still name the entry found.
    struct stat found, named;
    if (fstatat(dirFd, host.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0 || lstat(path.c_str(), &named) != 0 ||
        found.st_dev != named.st_dev || found.st_ino != named.st_ino)
        return false;
    // The local file system's own implementation: no modules are loaded
    // and no desktop service is asked.
    if (!OpenGio()) return false;
    GFile* file = gio.vfsGetFileForPath(gio.vfsGetLocal(), path.c_str());
    if (!file) return false;
    GError* error = nullptr;
    bool moved = gio.fileTrash(file, nullptr, &error);
    if (error) gio.errorFree(error);
    gio.objectUnref(file);
    return moved;
}

}  // namespace dos
