// The desktop trash under erase: a file erased through the DOS services is
// moved into the freedesktop.org trash by GLib's local file support (the
// home trash, or the trash on the file's own file system), which records its
// original path, so the erase can be undone.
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
    GFile* file = g_vfs_get_file_for_path(g_vfs_get_local(), path.c_str());
    if (!file) return false;
    GError* error = nullptr;
    bool moved = g_file_trash(file, nullptr, &error);
    if (error) g_error_free(error);
    g_object_unref(file);
    return moved;
}

}  // namespace dos
