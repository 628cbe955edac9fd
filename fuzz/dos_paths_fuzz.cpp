// DOS paths as a person or a program may type them, over a fixture drive
// whose folder lies inside another folder and holds a second drive's folder.
// The first byte picks the current directory and whether the last part may
// be wild, the rest is the path. Properties: a parsed path has a drive and
// parts that are cut 8.3 names; what it resolves to, what Locate finds and
// where chdir goes and the folder mkdir makes never lie outside the drive's
// folder; a current directory
// stays within 66 characters; every name a search returns is a DOS name.
#include <cstdint>
#include <string>
#include <string_view>

#include "fixture.h"
#include "dos/dos_machine.h"
#include "dos/dos_names.h"

static std::string driveC, driveD;
static const char* longFolder = "C:\\";
static const char* const kCurrent[] = {"C:\\", "C:\\A", "C:\\A\\B\\C", "", "D:\\", "D:\\D"};  // 3: longFolder

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string& root = MakeFixture();
    driveC = root + "/drive";
    driveD = driveC + "/A/D";
    MakeDirs(root + "/outside");
    MakeDirs(driveC + "/A/B/C");
    MakeDirs(driveD + "/D");
    MakeDirs(driveC + "/Long Folder Name/x");
    MakeDirs(driveC + "/.hidden");
    for (const char* f : {"README.TXT", "readme.txt", "x.y", "A/B/deep.doc", "A/D/in-d.txt", "name with spaces.text",
                          "A/B/C/.dot", "UPPER.C", "upper.c.old"})
        WriteHostFile(driveC + "/" + f, "x", 1);
    DosReset();
    DosMapDrive('C', driveC, "FUZZ");
    DosMapDrive('D', driveD, "");
    // The generated name of "Long Folder Name", for a current directory in it.
    dos::HostDir dir;
    dos::ReadHostDir(driveC, dir);
    static std::string longName;
    for (const dos::DirEntry& e : dir.entries)
        if (e.host == "Long Folder Name") longName = std::string("C:\\") + e.name;
    longFolder = longName.c_str();
    return 0;
}

static const std::string& FolderOf(int drive) { return drive == 3 ? driveD : driveC; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 300) return 0;
    int pick = data[0] % 6;
    const char* here = pick == 3 ? longFolder : kCurrent[pick];
    const bool wild = data[0] & 0x80;
    dos::chdir(here);
    FUZZ_CHECK(dos::ioresult() == 0, "cannot enter %s", here);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    dos::DosPath p;
    if (dos::ParseDosPath(text, wild, p) == 0) {
        FUZZ_CHECK(p.drive == 2 || p.drive == 3, "drive %d", p.drive);
        for (size_t i = 0; i < p.parts.size(); i++) {
            std::string cut;
            FUZZ_CHECK(dos::CutDosPart(p.parts[i], wild && i + 1 == p.parts.size(), cut) && cut == p.parts[i],
                       "part \"%s\" is not a cut name", p.parts[i].c_str());
        }
        std::string host;
        if (dos::ResolveHostDir(p, p.parts.size(), host) == 0)
            FUZZ_CHECK(Inside(host, FolderOf(p.drive)), "\"%s\" resolves to %s", text.c_str(), host.c_str());
    }

    dos::Located at;
    if (dos::Locate(text, at) == 0) {
        const std::string& folder = FolderOf(at.path.drive);
        if (!at.isRoot) FUZZ_CHECK(Inside(at.dir.path, folder), "\"%s\" is in %s", text.c_str(), at.dir.path.c_str());
        if (at.entry) {
            std::string host = dos::JoinHost(at.dir.path, at.entry->host);
            FUZZ_CHECK(Inside(host, folder), "\"%s\" finds %s", text.c_str(), host.c_str());
            FUZZ_CHECK(dos::IsPlainDosName(at.entry->name), "\"%s\" finds the name %s", text.c_str(), at.entry->name);
        }
    }

    // A folder made by the path lies inside its drive, and goes again.
    if (at.entry == nullptr && !at.isRoot && dos::Locate(text, at) == 0 && at.entry == nullptr) {
        dos::mkdir(text);
        if (dos::ioresult() == 0) {
            dos::Located made;
            FUZZ_CHECK(dos::Locate(text, made) == 0 && made.entry && made.entry->isDir, "\"%s\" made nothing", text.c_str());
            std::string host = dos::JoinHost(made.dir.path, made.entry->host);
            FUZZ_CHECK(Inside(host, FolderOf(made.path.drive)), "\"%s\" made %s", text.c_str(), host.c_str());
            dos::rmdir(text);
            FUZZ_CHECK(dos::ioresult() == 0, "\"%s\" cannot be removed again", text.c_str());
        }
    }

    dos::chdir(text);
    if (dos::ioresult() == 0) {
        std::string now(dos::getdir(0).view());
        FUZZ_CHECK(dos::ioresult() == 0 && now.size() <= dos::maxDirText, "\"%s\" went to %s", text.c_str(), now.c_str());
        std::string host;
        FUZZ_CHECK(dos::CurrentHostDir(host) == 0 && Inside(host, FolderOf(dos::CurrentDrive())),
                   "\"%s\" went to %s", text.c_str(), host.c_str());
    }

    dos::FileEntry f;
    dos::findfirst(text, 0x3F, f);
    for (int n = 0; dos::doserror == 0 && n < 100; n++) {
        std::string_view name = f.name.view();
        bool volume = f.attr & 0x08;
        FUZZ_CHECK(volume || name == "." || name == ".." || dos::IsPlainDosName(name), "\"%s\" finds \"%s\"",
                   text.c_str(), std::string(name).c_str());
        dos::findnext(f);
    }
    dos::doserror = 0;
    dos::ioresult();
    return 0;
}
