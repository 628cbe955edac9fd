// SplitText and ParsePathMask. ParsePathMask touches the DOS services only
// for "." and "..", and leaves the current directory as it found it.
#include "fileops/pathtext.h"

#include <string_view>

#include "dos/dos.h"

void SplitText(const ShortString<80>& text, char separator, int16_t& count, TextPieces& pieces) {
    const ShortString<80> work = text;  // text may be one of the pieces
    std::string_view rest = work.view();
    int16_t n = 0;
    for (;;) {
        size_t at = rest.find(separator);
        if (at == std::string_view::npos) {
            pieces[n++] = rest;
            break;
        }
        if (at > 0) pieces[n++] = rest.substr(0, at);
        rest.remove_prefix(at + 1);
    }
    count = n;
}

// dir + "\" unless it ends in one, + "*.*".
static ShortString<80> AllFilesIn(const ShortString<80>& dir) {
    ShortString<80> path = dir;
    if (path.empty() || path[path.size() - 1] != '\\') path.append('\\');
    path.append("*.*");
    return path;
}

// "." is the current directory of the current drive. Should the directory
// not be readable, the relative form names it just as well.
static ShortString<80> CurrentDirectoryText() {
    (void)dos::ioresult();  // a code left by someone else would read as ours
    ShortString<80> here = dos::getdir(0);
    if (dos::ioresult() != 0) return ShortString<80>(".\\*.*");
    return AllFilesIn(here);
}

// ".." is the parent of the current directory, found by going there and
// back. Where there is no parent (a root) the text stays the relative
// "..\*.*", which names nothing, so no operation falls back on the current
// directory by mistake. The change back is made whatever happened before.
static ShortString<80> ParentDirectoryText() {
    (void)dos::ioresult();
    ShortString<80> here = dos::getdir(0);
    if (dos::ioresult() != 0) return ShortString<80>("..\\*.*");
    dos::chdir("..");
    bool moved = dos::ioresult() == 0;
    ShortString<80> parent;
    if (moved) {
        parent = dos::getdir(0);
        moved = dos::ioresult() == 0;
    }
    dos::chdir(here);
    (void)dos::ioresult();
    return moved ? AllFilesIn(parent) : ShortString<80>("..\\*.*");
}

void ParsePathMask(ShortString<80>& path, ShortString<12>& mask) {
    if (path == ".") path = CurrentDirectoryText();
    else if (path == "..") path = ParentDirectoryText();

    TextPieces pieces;
    int16_t count;

    // Drive: text before the first ":", anything after a second ":" is dropped.
    // It keeps its colon however long it is: cut to three characters, "ABC:"
    // would lose it and name a folder or files of the current directory.
    ShortString<80> drive;
    ShortString<80> rest = path;
    SplitText(path, ':', count, pieces);
    if (count >= 2) {
        ShortString<80> withColon = pieces[0];
        withColon.append(':');
        drive = withColon;
        rest = pieces[1];
    }

    // Name: what follows the last "\" of the rest.
    SplitText(rest, '\\', count, pieces);
    const ShortString<80> name = pieces[count - 1];

    // Mask: the name's first and last dot-separated pieces.
    SplitText(name, '.', count, pieces);
    ShortString<80> fullMask;
    if (count == 1) {
        fullMask = pieces[0].empty() ? ShortString<80>("*.*") : pieces[0];
    } else {
        fullMask = pieces[0];
        if (!pieces[count - 1].empty()) {
            fullMask.append('.');
            fullMask.append(pieces[count - 1].view());
        }
    }
    mask = fullMask;

    // Directory: the rest up to and including its last "\".
    size_t lastSlash = rest.view().rfind('\\');
    ShortString<80> result = drive;
    if (lastSlash != std::string_view::npos) result.append(rest.view().substr(0, lastSlash + 1));
    path = result;
}
