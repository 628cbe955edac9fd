// Shared helpers of the diskette's programs, over the DOS services.
#include "diskette/utility.h"

#include "diskette/hostfiles.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include "dos/dos.h"
#include "dos/dos_system.h"
#include "dos/dos_text.h"

std::vector<std::string> CommandWords() {
    std::vector<std::string> words;
    for (int i = 1; i <= dos::paramcount(); i++) words.emplace_back(dos::paramstr(i).view());
    return words;
}

bool ParseDriveWord(std::string_view word, int& drive) {
    if (word.size() != 2 || word[1] != ':') return false;
    char c = dos::AsciiUpper(word[0]);
    if (c < 'A' || c > 'Z') return false;
    drive = c - 'A';
    return true;
}

int DriveReady(int drive) {
    std::string folder;
    return dos::DriveHostFolder(drive, folder);
}

std::string VolumeLabel(int drive) {
    dos::FileEntry e;
    std::string mask = std::string(1, char('A' + drive)) + ":\\*.*";
    dos::findfirst(mask, dos::faVolumeID, e);
    if (dos::doserror != 0) return {};
    std::string label(e.name.view());
    // A label longer than eight characters can come back as a file name with a dot after the
    // eighth, so "MYVOLUME.ABC" becomes "MYVOLUMEABC"; a dot elsewhere is left.
    if (label.size() > 8 && label[8] == '.') label.erase(8, 1);
    return label;
}

std::string VolumeLine(int drive) {
    std::string label = VolumeLabel(drive);
    std::string line = " Volume in drive " + std::string(1, char('A' + drive));
    return label.empty() ? line + " has no label" : line + " is " + label;
}

bool AskYesNo(std::string_view question) {
    bool ended = false;
    return AskYesNo(question, ended);
}

bool AskYesNo(std::string_view question, bool& ended) {
    ended = false;
    for (;;) {
        dos::write(question);
        ShortString<255> answer;
        if (!dos::readln(answer)) {
            dos::writeln("");
            ended = true;
            return false;
        }
        int i = 0;
        while (i < answer.size() && answer[i] == ' ') i++;
        char c = i < answer.size() ? answer[i] : '\0';
        if (c == 'y' || c == 'Y') return true;
        if (c == 'n' || c == 'N') return false;
    }
}

// The folder with its links resolved, so a home reached through a link is
// still known.
static std::string Resolved(const std::string& folder) {
    if (folder.empty()) return folder;
    std::error_code ec;
    // weakly_canonical accepts a path whose last parts do not exist; on an error the text as given
    // is compared instead.
    std::filesystem::path p = std::filesystem::weakly_canonical(folder, ec);
    return ec ? folder : p.string();
}

// Both paths name one folder, compared as files (device and inode): a bind
// mount or a link of a folder is that folder.
bool SameFolder(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (a.empty() || b.empty() || stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// a is b or a folder that holds b, compared as files: b and each folder
// above it are looked at.
static bool Holds(const std::string& a, const std::string& bGiven) {
    struct stat outer;
    if (a.empty() || bGiven.empty() || stat(a.c_str(), &outer) != 0) return false;
    std::string b = Resolved(bGiven);
    while (!b.empty()) {
        struct stat st;
        if (stat(b.c_str(), &st) == 0 && st.st_dev == outer.st_dev && st.st_ino == outer.st_ino) return true;
        if (b == "/") break;
        size_t slash = b.rfind('/');
        b = slash == 0 || slash == std::string::npos ? "/" : b.substr(0, slash);
    }
    return false;
}

std::string EmptyingRefusal(int drive) {
    std::string folder;
    if (dos::DriveHostFolder(drive, folder) != 0) return {};
    std::string letter(1, char('A' + drive));
    letter += ":";
    std::string diskette = dos::SystemDisketteFolder();
    if (dos::WriteProtection(drive) != 0) {
        if (!diskette.empty() && folder == diskette) return letter + " IS THE SYSTEM DISKETTE";
        return std::string(dos::DosErrorText(150));
    }
    if (SameFolder(folder, "/")) return letter + " IS THE HOST'S ROOT FOLDER";
    // Nothing can be moved off a read-only file system, nor erased there.
    struct statvfs fs;
    if (statvfs(folder.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY)) return letter + " IS READ-ONLY";
    if (Holds(folder, diskette)) return letter + " HOLDS THE SYSTEM DISKETTE";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/' && Holds(folder, home)) return letter + " HOLDS THE HOME FOLDER";
    // Emptied into a trash of its own, the drive would keep its files and
    // the trash could not take the folder that holds it.
    if (Holds(folder, TrashFolder())) return letter + " HOLDS THE DESKTOP TRASH";
    // The system's own trees, refused with everything in them; and folders
    // that hold other people's things, refused themselves.
    static const char* const systemTrees[] = {
        "/bin", "/boot", "/dev", "/etc", "/lib", "/lib32", "/lib64", "/libx32", "/proc", "/run",
        "/sbin", "/sys", "/usr", "/var/lib", "/var/log", "/var/cache", "/var/spool", "/var/mail",
    };
    static const char* const sharedFolders[] = {
        "/home", "/tmp", "/mnt", "/media", "/opt", "/root", "/srv", "/var", "/var/tmp",
    };
    for (const char* s : systemTrees)
        if (Holds(s, folder)) return letter + " IS A SYSTEM FOLDER";
    for (const char* s : sharedFolders)
        if (SameFolder(folder, s)) return letter + " IS A SYSTEM FOLDER";
    if (Holds(folder, dos::StartHostFolder())) return letter + " HOLDS THE SHELL'S START DIRECTORY";
    return {};
}

std::string Padded(int64_t value, int width) {
    char buf[32];
    // The width is a minimum: 42 in width 5 gets three spaces before it, while a longer number is
    // written whole.
    std::snprintf(buf, sizeof buf, "%*lld", width, (long long)value);
    return buf;
}

std::string DriveErrorText(int code) {
    return code == dos::deInvalidDrive ? std::string(kBadDriveText) : std::string(dos::DosErrorText(code));
}
