// Copy, rename and delete over a mask on real fixture folders: drive C: and
// drive A: are temporary folders, each case starts from a tree of files and
// compares both whole trees afterwards, so anything touched by mistake shows.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fileops/maskops.h"
#include "fileops/pathtext.h"
#include "kit/kitstate.h"
#include "dos/dos.h"
#include "dos/dos_drives.h"

namespace {

namespace fs = std::filesystem;

// A tree entry: "c/dir/" is a directory, "c/dir/name=text" a file holding
// text, with " [ro]" at the end when it is read-only. "c" is drive C:, "a"
// drive A:.
using Tree = std::vector<std::string>;

// One operation on a fixture: the texts as typed, in the current directory.
struct OpRow {
    // Shown by SCOPED_TRACE, so a failing comparison names its row.
    const char* what;
    Tree before;
    const char* currentDir;
    char op;  // 'C' copy, 'R' rename, 'D' delete
    const char* first;
    // Null for a delete, which takes one text; RunRows turns the null into an empty string before
    // building the ShortString.
    const char* second;
    // The complete content of both drives after the operation, in whatever order reads best;
    // RunRows sorts a copy before comparing.
    Tree after;
};

// Fixture that gives each test its own pair of drives under one temporary folder and its own
// KitState behind the global kit pointer. Trees are laid out and read back with host file calls,
// while the operations go through the DOS layer, so an error in the DOS naming cannot hide itself
// in the check.
class MaskOps : public ::testing::Test {
protected:
    fs::path base;
    // Not renewed by Reset: kit->selected, the FileEntry the operations are handed, carries over
    // from one row to the next within a test.
    KitState state{};
    KitState* savedKit = nullptr;

    void SetUp() override {
        // mkdtemp writes the generated name over the six X's, so this must be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/qeb_fileops_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base = pattern;
        savedKit = kit;
        kit = &state;
        Reset();
    }

    // The kit pointer goes back first, since state dies with the fixture object. The error_code
    // form of remove_all keeps a failed removal from throwing here.
    void TearDown() override {
        kit = savedKit;
        MakeWritable();
        std::error_code ec;
        fs::remove_all(base, ec);
    }

    // Adds the owner's read, write and search bits and leaves the other bits as they are, so that
    // remove_all can enter and empty the folders. If base cannot be opened, the error code makes
    // the range empty and nothing happens.
    void MakeWritable() {
        std::error_code ec;
        for (auto& e : fs::recursive_directory_iterator(base, ec))
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }

    // Empty drives C: and A:, each at its root.
    void Reset() {
        // RunRows calls Reset once per row, so what the previous row left, read-only files
        // included, must go before the drives are made again. On the first call the folders do not
        // exist yet, and remove_all takes that as nothing to do.
        MakeWritable();
        fs::remove_all(base / "c");
        fs::remove_all(base / "a");
        fs::create_directory(base / "c");
        fs::create_directory(base / "a");
        DosMapDrive('C', (base / "c").string(), "FIXTURE");
        DosMapDrive('A', (base / "a").string(), "FLOPPY");
        DosStart();
        // Each row begins at C:'s root whatever directory the last one ended in. The result is
        // read and dropped so that no code is pending when the operation under test starts.
        dos::chdir("C:\\");
        (void)dos::ioresult();
    }

    // Builds a tree from its entries. Missing parent folders are made on the way, so
    // "c/sub/f.txt=f" is enough by itself; a folder needs its own entry when it is to be empty, or
    // where the list is also compared with Read, which lists folders too.
    void Make(const Tree& tree) {
        for (const std::string& entry : tree) {
            // The first equals sign separates name from text, so the text may contain more of them
            // but a file name may not.
            size_t eq = entry.find('=');
            if (eq == std::string::npos) {
                fs::create_directories(base / entry);
                continue;
            }
            std::string text = entry.substr(eq + 1);
            // The size test comes first because size() - 5 would wrap around for shorter texts.
            // For "c/r.txt=r [ro]" the text is "r [ro]", 6 characters: the comparison starts at 1,
            // matches, and the resize leaves "r".
            bool readOnly = text.size() >= 5 && text.compare(text.size() - 5, 5, " [ro]") == 0;
            if (readOnly) text.resize(text.size() - 5);
            fs::path path = base / entry.substr(0, eq);
            fs::create_directories(path.parent_path());
            // The stream is a temporary, closed at the end of this statement, so the text is on
            // file before the write permission is taken away.
            std::ofstream(path, std::ios::binary) << text;
            if (readOnly) SetReadOnly(path);
        }
    }

    // Clears the write bit for owner, group and others alike; Read later looks at the owner's bit
    // alone to decide on the " [ro]" mark.
    static void SetReadOnly(const fs::path& path) {
        fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    }

    // Both drives' trees, sorted.
    Tree Read() const {
        // Gives back the notation that Make takes, so a tree can be compared entry by entry.
        // Directory iteration has no fixed order, hence the sort at the end; an expected list must
        // be sorted too.
        Tree tree;
        // The iteration starts inside each drive's folder, so "a/" and "c/" themselves never
        // appear in the result.
        for (const char* drive : {"a", "c"}) {
            for (auto& e : fs::recursive_directory_iterator(base / drive)) {
                std::string rel = fs::relative(e.path(), base).generic_string();
                if (e.is_directory()) {
                    tree.push_back(rel + "/");
                    continue;
                }
                // Taken for files alone: a folder's permissions are not part of the comparison.
                bool readOnly = (fs::status(e.path()).permissions() & fs::perms::owner_write) == fs::perms::none;
                tree.push_back(rel + "=" + Contents(e.path()) + (readOnly ? " [ro]" : ""));
            }
        }
        std::sort(tree.begin(), tree.end());
        return tree;
    }

    // Reads in binary, so line ends and zero bytes come through as they are. A file that cannot be
    // opened reads as empty text, so a test that must tell a missing file from an empty one has to
    // check for existence as well.
    static std::string Contents(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The DOS name of the one entry of a directory other than "." and "..".
    static std::string OnlyDosName(const std::string& dir) {
        // The directory must end in a backslash, because the mask is appended directly. The volume
        // label is left out of the search, since both drives carry one and it would count as an
        // entry of a root. With nothing found the result is empty; with several entries the last
        // one found wins.
        FileEntry f{};
        std::string found;
        for (dos::findfirst(dir + "*.*", dos::faAnyFile & ~dos::faVolumeID, f); dos::doserror == 0;
             dos::findnext(f))
            if (f.name.view() != "." && f.name.view() != "..") found = std::string(f.name.view());
        return found;
    }

    // The assertion returns from this helper, not from its caller, which carries on with the
    // failure recorded.
    void ChangeDir(const std::string& dir) {
        dos::chdir(dir);
        ASSERT_EQ(dos::ioresult(), 0) << "cd " << dir;
    }

    // Runs a table of operations, each on fresh drives. A starting directory that cannot be
    // entered ends the whole table, while a wrong outcome is recorded and the next row still runs.
    void RunRows(const std::vector<OpRow>& rows) {
        for (const OpRow& row : rows) {
            SCOPED_TRACE(row.what);
            Reset();
            Make(row.before);
            dos::chdir(row.currentDir);
            ASSERT_EQ(dos::ioresult(), 0) << "cd " << row.currentDir;
            // Taken before the operation, because the operations may not leave the user in another
            // directory, even when they work through "..", another drive or a named folder.
            ShortString<80> dirBefore = dos::getdir(0);
            ShortString<80> first(row.first), second(row.second ? row.second : "");
            // The return values are not looked at here: rows are judged by the trees. The
            // write-protection test is the one that checks the answers.
            switch (row.op) {
                case 'C': CopyFiles(first, second, kit->selected); break;
                case 'R': RenameFiles(first, second, kit->selected); break;
                case 'D': DeleteFiles(first, kit->selected); break;
            }
            // Reading the result also clears it, so this must come before getdir, which could set
            // a code of its own.
            EXPECT_EQ(dos::ioresult(), 0) << "an I/O result was left pending";
            EXPECT_EQ(dos::getdir(0).view(), dirBefore.view()) << "the current directory moved";
            (void)dos::ioresult();
            Tree want = row.after;
            std::sort(want.begin(), want.end());
            EXPECT_EQ(Read(), want);
        }
    }
};

// Three files on C:, two of them .TXT.
const Tree kRoot = {"c/a.txt=1", "c/b.txt=2", "c/c.doc=3"};

// Takes the first tree by value, so the shared constant kRoot stays unchanged. Nothing is merged:
// an entry for a path already in the tree is simply added beside it.
Tree Plus(Tree tree, const Tree& more) {
    tree.insert(tree.end(), more.begin(), more.end());
    return tree;
}

// The target text decides between a folder to fill and a name to form: "*.BAK" turns a.txt into
// a.bak, whereas "A:\BACKUP" is a folder if one exists and otherwise a file name. In the second
// case a.txt is written there first and b.txt then replaces it, which leaves "2"; that row relies
// on the matches coming in this order.
TEST_F(MaskOps, CopyFilesCopiesEveryMatchUnderTheTargetMask) {
    RunRows({
        {"to a drive, every name kept", kRoot, "C:\\", 'C', "C:\\*.TXT", "A:",
         Plus(kRoot, {"a/a.txt=1", "a/b.txt=2"})},
        {"to a drive's root, every name kept", kRoot, "C:\\", 'C', "*.TXT", "A:\\",
         Plus(kRoot, {"a/a.txt=1", "a/b.txt=2"})},
        {"every copy gets the extension of the mask", kRoot, "C:\\", 'C', "C:\\*.TXT", "A:\\*.BAK",
         Plus(kRoot, {"a/a.bak=1", "a/b.bak=2"})},
        {"a single file under a new name", kRoot, "C:\\", 'C', "C.DOC", "A:\\NEW.TXT",
         Plus(kRoot, {"a/new.txt=3"})},
        {"an existing target is overwritten", Plus(kRoot, {"a/a.txt=old"}), "C:\\", 'C', "*.TXT", "A:\\",
         Plus(kRoot, {"a/a.txt=1", "a/b.txt=2"})},
        {"a target name that is no directory takes every match in turn", kRoot, "C:\\", 'C', "*.TXT",
         "A:\\BACKUP", Plus(kRoot, {"a/backup=2"})},
        {"a directory given without its final backslash takes the copies",
         Plus(kRoot, {"a/backup/"}), "C:\\", 'C', "*.TXT", "A:\\BACKUP",
         Plus(kRoot, {"a/backup/", "a/backup/a.txt=1", "a/backup/b.txt=2"})},
        {"a source naming a directory copies its files, not its subdirectories",
         {"c/dos/", "c/dos/x.exe=x", "c/dos/y.com=y", "c/dos/sub/", "c/dos/sub/z.txt=z"}, "C:\\", 'C',
         "C:\\DOS", "A:\\",
         {"c/dos/", "c/dos/x.exe=x", "c/dos/y.com=y", "c/dos/sub/", "c/dos/sub/z.txt=z", "a/x.exe=x",
          "a/y.com=y"}},
        {"a relative directory name", {"c/dos/", "c/dos/x.exe=x"}, "C:\\", 'C', "DOS", "A:",
         {"c/dos/", "c/dos/x.exe=x", "a/x.exe=x"}},
        {"a directory given with its final backslash", {"c/dos/", "c/dos/x.exe=x"}, "C:\\", 'C',
         "C:\\DOS\\", "A:", {"c/dos/", "c/dos/x.exe=x", "a/x.exe=x"}},
        {"a drive given alone: the files of its current directory", {"a/f.txt=f", "a/d/"}, "C:\\", 'C',
         "A:", "C:\\", {"a/f.txt=f", "a/d/", "c/f.txt=f"}},
        {"a mask whose first match is a directory entry names no directory: the folder's files",
         {"c/sub/", "c/sub/f.txt=f", "c/sub/g.doc=g", "c/sub/in/", "c/sub/in/h.txt=h"}, "C:\\SUB", 'C',
         "*.*", "A:\\",
         {"c/sub/", "c/sub/f.txt=f", "c/sub/g.doc=g", "c/sub/in/", "c/sub/in/h.txt=h", "a/f.txt=f", "a/g.doc=g"}},
        {"\".\" copies the current directory's files", {"c/sub/", "c/sub/f.txt=f", "c/top.txt=t"},
         "C:\\SUB", 'C', ".", "A:\\", {"c/sub/", "c/sub/f.txt=f", "c/top.txt=t", "a/f.txt=f"}},
        {"\".\" at a root copies the root's files", kRoot, "C:\\", 'C', ".", "A:\\",
         Plus(kRoot, {"a/a.txt=1", "a/b.txt=2", "a/c.doc=3"})},
        {"\"..\" copies the parent's files", {"c/sub/", "c/sub/f.txt=f", "c/top.txt=t"}, "C:\\SUB", 'C',
         "..", "A:\\", {"c/sub/", "c/sub/f.txt=f", "c/top.txt=t", "a/top.txt=t"}},
        {"a target of \"..\" is the parent", {"c/sub/", "c/sub/f.txt=f"}, "C:\\SUB", 'C', "*.TXT", "..",
         {"c/sub/", "c/sub/f.txt=f", "c/f.txt=f"}},
        {"a target of \"..\" at a root names nothing", kRoot, "C:\\", 'C', "*.TXT", "..", kRoot},
        {"no match: nothing happens", kRoot, "C:\\", 'C', "*.XYZ", "A:\\", kRoot},
        {"a target directory that does not exist: nothing is created", kRoot, "C:\\", 'C', "*.TXT",
         "A:\\NOWHERE\\", kRoot},
        {"a read-only source is copied, the copy without the attribute", Plus(kRoot, {"c/r.txt=r [ro]"}),
         "C:\\", 'C', "*.TXT", "A:\\", Plus(kRoot, {"c/r.txt=r [ro]", "a/a.txt=1", "a/b.txt=2", "a/r.txt=r"})},
        {"a read-only target stays, the others are copied", Plus(kRoot, {"a/a.txt=old [ro]"}), "C:\\",
         'C', "*.TXT", "A:\\", Plus(kRoot, {"a/a.txt=old [ro]", "a/b.txt=2"})},
        {"a directory in the target's place stays, the others are copied",
         Plus(kRoot, {"a/a.txt/", "a/a.txt/keep=k"}), "C:\\", 'C', "*.TXT", "A:\\",
         Plus(kRoot, {"a/a.txt/", "a/a.txt/keep=k", "a/b.txt=2"})},
    });
}

// Opening a target for writing empties it, so a copy onto itself would lose the data unless it is
// noticed first. The sources are given by mask, full path, parent and folder name, since equal
// files need not have equal texts.
TEST_F(MaskOps, CopyFilesNeverHarmsASourceThatIsItsOwnTarget) {
    // Serves as both the starting and the expected tree; the contents differ in length, so a file
    // that was emptied or swapped shows.
    const Tree tree = {"c/a.txt=1", "c/b.txt=22", "c/c.doc=333", "c/sub/", "c/sub/s.txt=s"};
    RunRows({
        {"same directory, mask reproducing the names", tree, "C:\\", 'C', "*.*", "*.*", tree},
        {"empty target text: the current directory", tree, "C:\\", 'C', "*.TXT", "", tree},
        {"full paths", tree, "C:\\", 'C', "C:\\A.TXT", "C:\\", tree},
        {"through the parent", tree, "C:\\SUB", 'C', "..\\*.TXT", "C:\\*.*", tree},
        {"a directory onto itself", tree, "C:\\", 'C', "SUB", "SUB", tree},
        {"an earlier copy matched again: only the existing target is replaced",
         {"c/a.bak=old", "c/a.txt=1"}, "C:\\", 'C', "A.*", "*.BAK", {"c/a.bak=1", "c/a.txt=1"}},
    });
}

TEST_F(MaskOps, RenameFilesGivesEveryMatchTheNewNameInTheCurrentDirectory) {
    RunRows({
        {"every match gets the new extension", kRoot, "C:\\", 'R', "*.TXT", "*.BAK",
         {"c/a.bak=1", "c/b.bak=2", "c/c.doc=3"}},
        {"the directory of the new-name text plays no part", Plus(kRoot, {"c/other/"}), "C:\\", 'R',
         "*.TXT", "C:\\OTHER\\*.BAK", {"c/a.bak=1", "c/b.bak=2", "c/c.doc=3", "c/other/"}},
        {"a file in another directory takes its new name in the current one", {"c/sub/", "c/sub/f.txt=f"},
         "C:\\", 'R', "C:\\SUB\\F.TXT", "G.TXT", {"c/sub/", "c/g.txt=f"}},
        {"a file on another drive is skipped", {"a/f.txt=f"}, "C:\\", 'R', "A:\\*.TXT", "*.BAK",
         {"a/f.txt=f"}},
        {"an existing new name: that match is skipped, the loop goes on",
         Plus(kRoot, {"c/a.bak=old"}), "C:\\", 'R', "*.TXT", "*.BAK",
         {"c/a.bak=old", "c/a.txt=1", "c/b.bak=2", "c/c.doc=3"}},
        {"two matches onto one name: the second is skipped", kRoot, "C:\\", 'R', "*.TXT", "ONE.*",
         {"c/one.txt=1", "c/b.txt=2", "c/c.doc=3"}},
        {"\".\" and \"..\" are among the matches, the directories stay where they are",
         {"c/sub/", "c/sub/f.txt=f", "c/sub/in/", "c/sub/in/g.txt=g"}, "C:\\SUB", 'R', "*.*", "*.OLD",
         {"c/sub/", "c/sub/f.old=f", "c/sub/in.old/", "c/sub/in.old/g.txt=g"}},
        {"the volume label is the first match of the root", kRoot, "C:\\", 'R', "*.*", "*.OLD",
         {"c/a.old=1", "c/b.old=2", "c/c.old=3"}},
        {"a file moved under its own DOS name keeps its host name",
         {"c/sub/", "c/sub/My Letter.txt=m", "c/sub/plain.txt=p"}, "C:\\", 'R', "C:\\SUB\\*.TXT", "*.*",
         {"c/sub/", "c/My Letter.txt=m", "c/plain.txt=p"}},
        {"no match: nothing happens", kRoot, "C:\\", 'R', "*.XYZ", "*.BAK", kRoot},
    });
}

// Deleting is stricter than copying about folder names: "C:\SUB" without a backslash copies the
// files inside but deletes nothing. Only "." and ".." stand for a folder's files here, and
// subfolders with their contents stay.
TEST_F(MaskOps, DeleteFilesErasesEveryMatchThatCanBeErased) {
    const Tree nested = {"c/top.txt=t", "c/sub/", "c/sub/f.txt=f", "c/sub/g.doc=g", "c/sub/in/",
                         "c/sub/in/h.txt=h"};
    RunRows({
        {"a mask", kRoot, "C:\\", 'D', "C:\\*.TXT", nullptr, {"c/c.doc=3"}},
        {"one file", kRoot, "C:\\", 'D', "B.TXT", nullptr, {"c/a.txt=1", "c/c.doc=3"}},
        {"\"..\" erases the parent's files", nested, "C:\\SUB", 'D', "..", nullptr,
         {"c/sub/", "c/sub/f.txt=f", "c/sub/g.doc=g", "c/sub/in/", "c/sub/in/h.txt=h"}},
        {"\".\" erases the current directory's files, never the directory", nested, "C:\\SUB", 'D', ".",
         nullptr, {"c/top.txt=t", "c/sub/", "c/sub/in/", "c/sub/in/h.txt=h"}},
        {"\"*.*\" in a subdirectory leaves its directories", nested, "C:\\SUB", 'D', "*.*", nullptr,
         {"c/top.txt=t", "c/sub/", "c/sub/in/", "c/sub/in/h.txt=h"}},
        {"\"..\" at a root erases nothing", kRoot, "C:\\", 'D', "..", nullptr, kRoot},
        {"a directory named without its backslash is not entered", nested, "C:\\", 'D', "C:\\SUB", nullptr,
         nested},
        {"read-only files and directories stay",
         Plus(kRoot, {"c/r.txt=r [ro]", "c/d/"}), "C:\\", 'D', "*.*", nullptr, {"c/r.txt=r [ro]", "c/d/"}},
        {"on another drive", Plus(kRoot, {"a/f.txt=f"}), "C:\\", 'D', "A:*.*", nullptr, kRoot},
        {"no match: nothing happens", kRoot, "C:\\", 'D', "*.XYZ", nullptr, kRoot},
    });
}

// Host names that are no DOS names are reached through their generated
// names, for every operation.
TEST_F(MaskOps, OperationsReachFilesThatHaveOnlyAGeneratedName) {
    // Four ways to fall outside DOS naming: a blank, a letter beyond ASCII in UTF-8, a base and an
    // extension that are too long, and a plus sign.
    const std::string hostNames[] = {"my notes.txt", "caf\xC3\xA9.txt", "LongFileName.text", "a+b.txt"};
    for (const std::string& host : hostNames) {
        SCOPED_TRACE(host);
        // Lays out the same single file again for each operation, since the one before may have
        // renamed or erased it. Its result is kept from the first call alone, so the generated
        // name must come out the same each time.
        auto fresh = [&]() {
            Reset();
            Make({"c/gen/" + host + "=data"});
            ChangeDir("C:\\GEN");
            return OnlyDosName("C:\\GEN\\");
        };
        std::string dosName = fresh();
        ASSERT_FALSE(dosName.empty());
        std::string lower = dosName;
        // The cast matters: tolower is undefined for negative values other than EOF, which a plain
        // char above 127 can be.
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));

        // The copy keeps the host name, which names it the same on A:.
        CopyFiles(ShortString<80>(dosName), ShortString<80>("A:\\"), kit->selected);
        // Read returns a sorted list and this one is not sorted by the test, so its entries must
        // be written in order.
        EXPECT_EQ(Read(), Tree({"a/" + host + "=data", "c/gen/", "c/gen/" + host + "=data"}));
        EXPECT_EQ(OnlyDosName("A:\\"), dosName);
        // Under another name it is made under that name.
        fresh();
        CopyFiles(ShortString<80>(dosName), ShortString<80>("A:\\*.BAK"), kit->selected);
        // Inside the loop this name hides the fixture's folder path from here on. A generated name
        // such as LO3E26~1.TXT would give lo3e26~1, and the copy is then expected as
        // a/lo3e26~1.bak.
        std::string base = lower.substr(0, lower.find('.'));
        EXPECT_EQ(Read(), Tree({"a/" + base + ".bak=data", "c/gen/", "c/gen/" + host + "=data"}));

        fresh();
        // In the file's own folder "*.*" forms the generated name again, which is the source
        // itself under its host name; it must stay whole and get no twin.
        CopyFiles(ShortString<80>(dosName), ShortString<80>("*.*"), kit->selected);
        EXPECT_EQ(Read(), Tree({"c/gen/", "c/gen/" + host + "=data"}));

        fresh();
        RenameFiles(ShortString<80>(dosName), ShortString<80>("PLAIN.*"), kit->selected);
        // Taken from the generated name and not from the host name, because "PLAIN.*" keeps the
        // DOS extension, which has room for three letters where LongFileName.text has four.
        std::string ext = dosName.substr(dosName.find('.') + 1);
        for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(Read(), Tree({"c/gen/", "c/gen/plain." + ext + "=data"}));

        fresh();
        DeleteFiles(ShortString<80>(dosName), kit->selected);
        EXPECT_EQ(Read(), Tree({"c/gen/"}));
        EXPECT_EQ(dos::ioresult(), 0);
    }
}

// COPY C:\*.DAT A:\ in a forked child whose files can grow to `bytes` at
// the most, which stands in for a disk that fills up: the child must end
// with no I/O result left pending.
void CopyDatFilesFillingUpAt(rlim_t bytes) {
    // The limit applies to a whole process, and a lowered hard limit cannot be raised again
    // without privilege, so the copy runs in a child. The child inherits the drive mapping and
    // writes to the same folders, which the parent checks afterwards.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal ends the process at the limit; when it is ignored the write fails
        // with an error, as on a full disk.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{bytes, bytes};
        setrlimit(RLIMIT_FSIZE, &limit);
        CopyFiles(ShortString<80>("C:\\*.DAT"), ShortString<80>("A:\\"), kit->selected);
        // Leaves at once: the child must not return into the test body, where TearDown would
        // remove the folders the parent still has to check, nor run the exit handlers it
        // inherited.
        _exit(dos::ioresult() == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit status means something only after a normal end, so a child killed by a signal is
    // caught here first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "an I/O result was left pending";
}

// A target that fills up: the copy of that file ends and its partial
// target goes again (nothing half done stays), its source stays whole, and
// the next match is still copied. The file-size
// limit of a forked child stands in for a full disk.
TEST_F(MaskOps, CopyFilesGoesOnAfterAFullTarget) {
    // Twice the limit of 5000 bytes, so this copy must break off, while the 5 bytes of small.dat
    // fit. Big comes first by name, which makes small the match that has to survive the failure.
    std::string big(10000, '\0');
    for (size_t i = 0; i < big.size(); i++) big[i] = char('A' + i % 23);
    Make({"c/big.dat=" + big, "c/small.dat=small"});
    constexpr rlim_t kLimitBytes = 5000;

    // A fatal failure inside the helper ends the helper alone; this wrapper passes it on, so that
    // the files are not checked after a child that never ran.
    ASSERT_NO_FATAL_FAILURE(CopyDatFilesFillingUpAt(kLimitBytes));

    EXPECT_EQ(Contents(base / "c/big.dat"), big);
    EXPECT_EQ(Contents(base / "c/small.dat"), "small");
    EXPECT_FALSE(fs::exists(base / "a/big.dat"));
    EXPECT_EQ(Contents(base / "a/small.dat"), "small");
}

// A copy over an existing file that fills the disk keeps the old file byte
// for byte (a new target goes again, as above); a copy that
// completes replaces the old contents and keeps its permissions, and over a
// link replaces the file the link points at.
TEST_F(MaskOps, CopyOverAnExistingFileKeepsItUntilTheCopyIsWhole) {
    std::string big(10000, '\0');
    for (size_t i = 0; i < big.size(); i++) big[i] = char('a' + i % 19);
    const std::string old = "the old contents, kept";
    Make({"c/big.dat=" + big, "c/small.dat=small", "a/big.dat=" + old, "a/small.dat=old small"});
    // A mode that a newly created file would hardly get by itself, so finding it afterwards shows
    // that the old file's permissions were carried over.
    fs::permissions(base / "a/small.dat", fs::perms(0640));

    ASSERT_NO_FATAL_FAILURE(CopyDatFilesFillingUpAt(5000));
    EXPECT_EQ(Contents(base / "a/big.dat"), old);
    EXPECT_EQ(Contents(base / "a/small.dat"), "small");
    EXPECT_EQ(fs::status(base / "a/small.dat").permissions(), fs::perms(0640));
    EXPECT_EQ(Contents(base / "c/big.dat"), big);
    // Each regular file adds one. Two are expected, big.dat and small.dat; a helper file left
    // behind by the broken copy would make it three.
    size_t entries = 0;
    for (auto& e : fs::directory_iterator(base / "a")) entries += e.is_regular_file();
    EXPECT_EQ(entries, 2u) << "nothing is left beside the files";

    Reset();
    Make({"c/new.txt=new", "a/real.txt=old"});
    // The link text is relative, so it is resolved from the link's own folder and leads to
    // a/real.txt.
    fs::create_symlink("real.txt", base / "a/link.txt");
    CopyOneFile(ShortString<80>("C:\\NEW.TXT"), ShortString<80>("A:\\LINK.TXT"));
    EXPECT_EQ(dos::ioresult(), 0);
    // is_symlink looks at the link and does not follow it, so this fails if the copy put a plain
    // file in the link's place.
    EXPECT_TRUE(fs::is_symlink(base / "a/link.txt"));
    EXPECT_EQ(Contents(base / "a/real.txt"), "new");
}

// Copies the kernel makes itself (within a file system) and those it leaves
// to the program (between file systems: the memory file system against
// /tmp) carry the same bytes, several megabytes and an empty file.
TEST_F(MaskOps, CopiesWithinAndAcrossFileSystemsAreWhole) {
    char pattern[] = "/dev/shm/qeb_fileops_XXXXXX";
    if (!mkdtemp(pattern)) GTEST_SKIP() << "no /dev/shm";
    std::string big(3 << 20, '\0');
    uint32_t x = 7;
    // A fixed generator: the multiplication wraps at 32 bits and the top byte is used, because the
    // low bits of such a sequence repeat quickly. The same 3 MiB come out on each run, without
    // long repeats that could hide a misplaced block.
    for (char& c : big) c = char((x = x * 1103515245u + 12345u) >> 24);
    Make({"c/big.dat=" + big, "c/empty.dat="});
    DosMapDrive('D', pattern, "MEMORY");
    // The order counts. In the first pass D: is still empty, so the second copy finds no match. In
    // the second pass D: is filled from C: and then copied over the files the first pass left in
    // C:\SUB, which covers both directions and an existing target.
    for (const char* target : {"C:\\SUB\\", "D:\\"}) {
        SCOPED_TRACE(target);
        fs::create_directory(base / "c/sub");
        CopyFiles(ShortString<80>("C:\\*.DAT"), ShortString<80>(target), kit->selected);
        fs::path dir = target[0] == 'C' ? base / "c/sub" : fs::path(pattern);
        // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of bytes.
        EXPECT_TRUE(Contents(dir / "big.dat") == big);
        EXPECT_TRUE(fs::exists(dir / "empty.dat"));
        EXPECT_EQ(Contents(dir / "empty.dat"), "");
        // and once more over the copies just made
        CopyFiles(ShortString<80>("D:\\*.DAT"), ShortString<80>("C:\\SUB\\"), kit->selected);
        EXPECT_EQ(dos::ioresult(), 0);
    }
    EXPECT_TRUE(Contents(base / "c/sub/big.dat") == big);
    std::error_code ec;
    // This folder lies outside base, so TearDown does not reach it.
    fs::remove_all(pattern, ec);
}

// CopyOneFile on its own: a failed open creates nothing, a target that is
// the source under another spelling leaves it whole, and a code some earlier
// step left pending is not taken for a failure of the copy.
TEST_F(MaskOps, CopyOneFileSkipsWhatItCannotOpenOrCreate) {
    struct Row {
        const char* what;
        const char* source;
        const char* target;
        Tree after;
    };
    const Tree tree = {"c/a.txt=1", "c/r.txt=r [ro]", "c/sub/"};
    // The row "c:/sub/../a.txt" names the source with a small drive letter, forward slashes and a
    // detour through a folder, so comparing the two path texts would not reveal that they are one
    // file.
    const Row rows[] = {
        {"a copy", "C:\\A.TXT", "A:\\B.TXT", Plus(tree, {"a/b.txt=1"})},
        {"a missing source creates nothing", "C:\\NONE.TXT", "A:\\B.TXT", tree},
        {"a read-only source is copied", "C:\\R.TXT", "A:\\B.TXT", Plus(tree, {"a/b.txt=r"})},
        {"a directory as source creates nothing", "C:\\SUB", "A:\\B.TXT", tree},
        {"a read-only target stays", "C:\\A.TXT", "C:\\R.TXT", tree},
        {"a directory as target stays", "C:\\A.TXT", "C:\\SUB", tree},
        {"the source itself", "C:\\A.TXT", "C:\\A.TXT", tree},
        {"the source itself, spelt otherwise", "C:\\A.TXT", "c:/sub/../a.txt", tree},
        {"a bad target path", "C:\\A.TXT", "C:\\NO\\WHERE.TXT", tree},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Reset();
        Make(tree);
        // The failed change leaves a code pending and the current directory where it was; the rows
        // use full paths, so just the code matters. CopyOneFile has to drop it, or the plain copy
        // in the first row would seem to have failed.
        dos::chdir("C:\\NOWHERE");  // a failure nobody has read yet
        CopyOneFile(ShortString<80>(row.source), ShortString<80>(row.target));
        EXPECT_EQ(dos::ioresult(), 0) << "an I/O result was left pending";
        Tree want = row.after;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(Read(), want);
    }
}

}  // namespace

namespace {

std::string ReadFileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A write-protected A:: every operation that would write there answers 150
// (the one failure the commands report) and changes nothing; other skipped
// matches still answer 0.
TEST_F(MaskOps, AWriteProtectedDiskAnswers150AndStaysAsItWas) {
    struct Row {
        const char* what;
        char op;
        const char* first;
        const char* second;
        // The value the operation itself returns, as distinct from the pending I/O result, which
        // must be 0 in each row.
        int answer;
    } rows[] = {
        {"copy onto A:", 'C', "C:\\*.TXT", "A:\\", 150},
        {"copy within A:", 'C', "A:\\*.*", "A:\\*.BAK", 150},
        {"rename on A:", 'R', "A:\\*.TXT", "*.BAK", 150},
        {"delete on A:", 'D', "A:\\*.*", nullptr, 150},
        {"copy from A:", 'C', "A:\\OLD.TXT", "C:\\", 0},
        {"copy onto a read-only file", 'C', "C:\\A.TXT", "C:\\RO.TXT", 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Reset();
        Make({"c/a.txt=1", "c/b.txt=2", "c/ro.txt=r [ro]", "a/old.txt=old"});
        // Set again for each row, because Reset maps the drives anew. The fixture files are laid
        // out beforehand with host calls.
        DosProtectDrive('A');
        Tree before = Read();
        ShortString<80> first(row.first), second(row.second ? row.second : "");
        int answer = row.op == 'C'   ? CopyFiles(first, second, kit->selected)
                     : row.op == 'R' ? RenameFiles(first, second, kit->selected)
                                     : DeleteFiles(first, kit->selected);
        EXPECT_EQ(answer, row.answer);
        EXPECT_EQ(dos::ioresult(), 0) << "an I/O result was left pending";
        // A row with a nonzero answer must leave both drives exactly as they were. The row that
        // copies from A: answers 0 and does add a file to C:, so it is checked separately below.
        if (row.answer) {
            EXPECT_EQ(Read(), before);
        }
        if (std::string(row.what) == "copy from A:") {
            EXPECT_EQ(ReadFileText(base / "c" / "old.txt"), "old") << "reading a protected disk goes on";
        }
    }
}

}  // namespace
