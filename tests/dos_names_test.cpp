// DOS names of host entries: plain, dot-names, runnable EXE files and
// generated BASE~N.EXT names (stable, unique, typeable), which host entries
// are shown, and the 8.3 template a search mask is matched with.
#include <sys/socket.h>
#include <sys/un.h>

#include <regex>
#include <set>

#include "tests/dos_fixture.h"
#include "dos/dos_names.h"

using namespace dos;

namespace {

// One host folder entry as a test row spells it; the defaults make a bare {"x"} an ordinary file
// that is not runnable. The name pointer is borrowed, so the characters behind it must outlive the
// call to NamesOf.
struct Host {
    const char* name;
    bool runnable = false;
    bool isDir = false;
};

// Names a folder that exists only in memory: AssignDosNames fills in each entry's name in place,
// and host and name are then read from the same entry, so the order of the entries afterwards does
// not matter. Host names must be distinct, since the map keeps one result per host name.
static std::map<std::string, std::string> NamesOf(const std::vector<Host>& hosts) {
    std::vector<DirEntry> entries;
    for (const Host& h : hosts) {
        DirEntry e;
        e.host = h.name;
        e.hidden = h.name[0] == '.';
        e.runnable = h.runnable;
        e.isDir = h.isDir;
        entries.push_back(e);
    }
    AssignDosNames(entries);
    std::map<std::string, std::string> names;
    for (const DirEntry& e : entries) names[e.host] = e.name;
    return names;
}

// A generated name: letters and digits, four hex digits of the hash, "~N",
// and the extension's letters and digits.
static bool Generated(const std::string& name, const std::string& prefix, const std::string& ext) {
    // With prefix "MY" and ext "TXT" this accepts MY5D91~1.TXT. An empty ext drops the dot as
    // well, so a name with an extension then fails. Prefix and ext go into the pattern unescaped
    // and must hold no regex metacharacters.
    std::regex shape("^" + prefix + "[0-9A-F]{4}~[1-9][0-9]*" + (ext.empty() ? "" : "\\." + ext) + "$");
    return std::regex_match(name, shape) && IsPlainDosName(name);
}

// A row gives the whole folder and picks one entry of it to check, so a folder where several names
// compete appears once per entry of interest. Prefix and ext count only where plain is null.
struct NameCase {
    std::vector<Host> hosts;
    const char* host;    // the entry checked
    const char* plain;   // its expected plain name, or null for a generated one
    const char* prefix = "";  // of a generated name
    const char* ext = "";
};

// The contested rows show who wins a plain name. README.TXT, Readme.txt and readme.txt all want
// README.TXT: the one already spelled that way keeps it, and the others get generated names. In
// the same way .bashrc yields BASHRC to bashrc, and the runnable ls yields LS.EXE to a real
// ls.exe.
TEST(DosNames, EachHostNameGetsOneDosName) {
    const NameCase cases[] = {
        {{{"readme.txt"}}, "readme.txt", "README.TXT"},
        {{{"Makefile"}}, "Makefile", "MAKEFILE"},
        {{{"a~1.b"}}, "a~1.b", "A~1.B"},
        {{{"{x}!@#.$%&"}}, "{x}!@#.$%&", "{X}!@#.$%&"},
        {{{"README.TXT"}, {"Readme.txt"}, {"readme.txt"}}, "README.TXT", "README.TXT"},
        {{{"README.TXT"}, {"Readme.txt"}, {"readme.txt"}}, "Readme.txt", nullptr, "RE", "TXT"},
        {{{"README.TXT"}, {"Readme.txt"}, {"readme.txt"}}, "readme.txt", nullptr, "RE", "TXT"},
        {{{".bashrc"}}, ".bashrc", "BASHRC"},
        {{{".bashrc"}, {"bashrc"}}, "bashrc", "BASHRC"},
        {{{".bashrc"}, {"bashrc"}}, ".bashrc", nullptr, "BA", ""},
        {{{".config", false, true}}, ".config", "CONFIG"},
        {{{".local.share"}}, ".local.share", nullptr, "LO", "SHA"},
        {{{"ls", true}}, "ls", "LS.EXE"},
        {{{"ls", true}, {"ls.exe"}}, "ls.exe", "LS.EXE"},
        {{{"ls", true}, {"ls.exe"}}, "ls", nullptr, "LS", "EXE"},
        {{{"bin", false, true}}, "bin", "BIN"},
        {{{"verylongtool", true}}, "verylongtool", nullptr, "VE", "EXE"},
        {{{"my file.txt"}}, "my file.txt", nullptr, "MY", "TXT"},
        {{{"a*b"}}, "a*b", nullptr, "AB", ""},
        {{{"\xff\xfe.doc"}}, "\xff\xfe.doc", nullptr, "", "DOC"},
        {{{"caf\xc3\xa9.txt"}}, "caf\xc3\xa9.txt", nullptr, "CA", "TXT"},
        {{{"archive.tar.gz"}}, "archive.tar.gz", nullptr, "AR", "GZ"},
        {{{"longfilename.txt"}}, "longfilename.txt", nullptr, "LO", "TXT"},
        {{{"index.html"}}, "index.html", nullptr, "IN", "HTM"},
        {{{"foo."}}, "foo.", nullptr, "FO", ""},
        {{{"x+y=z"}}, "x+y=z", nullptr, "XY", ""},
    };
    for (const NameCase& c : cases) {
        auto names = NamesOf(c.hosts);
        // A host name absent from the result yields an empty string here, which fails either check
        // below.
        std::string got = names[c.host];
        if (c.plain) {
            EXPECT_EQ(got, c.plain) << c.host;
        } else {
            EXPECT_TRUE(Generated(got, c.prefix, c.ext)) << c.host << " -> " << got;
        }
        // A set drops repeats, so equal sizes mean that no two hosts of the folder share a DOS
        // name. This looks at the whole folder, not just the entry under test.
        std::set<std::string> distinct;
        for (auto& [host, name] : names) distinct.insert(name);
        EXPECT_EQ(distinct.size(), names.size()) << c.host;
    }
}

// A generated name is derived from the host name alone: the same in every
// run (these are what a user may have typed before) ...
TEST(DosNames, GeneratedNamesAreTheSameInEveryRun) {
    // README.TXT is in the list only to push Readme.txt off its plain name. The literals below pin
    // the hash digits, so a change to the hash or to the choice of prefix fails here. The \xff\xfe
    // name has no usable letters, and its result starts directly with the digits CCEC.
    auto names = NamesOf({{"my file.txt"}, {"\xff\xfe.doc"}, {"Readme.txt"}, {"README.TXT"}});
    EXPECT_EQ(names["my file.txt"], "MY5D91~1.TXT");
    EXPECT_EQ(names["\xff\xfe.doc"], "CCEC~1.DOC");
    EXPECT_EQ(names["Readme.txt"], "RE42B3~1.TXT");
}

// ... and unchanged by entries added to or removed from the folder.
TEST(DosNames, GeneratedNamesHoldWhenTheFolderChanges) {
    std::vector<Host> base = {{"my file.txt"}, {"Notes 2024.md"}, {"caf\xc3\xa9"}, {"x y", false, true}};
    auto before = NamesOf(base);
    std::vector<Host> grown = base;
    // The strings are all stored before any c_str() is taken, because Host keeps bare pointers and
    // a growing vector may move the characters of its strings.
    std::vector<std::string> extra;
    for (int i = 0; i < 300; i++) extra.push_back("added file " + std::to_string(i) + ".txt");
    for (const std::string& e : extra) grown.push_back({e.c_str()});
    // Differs from "my file.txt" in case alone and sorts before it, yet must not take over or
    // shift its name.
    grown.push_back({"MY FILE.TXT"});
    auto after = NamesOf(grown);
    for (auto& [host, name] : before) EXPECT_EQ(after[host], name) << host;
    std::vector<Host> shrunk(base.begin() + 1, base.end());
    auto fewer = NamesOf(shrunk);
    // Walks the smaller result, since the first entry of base is missing from it on purpose.
    for (auto& [host, name] : fewer) EXPECT_EQ(before[host], name) << host;
}

// Two host names whose first candidate is the same: the first in byte order
// keeps ~1, the other takes ~2.
TEST(DosNames, CollidingGeneratedNamesTakeTheNextNumberInByteOrder) {
    // Maps each first candidate to the host that produced it. The hosts share their leading
    // letters, so the four hex digits decide: 5000 names over 65536 values give about 190
    // colliding pairs if the digits spread evenly.
    std::map<std::string, std::string> firstOf;
    std::string a, b;
    for (int i = 0; i < 5000 && a.empty(); i++) {
        std::string host = "a b" + std::to_string(i) + ".txt";
        // Each host is named in a folder of its own, so the result is its first candidate,
        // untouched by any rival.
        std::string name = NamesOf({{host.c_str()}})[host];
        auto it = firstOf.find(name);
        if (it != firstOf.end()) a = it->second, b = host;
        else firstOf[name] = host;
    }
    ASSERT_FALSE(a.empty());
    if (b < a) std::swap(a, b);
    // The later name is listed first, so numbering by list position instead of byte order would
    // give the wrong result.
    auto names = NamesOf({{b.c_str()}, {a.c_str()}});
    std::string expectedA = NamesOf({{a.c_str()}})[a];
    EXPECT_EQ(names[a], expectedA);
    std::string expectedB = expectedA;
    // Hex digits contain no tilde, so the match is the number itself: only ~1 turns into ~2, while
    // prefix, hash and extension stay.
    expectedB.replace(expectedB.find("~1"), 2, "~2");
    EXPECT_EQ(names[b], expectedB);
}

struct MaskCase {
    const char* mask;
    const char* name;
    bool match;
};

// Some rows turn on padding: FO? matches FO because ? also accepts a blank, while F?O does not, as
// its O meets a blank. A star fills the rest of its part, so the B in A*B.C has no effect and
// AXYZ.C matches. A mask without an extension asks for a blank one, hence * does not match
// FOO.TXT.
TEST(DosNames, MasksMatchOnTheEightThreeTemplate) {
    const MaskCase cases[] = {
        {"*.*", "FOO.TXT", true},     {"*.*", "FOO", true},         {"*", "FOO", true},
        {"*", "FOO.TXT", false},      {"*.TXT", "A.TXT", true},     {"*.TXT", "A.TX", false},
        {"FO?", "FO", true},          {"FO?", "FOX", true},         {"F?O", "FO", false},
        {"???", "ABCD", false},       {"A*B.C", "AXYZ.C", true},    {"*.T?T", "A.TXT", true},
        {"*.T?T", "A.TT", false},     {"*.#", "A.COM", false},      {"README", "README", true},
        {"README", "README.TXT", false}, {"README.", "README", true}, {"LONGFILENAME.TEXT", "LONGFILE.TEX", true},
        {"*.*", ".", true},           {"*.*", "..", true},          {".", ".", true},
        {".", "..", false},           {"..", "..", true},           {"?", ".", true},
        {"A*", ".", false},           {"????????.???", "ABCDEFGH.IJK", true},
    };
    for (const MaskCase& c : cases) {
        // The masks "." and ".." go to the template as they stand. The others are first cut to 8.3
        // length, as LONGFILENAME.TEXT becomes LONGFILE.TEX.
        std::string cut = c.mask;
        if (cut != "." && cut != "..") {
            ASSERT_TRUE(CutDosPart(c.mask, true, cut)) << c.mask;
        }
        // Eight name characters plus three of extension, with no room for a terminating null, so
        // these must not be used as C strings.
        char tmpl[11], name[11];
        DosTemplate(cut, tmpl);
        DosTemplate(c.name, name);
        EXPECT_EQ(TemplateMatches(tmpl, name), c.match) << c.mask << " " << c.name;
    }
}

class DosHostNames : public DosTest {};

// Host entries of every kind in a real folder: what is shown, under which
// name, and that each is reachable through that name.
TEST_F(DosHostNames, ShownEntriesAreReachableThroughTheirNames) {
    struct File {
        const char* host;
        const char* content;
        mode_t mode;
    };
    // The ELF literal is split because E is a hex digit and would otherwise be read as part of
    // \x7f. The files script and notexec hold the same text and differ in mode, which is what
    // separates SCRIPT.EXE from NOTEXEC.
    const File files[] = {
        {"plain.txt", "plain", 0644},
        {"with space.txt", "space", 0644},
        {"star*.txt", "star", 0644},
        {"caf\xe9.txt", "latin1", 0644},
        {"Mixed.Txt", "mixed", 0644},
        {"mixed.txt", "lower", 0644},
        {".profile", "dot", 0644},
        {"tool", "\x7f" "ELF\x02\x01", 0755},
        {"script", "#!/bin/sh\n", 0755},
        {"noheader", "just text", 0755},
        {"notexec", "#!/bin/sh\n", 0644},
    };
    for (const File& f : files) Touch(f.host, f.content, f.mode);
    MakeDir("sub dir");
    // Link targets are relative and resolve from the folder holding the link, so only the link's
    // own path goes through Host.
    ASSERT_EQ(symlink("plain.txt", Host("link.txt").c_str()), 0);
    ASSERT_EQ(symlink("sub dir", Host("linkdir").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", Host("dangling").c_str()), 0);
    ASSERT_EQ(mkfifo(Host("fifo").c_str(), 0644), 0);
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    std::string sockPath = Host("sock");
    // sun_path is a short fixed array, so the socket is created only when the path and its null
    // fit. With a longer path no socket file exists.
    if (sockPath.size() < sizeof addr.sun_path) {
        std::strcpy(addr.sun_path, sockPath.c_str());
        ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    }

    std::vector<std::string> names = Names("*.*", faAnyFile & ~faVolumeID);
    std::set<std::string> shown(names.begin(), names.end());
    EXPECT_EQ(shown.size(), names.size());
    for (const char* expected : {"PLAIN.TXT", "MIXED.TXT", "PROFILE", "TOOL.EXE", "SCRIPT.EXE", "NOHEADER",
                                 "NOTEXEC", "LINK.TXT", "LINKDIR"})
        EXPECT_TRUE(shown.count(expected)) << expected;
    for (const char* hidden : {"FIFO", "SOCK", "DANGLING"}) EXPECT_FALSE(shown.count(hidden)) << hidden;
    // 11 files and 3 more make 14. The count also covers the entries with generated names, which
    // the list above does not spell out.
    EXPECT_EQ(names.size(), std::size(files) + 3);  // the files, "sub dir", two links

    // Every file opens through its DOS name and holds the host file's bytes.
    std::set<std::string> contents;
    for (const std::string& n : names) {
        DosFile f;
        assign(f, n);
        FileEntry e;
        findfirst(n, faAnyFile & ~faVolumeID, e);
        ASSERT_EQ(doserror, 0) << n;
        if (e.attr & faDirectory) continue;
        // A record size of 1 makes blockread count in bytes, so got is the length of the content.
        reset(f, 1);
        ASSERT_EQ(ioresult(), 0) << n;
        char buf[64];
        uint16_t got = 0;
        blockread(f, buf, sizeof buf, &got);
        close(f);
        contents.insert(std::string(buf, got));
    }
    for (const File& f : files) EXPECT_TRUE(contents.count(f.content)) << f.host;
    ::close(sock);
}

// Resolving a name reads only the host entries that could claim it; that
// must pick the same host entry as naming the whole folder does.
TEST_F(DosHostNames, ResolvingANameAgreesWithTheFullListing) {
    // The names come in groups that compete for one DOS name, such as the three spellings of
    // mixed.txt, or bashrc, Bashrc and .bashrc. The tools below join in: ls, LS and ls.exe all
    // want LS.EXE.
    for (const char* host : {"Mixed.Txt", "mixed.txt", "MIXED.TXT", ".bashrc", "bashrc", "Bashrc", "ls.exe",
                             "foo~1.txt", "FOO~1.TXT", "My File.txt", "my file.txt", "plain", ".plain", ".only"})
        Touch(host, host);
    for (const char* tool : {"ls", "LS", ".tool", "tool.exe", "prog"}) Touch(tool, "#!/bin/sh\n", 0755);
    MakeDir("Dir");
    MakeDir("dir");
    MakeDir(".dir");
    HostDir full;
    ASSERT_EQ(ReadHostDir(root, full), 0);
    // 14 files, 5 tools and 3 folders. A host file system that folds case would merge some of them
    // and stop the test here.
    ASSERT_EQ(full.entries.size(), 22u);
    for (const DirEntry& e : full.entries) {
        Located at;
        ASSERT_EQ(Locate(std::string("C:\\") + e.name, at), 0) << e.name;
        ASSERT_NE(at.entry, nullptr) << e.name;
        EXPECT_EQ(at.entry->host, e.host) << e.name;
    }
}

}  // namespace
