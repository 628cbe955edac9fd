// The label store: the volume labels the user gave host folders with LABEL,
// kept in the user's configuration folder (never in the folders themselves)
// so a label lasts across runs. One line per folder: the label, a tab, the
// folder with "%", tab and line end written as %25, %09 and %0A.
#include <sys/stat.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_system.h"
#include "dos/dos_text.h"
#include "dos_drives.h"

namespace dos {

// $XDG_CONFIG_HOME/qeb, or ~/.config/qeb; empty when neither is known.
static std::string StoreFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/qeb";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.config/qeb";
    return {};
}

static std::string StoreFile() {
    std::string folder = StoreFolder();
    return folder.empty() ? folder : folder + "/labels";
}

static std::string Escape(const std::string& folder) {
    std::string out;
    for (char c : folder) {
        if (c == '%') out += "%25";
        else if (c == '\t') out += "%09";
        else if (c == '\n') out += "%0A";
        else out += c;
    }
    return out;
}

struct LabelLine {
    std::string label, folder;  // folder escaped
};

static std::vector<LabelLine> ReadStore() {
    std::vector<LabelLine> lines;
    std::string file = StoreFile();
    if (file.empty()) return lines;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        size_t tab = line.find('\t');
        if (tab == std::string::npos || tab > 11) continue;  // not one of ours
        lines.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    return lines;
}

std::string StoredLabel(const std::string& folder) {
    std::string key = Escape(folder);
    for (const LabelLine& l : ReadStore())
        if (l.folder == key) return l.label;
    return {};
}

static bool MakeFolders(const std::string& path) {
    for (size_t i = 1; i <= path.size(); i++) {
        if (i < path.size() && path[i] != '/') continue;
        std::string part = path.substr(0, i);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// The whole store is written beside the old one and then takes its place,
// so it is never left half-written.
static bool WriteStore(const std::vector<LabelLine>& lines) {
    std::string folder = StoreFolder();
    if (folder.empty() || !MakeFolders(folder)) return false;
    std::string file = folder + "/labels";
    std::string temp = file + ".new";
    {
        std::ofstream out(temp, std::ios::trunc);
        for (const LabelLine& l : lines) out << l.label << '\t' << l.folder << '\n';
        out.flush();
        if (!out) {
            ::unlink(temp.c_str());
            return false;
        }
    }
    if (::rename(temp.c_str(), file.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

int StoreDriveLabel(int drive, std::string_view label) {
    if (int err = DriveStatus(drive)) return err;
    if (int err = WriteProtection(drive)) return err;
    std::string clean;
    for (char c : label) {
        if (clean.size() == 11) break;
        if (c < ' ' || c > '~') continue;
        clean += AsciiUpper(c);
    }
    while (!clean.empty() && clean.back() == ' ') clean.pop_back();
    std::string key = Escape(DriveFolder(drive));
    std::vector<LabelLine> lines = ReadStore(), kept;
    for (LabelLine& l : lines)
        if (l.folder != key) kept.push_back(l);
    if (!clean.empty()) kept.push_back({clean, key});
    return WriteStore(kept) ? deOk : deWriteError;
}

}  // namespace dos
