// CopyOneFile, CopyFiles, RenameFiles and DeleteFiles over the DOS services.
// A failure on one match skips that match and the loop goes on; every I/O
// result an operation causes is read here, so none of them turns up later
// as a false error at the shell's next reporting point.
#include "fileops/maskops.h"

#include <string_view>

#include "fileops/pathtext.h"
#include "fileops/targetname.h"
#include "dos/dos.h"
#include "dos/dos_text.h"

static ShortString<80> Join(const ShortString<80>& dir, std::string_view name) {
    ShortString<80> path = dir;
    path.append(name);
    return path;
}

// "." and ".." stand for the directory and its parent, never for a file in
// it: renaming or erasing through them would reach the directories.
static bool IsDirectoryShorthand(const ShortString<12>& name) {
    return name == "." || name == "..";
}

using dos::HasWildcards;

// A text that ends where a name would begin, or is "." or "..".
static bool HasDirectoryForm(const ShortString<80>& text) {
    if (text == "." || text == "..") return true;
    if (text.empty()) return false;
    char last = text[text.size() - 1];
    return last == ':' || last == '\\';
}

// A text without wildcards that ends in a name: a file or a directory.
static bool NamesAnEntry(const ShortString<80>& text) {
    return !text.empty() && !HasWildcards(text) && !HasDirectoryForm(text);
}

// A match that is no file (a directory, the volume label) is passed over
// without a word: a mask such as "*.*" takes them in.
static bool IsFile(const dos::FileEntry& match) {
    return (match.attr & (dos::faDirectory | dos::faVolumeID)) == 0;
}

int CopyOneFile(const ShortString<80>& sourcePath, const ShortString<80>& targetPath) {
    dos::DosFile source, target;
    (void)dos::ioresult();  // a code left by someone else would read as ours

    // Opened for reading only, a read-only file is copied too.
    dos::assign(source, sourcePath);
    const uint8_t mode = dos::filemode;
    dos::filemode = 0;
    dos::reset(source, 1);
    dos::filemode = mode;
    if (int code = dos::ioresult()) return code;  // missing, a directory, unreadable

    // The file layer refuses to create over a file open as a source, so a
    // target that is the source itself fails here and the source stays whole.
    // A new target under the source's own DOS name takes its host name.
    dos::assign(target, targetPath);
    dos::rewrite(target, 1, sourcePath.view());
    if (int code = dos::ioresult()) {
        dos::close(source);
        (void)dos::ioresult();
        return code;
    }

    // The whole loop of reads and writes in one step of the file layer: it
    // ends at the source's end, a failed read or a full disk. Then nothing
    // half done stays: a target made here goes again, an existing one keeps
    // its old contents.
    dos::blockcopy(source, target);
    int code = dos::ioresult();
    if (code) {
        dos::discard(target);
    } else {
        dos::close(target);
        code = dos::ioresult();
    }
    dos::close(source);
    (void)dos::ioresult();
    return code;
}

int CopyFiles(const ShortString<80>& sourceText, const ShortString<80>& targetText, dos::FileEntry& match) {
    dos::FolderJob job;  // the two folders are those found at the start
    ShortString<80> targetDir = targetText;
    ShortString<12> targetMask;
    // A target that names an existing directory without its final "\" gets
    // the copies inside it; read as a name in its parent, every copy would
    // fail on the directory of that name.
    if (NamesAnEntry(targetText)) {
        dos::findfirst(targetText, dos::faAnyFile, match);
        if (dos::doserror == 0 && (match.attr & dos::faDirectory)) targetDir.append('\\');
    }
    ParsePathMask(targetDir, targetMask);

    ShortString<80> sourceDir = sourceText;
    ShortString<12> sourceMask;
    if (HasDirectoryForm(sourceText)) {
        // "A:", "C:\DOS\", "." or "..": that directory's files. Searched for
        // as typed, these texts find nothing (or "." and ".." only).
        ParsePathMask(sourceDir, sourceMask);
        dos::findfirst(Join(sourceDir, sourceMask), dos::faAnyFile, match);
    } else {
        dos::findfirst(sourceText, dos::faAnyFile, match);
        // A first match that is a directory makes the text name a directory;
        // a text with wildcards never names one ("*.*" below a root finds
        // "." first, and stands for the files of its folder).
        if (dos::doserror == 0 && (match.attr & dos::faDirectory) && !HasWildcards(sourceText)) {
            sourceDir.append("\\*.*");
            ParsePathMask(sourceDir, sourceMask);
            dos::findfirst(Join(sourceDir, sourceMask), dos::faAnyFile, match);
        } else {
            ParsePathMask(sourceDir, sourceMask);
        }
    }
    if (dos::doserror != 0) {
        (void)dos::ioresult();
        return 0;
    }

    int reported = 0;
    do {
        if (!IsFile(match)) continue;
        ShortString<12> newName;
        MakeTargetName(match.name, targetMask, newName);
        int code = CopyOneFile(Join(sourceDir, match.name), Join(targetDir, newName));
        if (code && !reported) reported = code;
        if (code == dos::deWriteProtected) break;  // a write-protected target takes none
    } while (dos::findnext(match), dos::doserror == 0);
    (void)dos::ioresult();
    return reported;
}

int RenameFiles(const ShortString<80>& sourceText, const ShortString<80>& newNameText,
                dos::FileEntry& match) {
    dos::FolderJob job;
    ShortString<80> sourceDir = sourceText;
    ShortString<12> sourceMask;
    ParsePathMask(sourceDir, sourceMask);
    ShortString<80> ignoredDir = newNameText;
    ShortString<12> newMask;
    ParsePathMask(ignoredDir, newMask);

    int reported = 0;
    for (dos::findfirst(Join(sourceDir, sourceMask), dos::faAnyFile, match); dos::doserror == 0;
         dos::findnext(match)) {
        if (IsDirectoryShorthand(match.name) || (match.attr & dos::faVolumeID)) continue;
        ShortString<12> newName;
        MakeTargetName(match.name, newMask, newName);
        // The new name carries no directory: DOS takes it in the current
        // directory of the current drive, so a source elsewhere on the drive
        // moves there and one on another drive fails (17). A failed match
        // (read-only, an existing name) is skipped; the first is the answer.
        dos::rename(Join(sourceDir, match.name), newName);
        int code = dos::ioresult();
        if (code && !reported) reported = code;
        if (code == dos::deWriteProtected) break;
    }
    (void)dos::ioresult();
    return reported;
}

int DeleteFiles(const ShortString<80>& pathText, dos::FileEntry& match) {
    dos::FolderJob job;
    ShortString<80> dir = pathText;
    ShortString<12> mask;
    ParsePathMask(dir, mask);

    int reported = 0;
    for (dos::findfirst(Join(dir, mask), dos::faAnyFile, match); dos::doserror == 0;
         dos::findnext(match)) {
        if (!IsFile(match)) continue;  // directories and the label are not erased
        dos::erase(Join(dir, match.name));
        // A read-only file is skipped; the first failure is the answer.
        int code = dos::ioresult();
        if (code && !reported) reported = code;
        if (code == dos::deWriteProtected) break;
    }
    (void)dos::ioresult();
    return reported;
}
