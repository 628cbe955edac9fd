// Record and untyped files: opening and creating with their codes, block
// transfers with and without a count, a full disk, the guard that keeps a
// copy from emptying its own source, the sticky I/O result, and replace.
#include <algorithm>

#include "tests/dos_fixture.h"

using namespace dos;

namespace {

class DosFiles : public DosTest {
protected:
    void Build() {
        Touch("data.txt", "0123456789");
        Touch("ro.txt", "keep", 0444);
        Touch("Mixed.TXT", "mixed");
        MakeDir("dir");
        MakeDir("d");
        DosMapDrive('D', Host("d"), "");
    }
};

struct OpenCase {
    const char* op;  // "reset" or "rewrite"
    const char* name;
    int code;
    const char* host = nullptr;     // host file it works on (success)
    const char* content = nullptr;  // its content afterwards
};

TEST_F(DosFiles, OpeningAndCreating) {
    const OpenCase cases[] = {
        {"reset", "DATA.TXT", 0, "data.txt", "0123456789"},
        {"reset", "c:\\data.txt", 0, "data.txt", "0123456789"},
        {"reset", "NOPE.TXT", deFileNotFound},
        {"reset", "", deFileNotFound},
        {"reset", "DIR", deAccessDenied},
        {"reset", "\\", deAccessDenied},
        {"reset", "RO.TXT", deAccessDenied},
        {"reset", "NOPE\\X.TXT", dePathNotFound},
        {"reset", "Q:X.TXT", deInvalidDrive},
        {"reset", "A:X.TXT", deDriveNotReady},
        {"rewrite", "DATA.TXT", 0, "data.txt", ""},
        {"rewrite", "MIXED.TXT", 0, "Mixed.TXT", ""},
        {"rewrite", "New.Txt", 0, "new.txt", ""},
        {"rewrite", "longfilename.text", 0, "longfile.tex", ""},
        {"rewrite", "D:\\ON-D.TXT", 0, "d/on-d.txt", ""},
        {"rewrite", "RO.TXT", deAccessDenied},
        {"rewrite", "DIR", deAccessDenied},
        {"rewrite", "NOPE\\X.TXT", dePathNotFound},
        {"rewrite", "*.TXT", dePathNotFound},
        {"rewrite", "A B.TXT", dePathNotFound},
    };
    for (const OpenCase& c : cases) {
        TearDown();
        SetUp();
        Build();
        auto before = Tree();
        DosFile f;
        assign(f, c.name);
        if (std::string(c.op) == "reset") {
            reset(f, 1);
        } else {
            rewrite(f, 1);
        }
        EXPECT_EQ(ioresult(), c.code) << c.op << " " << c.name;
        EXPECT_EQ(f.handle >= 0, c.code == 0) << c.op << " " << c.name;
        if (c.code == 0) {
            close(f);
            EXPECT_EQ(ioresult(), 0);
            EXPECT_EQ(Read(c.host), c.content) << c.name;
        } else {
            EXPECT_EQ(Tree(), before) << c.op << " " << c.name;
        }
    }
}

// A dangling link or a socket of the new name is never created through.
TEST_F(DosFiles, CreatingNeverFollowsAnEntryDosDoesNotShow) {
    ASSERT_EQ(symlink(Host("outside.txt").c_str(), Host("new.txt").c_str()), 0);
    DosFile f;
    assign(f, "NEW.TXT");
    rewrite(f, 1);
    EXPECT_EQ(ioresult(), deAccessDenied);
    EXPECT_FALSE(Exists("outside.txt"));
}

TEST_F(DosFiles, BlockTransfers) {
    DosFile f;
    assign(f, "REC.DAT");
    rewrite(f, 96);
    char record[3 * 96];
    for (int i = 0; i < int(sizeof record); i++) record[i] = char(i);
    blockwrite(f, record, 3, nullptr);
    close(f);
    EXPECT_EQ(ioresult(), 0);
    EXPECT_EQ(Read("rec.dat").size(), sizeof record);

    struct ReadCase {
        uint16_t recSize, count;
        bool withResult;
        uint16_t done;
        int code;
    };
    const ReadCase cases[] = {
        {96, 3, false, 3, 0},
        {96, 4, false, 3, deReadError},
        {96, 4, true, 3, 0},
        {100, 3, true, 2, 0},   // 288 bytes: two whole records
        {1, 288, true, 288, 0},
        {0, 5, true, 5, 0},     // a record size of 0 counts as 1
    };
    for (const ReadCase& c : cases) {
        reset(f, c.recSize);
        ASSERT_EQ(ioresult(), 0);
        char buf[1024] = {};
        uint16_t done = 9999;
        blockread(f, buf, c.count, c.withResult ? &done : nullptr);
        EXPECT_EQ(ioresult(), c.code) << c.recSize << "x" << c.count;
        if (c.withResult) {
            EXPECT_EQ(done, c.done) << c.recSize << "x" << c.count;
        }
        size_t bytes = std::min<size_t>(size_t(c.done) * std::max<uint16_t>(c.recSize, 1), 96);
        EXPECT_EQ(std::string(buf, bytes), std::string(record, bytes));
        close(f);
    }

    DosFile closed;
    uint16_t done = 7;
    blockread(closed, record, 1, &done);
    EXPECT_EQ(ioresult(), deFileNotOpen);
    EXPECT_EQ(done, 0);
    blockwrite(closed, record, 1, nullptr);
    EXPECT_EQ(ioresult(), deFileNotOpen);
    close(closed);
    EXPECT_EQ(ioresult(), deFileNotOpen);
}

// A full disk (the host's /dev/full) gives a short count, or 101 without one.
TEST_F(DosFiles, AFullDiskGivesAShortWrite) {
    char block[512] = {};
    for (bool withResult : {true, false}) {
        DosFile f;
        f.recSize = 1;
        f.handle = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(f.handle, 0);
        uint16_t done = 9999;
        blockwrite(f, block, sizeof block, withResult ? &done : nullptr);
        EXPECT_EQ(ioresult(), withResult ? 0 : deWriteError);
        if (withResult) {
            EXPECT_EQ(done, 0);
        }
        ::close(f.handle);
    }
}

// A copy onto its own source, by any name of the same host file, must never
// empty it: creating over a file open as another file is refused.
TEST_F(DosFiles, CreatingOverAnOpenSourceIsRefused) {
    const std::string text = "precious contents";
    Touch("source.txt", text);
    Touch("My Source.txt", text);
    ASSERT_EQ(link(Host("source.txt").c_str(), Host("hard.txt").c_str()), 0);
    ASSERT_EQ(symlink("source.txt", Host("soft.txt").c_str()), 0);
    FileEntry generated;
    findfirst("MY*.TXT", 0, generated);
    ASSERT_EQ(doserror, 0);

    struct GuardCase {
        std::string source, target, host;
    };
    const std::string mine(generated.name.view());
    const GuardCase cases[] = {
        {"SOURCE.TXT", "SOURCE.TXT", "source.txt"},
        {"SOURCE.TXT", "c:\\source.txt", "source.txt"},
        {"SOURCE.TXT", "HARD.TXT", "source.txt"},
        {"HARD.TXT", "SOURCE.TXT", "source.txt"},
        {"SOURCE.TXT", "SOFT.TXT", "source.txt"},
        {mine, mine, "My Source.txt"},
    };
    for (const GuardCase& c : cases) {
        DosFile source, target;
        assign(source, c.source);
        reset(source, 1);
        ASSERT_EQ(ioresult(), 0) << c.source;
        assign(target, c.target);
        rewrite(target, 1);
        EXPECT_EQ(ioresult(), deAccessDenied) << c.source << " -> " << c.target;
        EXPECT_LT(target.handle, 0);
        close(source);
        EXPECT_EQ(Read(c.host), text) << c.target;
    }
    // Once the source is closed, the file may be created over again.
    DosFile f;
    assign(f, "HARD.TXT");
    rewrite(f, 1);
    EXPECT_EQ(ioresult(), 0);
    close(f);
    EXPECT_EQ(Read("source.txt"), "");
}

TEST_F(DosFiles, TheIoResultKeepsTheLastFailureUntilRead) {
    Build();
    EXPECT_EQ(ioresult(), 0);
    erase("NOPE.TXT");
    mkdir("NEWDIR");  // a success leaves the failure pending
    EXPECT_EQ(ioresult(), deFileNotFound);
    EXPECT_EQ(ioresult(), 0);
    erase("NOPE.TXT");
    dos::chdir("NOPE");
    EXPECT_EQ(ioresult(), dePathNotFound);  // the last failure
    EXPECT_EQ(ioresult(), 0);
}

struct ReplaceCase {
    const char* name;
    const char* source;
    const char* target;
    int code;
    const char* targetHost;
    const char* targetContent;  // afterwards
    bool sourceLeft;
};

TEST_F(DosFiles, ReplaceMovesACompleteFileInOneStep) {
    const ReplaceCase cases[] = {
        {"over existing", "TWIK.$$$", "TWIK.REC", 0, "twik.rec", "new", false},
        {"new target", "TWIK.$$$", "NEWREC.REC", 0, "newrec.rec", "new", false},
        {"read-only target", "TWIK.$$$", "RO.REC", deAccessDenied, "ro.rec", "old", false},
        {"directory target", "TWIK.$$$", "DIR", deAccessDenied, nullptr, nullptr, false},
        {"other drive", "TWIK.$$$", "D:\\TWIK.REC", deNotSameDevice, "twik.rec", "old", true},
        {"missing source", "NONE.$$$", "TWIK.REC", deFileNotFound, "twik.rec", "old", true},
        {"missing folder", "TWIK.$$$", "NOPE\\TWIK.REC", dePathNotFound, "twik.rec", "old", true},
    };
    for (const ReplaceCase& c : cases) {
        TearDown();
        SetUp();
        Build();
        Touch("twik.rec", "old", 0600);
        Touch("ro.rec", "old", 0444);
        Touch("twik.$$$", "new", 0644);
        replace(c.source, c.target);
        EXPECT_EQ(ioresult(), c.code) << c.name;
        if (c.targetHost) {
            EXPECT_EQ(Read(c.targetHost), c.targetContent) << c.name;
        }
        EXPECT_EQ(Exists("twik.$$$"), c.sourceLeft) << c.name;
    }
    // The file keeps the permissions the old one had.
    TearDown();
    SetUp();
    Touch("twik.rec", "old", 0600);
    Touch("twik.$$$", "new", 0644);
    replace("TWIK.$$$", "TWIK.REC");
    struct stat st;
    ASSERT_EQ(stat(Host("twik.rec").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
