// FORMAT's and DISKCOPY's moves of a folder's contents to the desktop trash
// and DISKCOPY's copy of a tree, over GLib's GIO: only these two programs
// load GLib.
#include "diskette/hosttrash.h"

#include <gio/gio.h>

#include <string>
#include <vector>

namespace {

// Owns a GObject reference.
template <typename T>
struct Ref {
    // Null means that the GIO call failed or the reference was moved away; the destructor allows
    // for both.
    T* p = nullptr;
    explicit Ref(T* q = nullptr) : p(q) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    // noexcept lets the vector of pending pairs move its elements when it grows; they could not be
    // copied.
    Ref(Ref&& o) noexcept : p(o.p) { o.p = nullptr; }
    ~Ref() {
        if (p) g_object_unref(p);
    }
    T* get() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

// The error is freed here, so a caller must return afterwards rather than hand the same pointer to
// GIO again.
std::string TakeMessage(GError* error) {
    std::string m = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return m;
}

const char* const kListAttributes = "standard::name,standard::type,standard::size,unix::device";

// A failed query gives 0. In CopyTree a folder with any other device number is then created but
// not filled.
uint32_t DeviceOf(GFile* file) {
    Ref<GFileInfo> info(g_file_query_info(file, "unix::device", G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    return info ? g_file_info_get_attribute_uint32(info.get(), G_FILE_ATTRIBUTE_UNIX_DEVICE) : 0;
}


}  // namespace

// Stops at the first failure without bringing anything back; moved then holds the number of
// entries already in the trash. Each top-level entry counts once, however much a folder contains.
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
        // error is still null here, as GIO requires, because a failed listing has returned above.
        if (!g_file_trash(child.get(), nullptr, &error)) {
            why = name + ": " + TakeMessage(error);
            return false;
        }
        moved++;
    }
    return true;
}

// A link given as from is copied as a link, and a destination that exists is refused, since no
// overwrite flag is set.
bool CopyHostFile(const std::string& from, const std::string& to, std::string& why) {
    Ref<GFile> src(g_file_new_for_path(from.c_str()));
    Ref<GFile> dst(g_file_new_for_path(to.c_str()));
    GError* error = nullptr;
    if (g_file_copy(src.get(), dst.get(), G_FILE_COPY_NOFOLLOW_SYMLINKS, nullptr, nullptr, nullptr, &error))
        return true;
    why = TakeMessage(error);
    return false;
}

// Goes through the tree with a stack of source and destination pairs, each destination existing
// before its pair is handled; the first, to, must be provided by the caller. copied is added to
// and not cleared.
bool CopyTree(const std::string& from, const std::string& to, TreeFigures& copied,
              bool (*step)(const TreeFigures&), std::string& why) {
    Ref<GFile> root(g_file_new_for_path(from.c_str()));
    // Taken once from the root, so the whole copy stays on that file system, however deep it goes.
    uint32_t rootDevice = DeviceOf(root.get());
    struct Pair {
        Ref<GFile> src, dst;
    };
    std::vector<Pair> pending;
    pending.push_back({Ref<GFile>(G_FILE(g_object_ref(root.get()))), Ref<GFile>(g_file_new_for_path(to.c_str()))});
    GError* error = nullptr;
    while (!pending.empty()) {
        // The pair is moved out before pop_back destroys its slot, so both references live until
        // this folder has been listed.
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
                // An existing folder of that name is an error, so the copy expects a destination
                // without clashing names.
                ok = g_file_make_directory(dst.get(), nullptr, &error);
                if (ok) {
                    copied.dirs++;
                    // Only folders on the root's device are queued. The move empties src and dst,
                    // which are not used again in this round.
                    if (dev == rootDevice) pending.push_back({std::move(src), std::move(dst)});
                }
            } else if (type == G_FILE_TYPE_REGULAR || type == G_FILE_TYPE_SYMBOLIC_LINK) {
                ok = g_file_copy(src.get(), dst.get(), G_FILE_COPY_NOFOLLOW_SYMLINKS, nullptr, nullptr, nullptr,
                                 &error);
                // For a link the size added is that of the link itself, since the listing does not
                // follow links.
                if (ok) copied.files++, copied.fileBytes += g_file_info_get_size(info.get());
            }
            if (!ok) {
                // name points into info, which lives until the end of this round, so it is still
                // valid here.
                why = std::string(name) + ": " + TakeMessage(error);
                return false;
            }
            copied.entries++;
            // Asked after each entry, so a stop falls between entries and not in the middle of a
            // file. What was copied stays.
            if (step && !step(copied)) {
                why = "stopped";
                return false;
            }
        }
    }
    return true;
}
