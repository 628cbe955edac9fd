// The DOS names of a folder's host entries. The input is a list of host
// names separated by '/' (which no host name holds); a name's first byte
// also says whether it is a folder or a runnable file. Properties: every
// entry gets a valid 8.3 name that can be typed back as it is; no two share
// one; the names do not depend on the order the folder lists its entries;
// the first in byte order of the entries asking for a plain name gets it,
// and keeps it when any other entry goes; every name matches its own
// template and that of "*.*".
#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fixture.h"
#include "dos/dos_names.h"

static std::string Upper(std::string_view s) {
    std::string out;
    for (char c : s) out += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    return out;
}

static std::map<std::string, std::string> Names(std::vector<dos::DirEntry> entries) {
    dos::AssignDosNames(entries);
    std::map<std::string, std::string> names;
    for (const dos::DirEntry& e : entries) names[e.host] = e.name;
    return names;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<dos::DirEntry> entries;
    std::set<std::string> seen;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (!rest.empty() && entries.size() < 64) {
        size_t cut = rest.find('/');
        std::string_view word = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
        if (word.size() < 2) continue;
        dos::DirEntry e;
        e.host = std::string(word.substr(1, 255));
        if (e.host == "." || e.host == ".." || e.host.find('\0') != std::string::npos || !seen.insert(e.host).second)
            continue;
        e.isDir = word[0] & 1;
        e.runnable = !e.isDir && (word[0] & 2);
        e.hidden = e.host[0] == '.';
        entries.push_back(e);
    }
    if (entries.empty()) return 0;

    const std::map<std::string, std::string> names = Names(entries);
    std::set<std::string> used;
    char all[11];
    dos::DosTemplate("*.*", all);
    for (const auto& [host, name] : names) {
        FUZZ_CHECK(dos::IsPlainDosName(name), "\"%s\" is named \"%s\"", host.c_str(), name.c_str());
        FUZZ_CHECK(used.insert(name).second, "\"%s\" is named \"%s\" twice", name.c_str(), name.c_str());
        std::string typed;
        FUZZ_CHECK(dos::CutDosPart(name, false, typed) && typed == name, "\"%s\" typed back gives \"%s\"",
                   name.c_str(), typed.c_str());
        char own[11];
        dos::DosTemplate(name, own);
        FUZZ_CHECK(dos::TemplateMatches(own, own) && dos::TemplateMatches(all, own), "\"%s\" and its template",
                   name.c_str());
    }

    // The order the host lists a folder in does not matter.
    std::vector<dos::DirEntry> reversed(entries.rbegin(), entries.rend());
    FUZZ_CHECK(Names(reversed) == names, "the names depend on the order of %zu entries", entries.size());

    // The plain names: the strongest claim, first in byte order, wins.
    std::map<std::string, std::pair<int, std::string>> winner;  // name: rank, host
    for (const dos::DirEntry& e : entries) {
        std::string claim = Upper(std::string_view(e.host).substr(e.hidden ? 1 : 0)) + (e.runnable ? ".EXE" : "");
        if (!dos::IsPlainDosName(claim)) continue;
        std::pair<int, std::string> mine(e.hidden ? 2 : e.runnable ? 1 : 0, e.host);
        auto it = winner.find(claim);
        if (it == winner.end() || mine < it->second) winner[claim] = mine;
    }
    for (const auto& [claim, who] : winner)
        FUZZ_CHECK(names.at(who.second) == claim, "\"%s\" should be %s, is %s", who.second.c_str(), claim.c_str(),
                   names.at(who.second).c_str());

    // A plain name stays when another entry goes.
    if (entries.size() > 1) {
        size_t gone = data[0] % entries.size();
        std::vector<dos::DirEntry> fewer = entries;
        std::string goneHost = fewer[gone].host;
        fewer.erase(fewer.begin() + long(gone));
        const std::map<std::string, std::string> after = Names(fewer);
        for (const auto& [claim, who] : winner)
            if (who.second != goneHost)
                FUZZ_CHECK(after.at(who.second) == claim, "\"%s\" lost %s when \"%s\" went", who.second.c_str(),
                           claim.c_str(), goneHost.c_str());
    }
    return 0;
}
