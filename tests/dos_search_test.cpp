// findfirst and findnext: the order of entries, the attribute mask, the
// volume label, attributes, times and sizes, snapshots, records that no
// longer name a search, and the codes of failed searches.
#include <sys/time.h>

#include <algorithm>

#include "tests/dos_fixture.h"
#include "dos/dos_search.h"

using namespace dos;

namespace {

// Drives findfirst and findnext against real host files and checks the returned names, attributes,
// sizes, times and the code left in doserror. Build lays down a small mixed tree that several
// tests share, while others make their own files. findfirst starts a search and fills a FileEntry;
// findnext takes that same record on to the next match, so the record has to be kept between
// calls. The tests read doserror straight after the call they judge, since the next search call
// sets it again.
class DosSearch : public DosTest {
protected:
    // Names are made out of order (b before a, zdir before ydir), so a sorted result is the
    // search's work. Mode 0444 turns up as the read-only attribute, and a leading dot as hidden,
    // with the dot dropped: .hid is found as HID. AttributesAndSizes relies on the lengths written
    // here.
    void Build() {
        Touch("b.txt", "bb");
        Touch("a.txt", "a");
        Touch("ro.txt", "r", 0444);
        Touch(".hid", "h");
        MakeDir("zdir");
        MakeDir("ydir");
        MakeDir(".hdir");
        Touch("zdir/inner.txt");
    }
};

struct OrderCase {
    const char* path;
    uint8_t attr;
    std::vector<std::string> names;
};

TEST_F(DosSearch, OrderAndAttributeMask) {
    Build();
    DosMapDrive('C', root, "MYDISK");
    // The label comes first, then folders, then files, with folders and files each sorted by name.
    // The hidden and directory bits add entries to the plain files, whereas read-only does not
    // filter: RO.TXT is found with a mask of 0. The volume bit alone gives just the label, and
    // nothing below the root. "?.TXT" takes one character before the dot, so RO.TXT stays out, and
    // "*" matches names without an extension.
    const OrderCase cases[] = {
        {"*.*", faAnyFile, {"MYDISK", "HDIR", "YDIR", "ZDIR", "A.TXT", "B.TXT", "HID", "RO.TXT"}},
        {"*.*", 0, {"A.TXT", "B.TXT", "RO.TXT"}},
        {"*.*", faReadOnly | faArchive, {"A.TXT", "B.TXT", "RO.TXT"}},
        {"*.*", faHidden, {"A.TXT", "B.TXT", "HID", "RO.TXT"}},
        {"*.*", faDirectory, {"YDIR", "ZDIR", "A.TXT", "B.TXT", "RO.TXT"}},
        {"*.*", faDirectory | faHidden, {"HDIR", "YDIR", "ZDIR", "A.TXT", "B.TXT", "HID", "RO.TXT"}},
        {"*.*", faVolumeID, {"MYDISK"}},
        {"\\ZDIR\\*.*", faVolumeID, {}},
        {"*.*", faVolumeID | faDirectory, {"MYDISK", "YDIR", "ZDIR", "A.TXT", "B.TXT", "RO.TXT"}},
        {"ZDIR\\*.*", faAnyFile, {".", "..", "INNER.TXT"}},
        {"zdir/*.*", 0, {"INNER.TXT"}},
        {"ZDIR\\.", faDirectory, {"."}},
        {"ZDIR\\..", faDirectory, {".."}},
        {"?.TXT", faAnyFile, {"A.TXT", "B.TXT"}},
        {"*", faAnyFile, {"MYDISK", "HDIR", "YDIR", "ZDIR", "HID"}},
        {"ZDIR", faAnyFile, {"ZDIR"}},
        {"ZDIR", 0, {}},
        {"C:*.TXT", 0, {"A.TXT", "B.TXT", "RO.TXT"}},
    };
    // The attribute is cast to int because a uint8_t would be printed as a character.
    for (const OrderCase& c : cases) EXPECT_EQ(Names(c.path, c.attr), c.names) << c.path << " " << int(c.attr);
}

struct LabelCase {
    const char* folder;  // host folder name of the drive
    const char* label;   // given with the map
    const char* found;   // what the search returns
};

// An empty label falls back on the folder's name. Dots are dropped, letters become upper case, and
// what is left is cut to 11 characters with a dot after the eighth: projects2024 becomes
// PROJECTS202 and is found as PROJECTS.202. Remapping E: on each round must replace the earlier
// label.
TEST_F(DosSearch, VolumeLabels) {
    const LabelCase cases[] = {
        {"mydata", "", "MYDATA"},
        {"my.folder", "", "MYFOLDER"},
        {"projects2024", "", "PROJECTS.202"},
        {"x", "Scratch", "SCRATCH"},
        {"x", "ABCDEFGHIJKL", "ABCDEFGH.IJK"},
        {"x", "NINECHARS", "NINECHAR.S"},
        {"x", "A B", "A B"},
    };
    for (const LabelCase& c : cases) {
        MakeDir(c.folder);
        DosMapDrive('E', Host(c.folder), c.label);
        EXPECT_EQ(Names("E:\\*.*", faVolumeID), std::vector<std::string>{c.found}) << c.folder << c.label;
    }
    // The host root has no folder name to take a label from, so ROOT stands in. Drives count from
    // A: as 0, which makes E: number 4.
    DosMapDrive('E', "/", "");
    EXPECT_EQ(DriveLabelName(4), "ROOT");
}

struct AttrCase {
    const char* name;
    uint8_t attr;
    int32_t size;
};

TEST_F(DosSearch, AttributesAndSizes) {
    Build();
    int fd = ::open(Host("big.bin").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // 3 << 30 is 3221225472, beyond the 2147483647 a signed 32-bit size can hold, so the search
    // must report the largest value and not a negative one.
    ASSERT_EQ(ftruncate(fd, int64_t(3) << 30), 0);  // sparse, 3 GB
    ::close(fd);
    const AttrCase cases[] = {
        {"A.TXT", faArchive, 1},
        {"B.TXT", faArchive, 2},
        {"RO.TXT", faArchive | faReadOnly, 1},
        {"HID", faArchive | faHidden, 1},
        {"ZDIR", faDirectory, 0},
        {"HDIR", faDirectory | faHidden, 0},
        {"BIG.BIN", faArchive, 2147483647},
    };
    for (const AttrCase& c : cases) {
        FileEntry f;
        // The mask lets in hidden entries and folders but leaves the volume label out, so one call
        // can look up any row by its exact name.
        findfirst(c.name, faAnyFile & ~faVolumeID, f);
        ASSERT_EQ(doserror, 0) << c.name;
        EXPECT_EQ(f.name.view(), c.name);
        EXPECT_EQ(f.attr, c.attr) << c.name;
        EXPECT_EQ(int32_t{f.size}, c.size) << c.name;  // a copy: the record is packed
    }
}

struct TimeCase {
    int64_t hostSeconds;
    DateTime expected;
};

// A packed DOS time covers 1980 to 2107 and counts seconds in twos, so times outside that span
// land on its first or last moment and 13:45:31 reads back as 13:45:30. The expected fields are
// UTC values, so the rows hold only while the process runs in UTC.
TEST_F(DosSearch, TimesArePackedInLocalTimeAndClamped) {
    const TimeCase cases[] = {
        {0, {1980, 1, 1, 0, 0, 0}},                  // before 1980
        {315532800, {1980, 1, 1, 0, 0, 0}},          // 1980-01-01 00:00:00
        {961076731, {2000, 6, 15, 13, 45, 30}},      // 2000-06-15 13:45:31, seconds halved
        {4354819199, {2107, 12, 31, 23, 59, 58}},    // 2107-12-31 23:59:59
        {7258118400, {2107, 12, 31, 23, 59, 58}},    // 2200
        {-1000000000, {1980, 1, 1, 0, 0, 0}},
    };
    for (const TimeCase& c : cases) {
        Touch("t.txt");
        // Access and modification time are both set, and after Touch, because writing the file
        // would renew its time.
        struct timeval times[2] = {{time_t(c.hostSeconds), 0}, {time_t(c.hostSeconds), 0}};
        ASSERT_EQ(utimes(Host("t.txt").c_str(), times), 0);
        FileEntry f;
        findfirst("T.TXT", 0, f);
        ASSERT_EQ(doserror, 0);
        EXPECT_EQ(int32_t{f.time}, PackDosTime(c.hostSeconds));  // a copy: the record is packed
        DateTime dt;
        unpacktime(f.time, dt);
        const DateTime& e = c.expected;
        // Comparing whole vectors makes a failure print all six fields at once.
        EXPECT_EQ(std::vector<int>({dt.year, dt.month, dt.day, dt.hour, dt.min, dt.sec}),
                  std::vector<int>({e.year, e.month, e.day, e.hour, e.min, e.sec}))
            << c.hostSeconds;
    }
    // tzset makes the C library take up the new zone. EST5 is five hours behind UTC with no summer
    // time, so 13:45 UTC becomes hour 8.
    setenv("TZ", "EST5", 1);  // local time, not UTC
    tzset();
    DateTime dt;
    unpacktime(PackDosTime(961076731), dt);
    EXPECT_EQ(dt.hour, 8);
}

TEST_F(DosSearch, ASnapshotDoesNotSeeFilesMadeMeanwhile) {
    Touch("a.txt");
    Touch("b.txt");
    Touch("c.txt");
    FileEntry f;
    findfirst("*.TXT", 0, f);
    ASSERT_EQ(doserror, 0);
    // The name is copied into a string because findnext overwrites the record it views.
    std::vector<std::string> seen = {std::string(f.name.view())};
    DosFile made;
    assign(made, "AA.TXT");  // sorts between A.TXT and B.TXT
    rewrite(made, 1);
    close(made);
    Touch("d.txt");
    erase("C.TXT");  // gone from the disk, still in the snapshot
    // ioresult covers the file calls above; a failed rewrite or erase would otherwise make the
    // snapshot check meaningless.
    ASSERT_EQ(ioresult(), 0);
    for (findnext(f); doserror == 0; findnext(f)) seen.emplace_back(f.name.view());
    EXPECT_EQ(seen, (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT"}));
    // This has to come before the call to Names below, which runs a search of its own and so
    // changes doserror.
    EXPECT_EQ(doserror, deNoMoreFiles);
    // A fresh search sees the disk as it now is: AA.TXT and D.TXT have come, C.TXT has gone.
    EXPECT_EQ(Names("*.TXT", 0), (std::vector<std::string>{"A.TXT", "AA.TXT", "B.TXT", "D.TXT"}));
}

TEST_F(DosSearch, RecordsThatNameNoSearchEndCleanly) {
    for (int i = 0; i < 5; i++) Touch("f" + std::to_string(i) + ".txt");
    FileEntry f;
    findfirst("*.TXT", 0, f);
    // The position belongs to the record: both stand at F0.TXT, and advancing the copy to F1.TXT
    // must not make the original skip to F2.TXT.
    FileEntry copy = f;  // a copied record goes on by itself
    findnext(copy);
    EXPECT_EQ(copy.name.view(), "F1.TXT");
    findnext(f);
    EXPECT_EQ(f.name.view(), "F1.TXT");

    FileEntry zero = {};
    findnext(zero);
    EXPECT_EQ(doserror, deNoMoreFiles);
    FileEntry forged = f;
    // Bytes 4 to 20 of the reserved area are overwritten while the first four stay as findfirst
    // left them, so the record looks partly genuine.
    for (int i = 4; i < 21; i++) forged.reserved[i] = uint8_t(0xA5 ^ i);
    findnext(forged);
    EXPECT_EQ(doserror, deNoMoreFiles);
    // Starting again from the good record leaves the slot number as the sole thing wrong.
    forged = f;
    forged.reserved[4] = 200;  // no such slot
    findnext(forged);
    EXPECT_EQ(doserror, deNoMoreFiles);

    // A search pushed out by many newer ones ends with 18.
    FileEntry others[searchSlots];
    // As many new searches as there are slots take over the one f was using. f stood at F1.TXT
    // with three files to go, so its 18 below means a lost search and not a finished one.
    for (FileEntry& o : others) findfirst("*.TXT", 0, o);
    findnext(f);
    EXPECT_EQ(doserror, deNoMoreFiles);
    findnext(others[searchSlots - 1]);
    EXPECT_EQ(doserror, 0);

    // An exhausted search stays ended.
    FileEntry done;
    // An exact name gives a snapshot of one entry, so the first findnext already runs out and the
    // second asks again after the end.
    findfirst("F0.TXT", 0, done);
    ASSERT_EQ(doserror, 0);
    findnext(done);
    EXPECT_EQ(doserror, deNoMoreFiles);
    findnext(done);
    EXPECT_EQ(doserror, deNoMoreFiles);
}

// Searches left unfinished in a big folder (the file list stops at 256
// entries) give way when together they hold too much: the least recently
// used one ends with 18, the one still walked goes on.
TEST_F(DosSearch, UnfinishedSearchesOfABigFolderGiveWay) {
    // One search holds a little over half the allowance, so two exceed it by 10000 entries.
    const size_t count = searchEntriesHeld / 2 + 5000;
    std::string folder = "/dev/shm";
    struct stat st;
    if (stat(folder.c_str(), &st) != 0) folder = root;  // the memory file system spares the disk
    char pattern[64];
    std::snprintf(pattern, sizeof pattern, "%s/qeb_search_XXXXXX", folder.c_str());
    // mkdtemp fills in the X's within the buffer itself, so from here on pattern holds the real
    // folder path.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    for (size_t i = 0; i < count; i++) {
        char name[32];
        // Six padded digits make name order equal number order, and the seven-character name
        // already fits DOS, so the names expected below can be written down directly.
        std::snprintf(name, sizeof name, "/f%06zu.dat", i);
        int fd = ::open((std::string(pattern) + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    DosMapDrive('D', pattern, "BIG");
    FileEntry a, b, c;
    findfirst("D:\\*.DAT", 0, a);
    ASSERT_EQ(doserror, 0);
    findfirst("D:\\*.DAT", 0, b);
    ASSERT_EQ(doserror, 0);
    // This step makes b the least recently used of the two. Without it a would be the one to give
    // way.
    findnext(a);  // a is walked on; b is left
    ASSERT_EQ(doserror, 0);
    EXPECT_EQ(a.name.view(), "F000001.DAT");
    // Starting c drops b. Afterwards a and c hold as many entries as a and b did, yet both must go
    // on from their own positions.
    findfirst("D:\\*.DAT", 0, c);  // together the two held more than allowed
    ASSERT_EQ(doserror, 0);
    findnext(b);
    EXPECT_EQ(doserror, deNoMoreFiles);
    findnext(a);
    EXPECT_EQ(doserror, 0);
    EXPECT_EQ(a.name.view(), "F000002.DAT");
    findnext(c);
    EXPECT_EQ(doserror, 0);
    EXPECT_EQ(c.name.view(), "F000001.DAT");
    // The folder may lie in /dev/shm, outside the test's root, so it is removed here.
    std::filesystem::remove_all(pattern);
}

TEST_F(DosSearch, ThreeHundredEntriesInAStableOrder) {
    MakeDir("many");
    // Files are made from 299 down, against the sorted order. Most of these names are too long for
    // DOS and need shortened ones, which is where duplicates could arise; the set below proves all
    // 300 distinct.
    for (int i = 299; i >= 0; i--) Touch("many/entry " + std::to_string(i) + ".dat", "x");
    std::vector<std::string> first = Names("MANY\\*.*", 0);
    EXPECT_EQ(first.size(), 300u);
    EXPECT_TRUE(std::is_sorted(first.begin(), first.end()));
    EXPECT_EQ(std::set<std::string>(first.begin(), first.end()).size(), 300u);
    Touch("many/later.dat");
    std::vector<std::string> again = Names("MANY\\*.*", 0);
    // With the newcomer taken out the lists must be equal: adding a file may not change the short
    // names the others already had.
    again.erase(std::find(again.begin(), again.end(), "LATER.DAT"));
    EXPECT_EQ(again, first);
}

// A folder big enough that its entries are looked at on several threads:
// each entry still comes with its own kind, permissions, size and time, in
// the order of a small folder.
TEST_F(DosSearch, ABigFolderGivesEachEntryItsOwnStatus) {
    MakeDir("big");
    const int count = 6000;
    for (int i = 0; i < count; i++) {
        char name[32];
        std::snprintf(name, sizeof name, "big/f%04d.dat", i);
        if (i % 50 == 0) {
            MakeDir(name);
        } else {
            Touch(name, std::string(size_t(i % 7), 'x'), i % 10 == 3 ? 0444 : 0644);
        }
        // Steps of two seconds match the resolution of a DOS time, so neighbouring entries still
        // differ once packed.
        struct timeval times[2] = {{1600000000 + 2 * i, 0}, {1600000000 + 2 * i, 0}};
        ASSERT_EQ(utimes(Host(name).c_str(), times), 0);
    }
    Touch("big/tool", "#!/bin/sh\n", 0755);  // named for being runnable
    // The target is relative to the link's own folder, so it means big/f0001.dat, which holds 1 %
    // 7 = 1 byte.
    ASSERT_EQ(symlink("f0001.dat", Host("big/link.dat").c_str()), 0);
    DosMapDrive('C', root, "");
    std::vector<FileEntry> found;
    FileEntry f;
    findfirst("BIG\\*.*", faAnyFile & ~faVolumeID, f);
    while (doserror == 0) {
        found.push_back(f);
        findnext(f);
    }
    ASSERT_EQ(found.size(), size_t(count) + 4);  // with ".", ".." and the two extra
    std::vector<std::string> dirs, files;
    // Starts at 2 because "." and ".." come first and are not part of the sorted folder names.
    for (size_t k = 2; k < found.size(); k++)
        (found[k].attr & faDirectory ? dirs : files).push_back(std::string(found[k].name.view()));
    EXPECT_EQ(dirs.size(), size_t(count / 50));
    EXPECT_TRUE(std::is_sorted(dirs.begin(), dirs.end()));
    EXPECT_TRUE(std::is_sorted(files.begin(), files.end()));
    EXPECT_TRUE(std::find(files.begin(), files.end(), "TOOL.EXE") != files.end());
    // The two dot entries and the 120 folders must fill the front of the list, with no file among
    // them.
    for (size_t k = 0; k < 2 + dirs.size(); k++) EXPECT_TRUE(found[k].attr & faDirectory) << k;
    int checked = 0;
    for (const FileEntry& e : found) {
        int i;
        char dot;
        // Reads the number back from the DOS name: F0013.DAT gives 13 and a dot. The dot entries,
        // TOOL.EXE and LINK.DAT do not fit the form and are passed over.
        if (std::sscanf(std::string(e.name.view()).c_str(), "F%4d%c", &i, &dot) != 2 || dot != '.') continue;
        checked++;
        const bool dir = i % 50 == 0;
        const uint8_t attr = dir ? uint8_t(faDirectory) : uint8_t(faArchive | (i % 10 == 3 ? faReadOnly : 0));
        EXPECT_EQ(int(e.attr), int(attr)) << i;
        EXPECT_EQ(int32_t{e.size}, dir ? 0 : i % 7) << i;
        EXPECT_EQ(int32_t{e.time}, PackDosTime(1600000000 + 2 * i)) << i;
    }
    // Guards the loop above, which would otherwise pass quietly if names stopped matching the
    // form.
    EXPECT_EQ(checked, count);
    FileEntry link;
    findfirst("BIG\\LINK.DAT", faAnyFile & ~faVolumeID, link);
    ASSERT_EQ(doserror, 0);
    EXPECT_EQ(int32_t{link.size}, 1);  // the file it points at
}

struct FailCase {
    const char* path;
    uint8_t attr;
    int code;
};

// A missing folder, or a file used as one, gives path not found; a folder that exists but holds no
// match gives no more files. An unmapped letter is an invalid drive, while A: without a diskette
// is a drive not ready.
TEST_F(DosSearch, FailedSearchesSetDosErrorOnly) {
    Build();
    const FailCase cases[] = {
        {"NOPE\\*.*", faAnyFile, dePathNotFound},
        {"A.TXT\\*.*", faAnyFile, dePathNotFound},
        {"*.XYZ", faAnyFile, deNoMoreFiles},
        {"ZDIR\\", faAnyFile, deNoMoreFiles},
        {"Q:*.*", faAnyFile, deInvalidDrive},
        {"A:\\*.*", faAnyFile, deDriveNotReady},
        {"A B", faAnyFile, dePathNotFound},
        {"..\\*.*", faAnyFile, dePathNotFound},
        {"ZDIR\\*.*", faVolumeID, deNoMoreFiles},
    };
    dos::chdir("NOPE");  // a pending I/O result the searches leave alone
    for (const FailCase& c : cases) {
        FileEntry f;
        // A marker in the name shows whether a failed findfirst wrote to the caller's record.
        f.name = "UNTOUCHED";
        findfirst(c.path, c.attr, f);
        EXPECT_EQ(doserror, c.code) << c.path;
        EXPECT_EQ(f.name.view(), "UNTOUCHED") << c.path;
    }
    // The result of the failed chdir is still waiting after all the searches, so they neither
    // replaced nor cleared it.
    EXPECT_EQ(ioresult(), dePathNotFound);
    FileEntry f;
    // A search that succeeds must set doserror back to 0 after the failures.
    findfirst("A.TXT", 0, f);
    EXPECT_EQ(doserror, 0);
}

}  // namespace
