// The kept DOS names of a folder against the folder itself: another program
// adds, removes and renames entries between the programs' own operations,
// often within one tick of the folder's time stamp, and every operation must
// still see each change and act on the right file; after any series of
// changes the names are exactly those a fresh reading of the folder gives.
#include <fcntl.h>
#include <sys/wait.h>

#include <functional>
#include <random>

#include "tests/dos_fixture.h"
#include "dos/dos_names.h"
#include "dos/dos_search.h"

using namespace dos;

namespace {

class DosNameCache : public DosTest {
protected:
    // Runs the changes in another process, as another program would.
    void Elsewhere(const std::function<void()>& change) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            change();
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
    }

    // Host name -> DOS name, as the programs see them (through the kept
    // names) and as a fresh reading of the folder gives them.
    std::map<std::string, std::string> Seen(const std::string& rel = "") {
        HostDir dir;
        EXPECT_EQ(ListDosNames(Host(rel), dir), 0);
        std::map<std::string, std::string> names;
        for (const DirEntry& e : dir.entries) names[e.host] = e.name;
        return names;
    }
    std::map<std::string, std::string> Fresh(const std::string& rel = "") {
        HostDir dir;
        EXPECT_EQ(ReadHostDir(Host(rel), dir), 0);
        std::map<std::string, std::string> names;
        for (const DirEntry& e : dir.entries) names[e.host] = e.name;
        return names;
    }
};

TEST_F(DosNameCache, ChangesByAnotherProgramBetweenOperationsAreSeen) {
    Touch("a.txt", "lower a");
    Touch("b.txt", "b");
    Touch("Long name.txt", "long");
    for (int use = 0; use < 10; use++) ASSERT_EQ(Names("*.*", 0).size(), 3u);  // the folder is now kept

    // An own erase, then at once another program's changes: a name that
    // now wins A.TXT over the entry that had it, a rename and a new file.
    erase("B.TXT");
    ASSERT_EQ(ioresult(), 0);
    Elsewhere([&] {
        std::ofstream(Host("A.TXT")) << "upper a";
        ::rename(Host("Long name.txt").c_str(), Host("c.txt").c_str());
        std::ofstream(Host("d.txt")) << "d";
    });
    std::vector<std::string> names = Names("*.*", 0);
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[0], "A.TXT");
    EXPECT_NE(names[1].find('~'), std::string::npos) << "a.txt lost its plain name: " << names[1];
    EXPECT_EQ(names[2], "C.TXT");
    EXPECT_EQ(names[3], "D.TXT");

    // The erase of A.TXT takes the file that has that name now.
    erase("A.TXT");
    EXPECT_EQ(ioresult(), 0);
    EXPECT_FALSE(Exists("A.TXT"));
    EXPECT_EQ(Read("a.txt"), "lower a");

    // Another program moves a file onto a name just freed; the rename acts
    // on the file that has that name now.
    Elsewhere([&] {
        ::unlink(Host("a.txt").c_str());
        ::rename(Host("c.txt").c_str(), Host("a.txt").c_str());
    });
    dos::rename("A.TXT", "E.TXT");
    EXPECT_EQ(ioresult(), 0);
    EXPECT_EQ(Read("e.txt"), "long");
    EXPECT_FALSE(Exists("c.txt"));

    // A file replaced under the same name and one deleted: opening gives
    // the new file, the deleted one is not found.
    Elsewhere([&] {
        ::unlink(Host("e.txt").c_str());
        std::ofstream(Host("e.txt")) << "replaced";
        ::unlink(Host("d.txt").c_str());
    });
    DosFile f;
    assign(f, "E.TXT");
    reset(f, 1);
    ASSERT_EQ(ioresult(), 0);
    char buf[16] = {};
    uint16_t got = 0;
    blockread(f, buf, sizeof buf, &got);
    close(f);
    EXPECT_EQ(std::string(buf, got), "replaced");
    erase("D.TXT");
    EXPECT_EQ(ioresult(), deFileNotFound);

    // A folder replaced by another of the same name is read again.
    MakeDir("sub");
    Touch("sub/old.txt", "old");
    for (int use = 0; use < 10; use++) EXPECT_EQ(Names("SUB\\*.TXT", 0), std::vector<std::string>({"OLD.TXT"}));
    Elsewhere([&] {
        std::filesystem::rename(Host("sub"), Host("gone"));
        std::filesystem::create_directory(Host("sub"));
        std::ofstream(Host("sub/new.txt")) << "new";
    });
    EXPECT_EQ(Names("SUB\\*.TXT", 0), std::vector<std::string>({"NEW.TXT"}));
    erase("SUB\\OLD.TXT");
    EXPECT_EQ(ioresult(), deFileNotFound);
    EXPECT_EQ(Read("gone/old.txt"), "old");
}

// The programs' own new files and renames are taken into the kept names
// without a look at them; another program that changes the very same names
// at once, before the next operation, must still be seen: a new file
// replaced by a folder or removed, a renamed file replaced by a link to a
// folder or renamed on again. After every step the names and kinds are
// exactly a fresh reading's.
TEST_F(DosNameCache, OwnNewEntriesChangedAtOnceByAnotherProgramAreSeen) {
    Touch("a.txt", "a");
    MakeDir("dir");
    for (int use = 0; use < 10; use++) ASSERT_EQ(Names("*.*", faDirectory).size(), 2u);  // kept now
    auto kinds = [&](bool fresh) {
        HostDir dir;
        EXPECT_EQ(fresh ? ReadHostDir(Host(""), dir) : ListDosNames(Host(""), dir), 0);
        std::map<std::string, std::string> out;
        for (const DirEntry& e : dir.entries) out[e.host] = std::string(e.name) + (e.isDir ? "/" : "");
        return out;
    };
    auto create = [&](const char* dosName, bool mustWork = true) {
        DosFile f;
        assign(f, dosName);
        rewrite(f, 1);
        int created = ioresult();
        if (created == 0) close(f);
        if (!mustWork) return (void)ioresult();
        EXPECT_EQ(created, 0) << dosName;
        EXPECT_EQ(ioresult(), 0) << dosName;
    };

    create("NEW.TXT");
    Elsewhere([&] {
        ::unlink(Host("new.txt").c_str());
        ::mkdir(Host("new.txt").c_str(), 0755);
    });
    EXPECT_EQ(kinds(false), kinds(true));
    erase("NEW.TXT");
    EXPECT_EQ(ioresult(), deAccessDenied);  // a folder now, never erased as a file
    EXPECT_TRUE(std::filesystem::is_directory(Host("new.txt")));

    create("GONE.TXT");
    Elsewhere([&] { ::unlink(Host("gone.txt").c_str()); });
    EXPECT_EQ(kinds(false), kinds(true));
    erase("GONE.TXT");
    EXPECT_EQ(ioresult(), deFileNotFound);

    dos::rename("A.TXT", "B.TXT");
    ASSERT_EQ(ioresult(), 0);
    Elsewhere([&] {
        ::unlink(Host("b.txt").c_str());
        ::symlink("dir", Host("b.txt").c_str());
    });
    EXPECT_EQ(kinds(false), kinds(true));
    EXPECT_EQ(Names("B.TXT", faDirectory).size(), 1u);
    erase("B.TXT");
    EXPECT_EQ(ioresult(), deAccessDenied);

    Touch("c.txt", "c");
    dos::rename("C.TXT", "D.TXT");
    ASSERT_EQ(ioresult(), 0);
    Elsewhere([&] {
        ::rename(Host("d.txt").c_str(), Host("c.txt").c_str());
        ::rename(Host("c.txt").c_str(), Host("d.txt").c_str());
        ::rename(Host("dir").c_str(), Host("c.txt").c_str());
    });
    EXPECT_EQ(kinds(false), kinds(true));
    EXPECT_EQ(Read("d.txt"), "c");

    // At random: an own new file or rename, then at once another program's
    // change of a name from the same few, then the comparison.
    std::vector<std::string> pool = {"e.txt", "f.txt", "g.txt", "E.TXT", ".e.txt", "sub.dir"};
    std::mt19937 random(20261223);
    auto pick = [&] { return pool[random() % pool.size()]; };
    for (int step = 0; step < 300; step++) {
        SCOPED_TRACE(step);
        auto seen = kinds(false);
        std::string name = pick(), other = pick();
        std::string dosOther = other;
        for (char& c : dosOther) c = char(std::toupper(static_cast<unsigned char>(c)));
        if (dosOther[0] == '.') dosOther.erase(0, 1);
        if (random() % 2) {
            if (!seen.count(other)) create(dosOther.c_str(), false);
        } else if (seen.count(name)) {
            std::string dosName = seen[name];
            if (dosName.back() == '/') dosName.pop_back();
            dos::rename(dosName, dosOther);
            (void)ioresult();
        }
        // Mostly one change; every tenth step a burst of them, which touch
        // the same names many times over before the next look.
        int changes = step % 10 == 9 ? 40 : 1;
        Elsewhere([&] {
            for (int c = 0; c < changes; c++) {
                std::string a = Host(pick()), b = Host(pick());
                switch (random() % 5) {
                    case 0: ::unlink(a.c_str()); ::rmdir(a.c_str()); break;
                    case 1: ::rename(a.c_str(), b.c_str()); break;
                    case 2: ::mkdir(a.c_str(), 0755); break;
                    case 3: ::symlink("sub.dir", a.c_str()); break;
                    case 4: std::ofstream(a) << "x"; break;
                }
            }
        });
        ASSERT_EQ(kinds(false), kinds(true));
    }
}

// More changes at once than the host queues notices for: the kept names are
// dropped and read again, and the folder, kept again from its next use,
// goes on seeing every change.
TEST_F(DosNameCache, ChangesBeyondTheQueueOfNoticesAreSeen) {
    Touch("a.txt", "a");
    for (int use = 0; use < 10; use++) ASSERT_EQ(Names("*.*", 0).size(), 1u);
    Elsewhere([&] {
        for (int i = 0; i < 9000; i++) {
            std::string name = Host("f" + std::to_string(i));
            ::close(::open(name.c_str(), O_WRONLY | O_CREAT, 0644));
            ::unlink(name.c_str());
        }
        ::rename(Host("a.txt").c_str(), Host("b.txt").c_str());
    });
    EXPECT_EQ(Names("*.*", 0), std::vector<std::string>({"B.TXT"}));
    Elsewhere([&] { std::ofstream(Host("c.txt")) << "c"; });
    EXPECT_EQ(Names("*.*", 0), std::vector<std::string>({"B.TXT", "C.TXT"}));
    dos::rename("B.TXT", "D.TXT");
    EXPECT_EQ(ioresult(), 0);
    Elsewhere([&] { ::unlink(Host("d.txt").c_str()); });
    EXPECT_EQ(Seen(), Fresh());
    EXPECT_EQ(Names("*.*", 0), std::vector<std::string>({"C.TXT"}));
}

// A big kept folder whose entries come and go by the thousand, by the
// programs' own renames and erases (by the DOS names they see) and another
// program's changes: every own operation takes the file that has the name,
// and the names stay exactly a fresh reading's.
TEST_F(DosNameCache, ABigFolderStaysRightThroughThousandsOfChanges) {
    std::mt19937 random(20261224);
    auto hostName = [&] {
        static const char* exts[] = {".txt", ".dat", "", ".longext", ".a"};
        std::string n = "n" + std::to_string(random() % 3000);
        if (random() % 4 == 0) n = "Long " + n;
        return n + exts[random() % 5];
    };
    for (int i = 0; i < 2000; i++) Touch(hostName(), "x");
    for (int use = 0; use < 10; use++) Names("*.*", 0);
    for (int round = 0; round < 40; round++) {
        SCOPED_TRACE(round);
        auto seen = Seen();
        std::vector<std::pair<std::string, std::string>> picked(seen.begin(), seen.end());
        for (int k = 0; k < 40 && !picked.empty(); k++) {
            auto [host, dosName] = picked[random() % picked.size()];
            if (!Exists(host)) continue;
            if (random() % 2) {
                erase(dosName);
                EXPECT_EQ(ioresult(), 0) << dosName;
                EXPECT_FALSE(Exists(host)) << "erased " << dosName << " but not " << host;
            } else {
                std::string to = "R" + std::to_string(round * 100 + k) + ".NEW";
                dos::rename(dosName, to);
                EXPECT_EQ(ioresult(), 0) << dosName;
                EXPECT_FALSE(Exists(host)) << "renamed " << dosName << " but not " << host;
                EXPECT_TRUE(Exists("r" + std::to_string(round * 100 + k) + ".new"));
            }
        }
        Elsewhere([&] {
            for (int k = 0; k < 60; k++) {
                std::string a = Host(hostName());
                if (random() % 2) std::ofstream(a) << "y";
                else ::unlink(a.c_str());
            }
        });
        ASSERT_EQ(Seen(), Fresh());
    }
}

// A search over a kept folder gives every entry's size, time and read-only
// attribute as the host has them, for entries another program has just made
// (looked at while the folder is brought up to date) as for the others.
TEST_F(DosNameCache, ASearchGivesWhatTheHostHasOfNewEntries) {
    Touch("old.txt", "old");
    for (int use = 0; use < 10; use++) ASSERT_EQ(Names("*.*", 0).size(), 1u);
    Elsewhere([&] {
        std::ofstream(Host("big.txt")) << std::string(1234, 'b');
        std::ofstream(Host("ro.txt")) << "ro";
        ::chmod(Host("ro.txt").c_str(), 0444);
        ::symlink("big.txt", Host("link.txt").c_str());
        struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 0}};
        ::utimensat(AT_FDCWD, Host("old.txt").c_str(), times, 0);
    });
    std::map<std::string, std::tuple<int32_t, int32_t, bool>> found;
    FileEntry e;
    for (findfirst("*.*", 0, e); doserror == 0; findnext(e))
        // Copies: a reference to a field of the packed record may be misaligned.
        found[std::string(e.name.view())] = {int32_t(e.size), int32_t(e.time), (e.attr & faReadOnly) != 0};
    ASSERT_EQ(found.size(), 4u);
    for (const char* name : {"big.txt", "ro.txt", "link.txt", "old.txt"}) {
        struct stat st;
        ASSERT_EQ(::stat(Host(name).c_str(), &st), 0);
        std::string dosName = name;
        for (char& c : dosName) c = char(std::toupper(static_cast<unsigned char>(c)));
        auto [size, time, readOnly] = found[dosName];
        EXPECT_EQ(size, int32_t(st.st_size)) << name;
        EXPECT_EQ(time, PackDosTime(st.st_mtime)) << name;
        EXPECT_EQ(readOnly, !(st.st_mode & S_IWUSR)) << name;
    }
}

// A job over many files stays in the folders it found, even when another
// program renames a folder above one of them and puts a new one in its
// place meanwhile; after the job the path leads to the new folder again.
TEST_F(DosNameCache, AJobStaysInTheFoldersItFound) {
    MakeDir("p/sub");
    Touch("p/sub/x.txt", "old x");
    Touch("p/sub/z.txt", "old z");
    for (int use = 0; use < 10; use++) ASSERT_EQ(Names("P\\SUB\\*.*", 0).size(), 2u);
    {
        FolderJob job;
        ASSERT_EQ(Names("P\\SUB\\*.*", 0).size(), 2u);
        Elsewhere([&] {
            std::filesystem::rename(Host("p"), Host("q"));
            std::filesystem::create_directories(Host("p/sub"));
            std::ofstream(Host("p/sub/x.txt")) << "new x";
            std::ofstream(Host("p/sub/y.txt")) << "new y";
        });
        erase("P\\SUB\\X.TXT");
        EXPECT_EQ(ioresult(), 0);
        EXPECT_FALSE(Exists("q/sub/x.txt"));
        EXPECT_EQ(Read("p/sub/x.txt"), "new x");
        erase("P\\SUB\\Y.TXT");
        EXPECT_EQ(ioresult(), deFileNotFound);
    }
    EXPECT_EQ(Names("P\\SUB\\*.*", 0), std::vector<std::string>({"X.TXT", "Y.TXT"}));
    erase("P\\SUB\\X.TXT");
    EXPECT_EQ(ioresult(), 0);
    EXPECT_FALSE(Exists("p/sub/x.txt"));
    EXPECT_EQ(Read("q/sub/z.txt"), "old z");
}

// Random series of changes over names that contend for one DOS name (case
// variants, dot-names, runnable files named EXE, a plain name equal to a
// generated one, links that dangle and come back): after every change the
// kept names are exactly a fresh reading's.
// A program is named EXE for being runnable. Its execute bit changed
// through a hard link in another folder brings no notice to its own: the
// kept name follows all the same.
TEST_F(DosNameCache, AChangeThroughAHardLinkElsewhereIsSeen) {
    MakeDir("bin");
    MakeDir("other");
    Touch("bin/prog", "#!/bin/sh\necho hi\n");
    ASSERT_EQ(::chmod(Host("bin/prog").c_str(), 0755), 0);
    ASSERT_EQ(::link(Host("bin/prog").c_str(), Host("other/alias").c_str()), 0);
    for (int use = 0; use < 10; use++) ASSERT_EQ(Names("BIN\\*.*", 0), std::vector<std::string>({"PROG.EXE"}));
    Elsewhere([&] { ::chmod(Host("other/alias").c_str(), 0644); });
    EXPECT_EQ(Names("BIN\\*.*", 0), std::vector<std::string>({"PROG"}));
    EXPECT_EQ(Seen("bin"), Fresh("bin"));
    Elsewhere([&] { ::chmod(Host("other/alias").c_str(), 0755); });
    EXPECT_EQ(Names("BIN\\*.*", 0), std::vector<std::string>({"PROG.EXE"}));
    EXPECT_EQ(Seen("bin"), Fresh("bin"));
}

TEST_F(DosNameCache, KeptNamesAlwaysEqualAFreshReading) {
    DirEntry longName;
    longName.host = "Long name.txt";
    std::string generated = GeneratedName(longName, 0), generatedLower = generated;
    for (char& c : generatedLower) c = char(std::tolower(static_cast<unsigned char>(c)));
    std::vector<std::string> pool = {"a.txt",   "A.TXT",   "A.txt",   ".a.txt",  "Long name.txt",
                                     "long name.txt", generatedLower, generated, "prog", "PROG.EXE",
                                     "prog.exe", "x~1",    "b"};
    // Two long names whose first generated names are the same, so that one
    // of them gets the second.
    std::map<std::string, std::string> firstNames;
    for (int i = 0; pool.size() < 15; i++) {
        DirEntry e;
        e.host = "Long name " + std::to_string(i) + ".txt";
        auto [it, fresh] = firstNames.emplace(GeneratedName(e, 0), e.host);
        if (!fresh) {
            pool.push_back(it->second);
            pool.push_back(e.host);
        }
    }
    std::mt19937 random(20261222);
    auto pick = [&] { return pool[random() % pool.size()]; };
    for (int step = 0; step < 600; step++) {
        SCOPED_TRACE(step);
        std::string name = pick(), other = pick();
        switch (random() % 8) {
            case 0:
            case 1: Touch(name, "text"); break;
            case 2: Touch(name, "#!/bin/sh\n", 0755); break;
            case 3: ::unlink(Host(name).c_str()); break;
            case 4: ::rename(Host(name).c_str(), Host(other).c_str()); break;
            case 5: ::chmod(Host(name).c_str(), random() % 2 ? 0755 : 0644); break;
            case 6:
                ::unlink(Host("lnk").c_str());
                ::symlink(name.c_str(), Host("lnk").c_str());
                break;
            case 7: {  // the programs' own erase, by the name they see
                auto seen = Seen();
                if (seen.count(name)) {
                    erase(seen[name]);
                    EXPECT_EQ(ioresult(), 0) << seen[name];
                    EXPECT_FALSE(Exists(name)) << "erased " << seen[name] << " but not " << name;
                }
                break;
            }
        }
        ASSERT_EQ(Seen(), Fresh());
    }
}

}  // namespace
