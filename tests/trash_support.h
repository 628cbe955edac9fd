// The freedesktop trash as the tests read it: the records' percent-encoded
// paths decoded, and the original path of each trashed entry.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "harness.h"

inline std::string PercentDecoded(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The original paths the trash's records name, by the trashed entry's name.
inline std::map<std::string, std::string> TrashRecords(const std::string& trash) {
    std::map<std::string, std::string> records;
    if (!std::filesystem::exists(trash + "/info")) return records;
    for (auto& e : std::filesystem::directory_iterator(trash + "/info")) {
        const std::string text = ReadFile(e.path().string());
        const size_t at = text.find("\nPath=");
        if (at == std::string::npos) continue;
        const size_t end = text.find('\n', at + 1);
        std::string name = e.path().filename().string();
        name = name.substr(0, name.size() - std::string(".trashinfo").size());
        records[name] = PercentDecoded(text.substr(at + 6, end - at - 6));
    }
    return records;
}
