// Record and untyped files: opening and creating with their codes, block
// transfers with and without a count, a full disk, the guard that keeps a
// copy from emptying its own source, the sticky I/O result, and replace.
// Then what the open files hold in memory: reads through other handles,
// copies whose source changes, full disks seen late, a program's end.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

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

    // A seek moves the next transfer to a record: reads there, and a write
    // held back before it reaches the file first.
    reset(f, 96);
    seek(f, 2);
    char third[96] = {};
    blockread(f, third, 1, nullptr);
    EXPECT_EQ(ioresult(), 0);
    EXPECT_EQ(std::string(third, 96), std::string(record + 192, 96));
    seek(f, 0);
    blockwrite(f, record + 96, 1, nullptr);
    seek(f, 0);
    blockread(f, third, 1, nullptr);
    EXPECT_EQ(ioresult(), 0);
    EXPECT_EQ(std::string(third, 96), std::string(record + 96, 96));
    seek(f, -1);
    EXPECT_EQ(ioresult(), deSeekError);
    close(f);
    EXPECT_EQ(Read("rec.dat").substr(0, 96), std::string(record + 96, 96));

    DosFile closed;
    uint16_t done = 7;
    seek(closed, 1);
    EXPECT_EQ(ioresult(), deFileNotOpen);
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

// Bytes that differ from one position to the next, and from one megabyte to
// the next.
std::string Pattern(size_t bytes, int seed = 0) {
    std::string s(bytes, '\0');
    for (size_t i = 0; i < bytes; i++) s[i] = char(i * 7 + i / 251 + seed);
    return s;
}

std::string Repeat(const std::string& steps, int times) {
    std::string all;
    for (int i = 0; i < times; i++) all += steps;
    return all;
}

// Transfers through three open files at once: S is a copy's source, T its
// target, W a second handle on S's host file. One character a step:
//   r  read a block of S into the buffer     w  write the buffer's last read to T
//   x  change the buffer's first byte        W  write a block of new bytes through W
//   R  read a block through W
// A model of both files says what every read gives and what the files hold
// at the end: a reader never misses bytes written through another handle, and
// a copy holds what the buffer held when it was written, whatever the source
// became afterwards.
struct InterleaveRow {
    const char* what;
    size_t sourceBytes;
    uint16_t blockBytes;
    std::string steps;
};

TEST_F(DosFiles, TransfersThroughSeveralHandlesKeepTheirOrder) {
    const InterleaveRow rows[] = {
        {"a copy", 10000, 2048, Repeat("rw", 6)},
        {"a copy longer than what is held back", 700000, 2048, Repeat("rw", 343)},
        {"a copy in odd blocks past the reach of a mapping", (9 << 20) + 1000, 3000, Repeat("rw", 3150)},
        {"the source written after the copy took its bytes", 10000, 2048, "rwrwWWWrwrwrw"},
        {"the source written before it is read", 10000, 2048, "WrwRrwrw"},
        {"the source written between a read and its copy", 10000, 2048, "rWwrwrw"},
        {"the source grows through the other handle", 4096, 2048, "rwrwrwWWWrwrw"},
        {"a changed buffer", 10000, 2048, "rwrxwrw"},
        {"a block written twice", 10000, 2048, "rwwrwrw"},
        {"reads and writes through the other handle between", 10000, 1000, "rwRrwWrwRWrw"},
    };
    for (const InterleaveRow& row : rows) {
        SCOPED_TRACE(row.what);
        std::string source = Pattern(row.sourceBytes), target;
        Touch("s.dat", source);
        ::unlink(Host("t.dat").c_str());
        DosFile s, t, w;
        assign(s, "S.DAT");
        reset(s, 1);
        assign(w, "S.DAT");
        reset(w, 1);
        assign(t, "T.DAT");
        rewrite(t, 1);
        ASSERT_EQ(ioresult(), 0);

        size_t sPos = 0, wPos = 0;
        uint16_t last = 0;
        std::string buf(row.blockBytes, '\0');
        for (size_t i = 0; i < row.steps.size(); i++) {
            char step = row.steps[i];
            uint16_t done = 0;
            if (step == 'r' || step == 'R') {
                size_t& pos = step == 'r' ? sPos : wPos;
                std::string want = source.substr(std::min(pos, source.size()), row.blockBytes);
                blockread(step == 'r' ? s : w, buf.data(), row.blockBytes, &done);
                ASSERT_EQ(done, want.size()) << "step " << i;
                ASSERT_EQ(buf.substr(0, done), want) << "step " << i;
                pos += done;
                if (step == 'r') last = done;
            } else if (step == 'w') {
                blockwrite(t, buf.data(), last, &done);
                ASSERT_EQ(done, last) << "step " << i;
                target += buf.substr(0, last);
            } else if (step == 'x') {
                buf[0] = char(buf[0] ^ 0x55);
            } else if (step == 'W') {
                std::string fresh = Pattern(row.blockBytes, int(i) + 1);
                blockwrite(w, fresh.data(), row.blockBytes, &done);
                ASSERT_EQ(done, row.blockBytes) << "step " << i;
                if (source.size() < wPos + fresh.size()) source.resize(wPos + fresh.size());
                source.replace(wPos, fresh.size(), fresh);
                wPos += fresh.size();
            }
        }
        close(t);
        close(w);
        close(s);
        EXPECT_EQ(ioresult(), 0);
        EXPECT_TRUE(Read("t.dat") == target) << "the copy differs";
        EXPECT_TRUE(Read("s.dat") == source) << "the source differs";
    }
}

// A disk that fills up, for a file-size limit in a forked child. The failure
// shows at a write (a short count, or 101 without one) or, for bytes still
// held back then, at the close (101); either way the file holds exactly the
// first bytes written, up to the limit, and the copy stops there.
struct FullRow {
    const char* what;
    bool copy;          // blocks read from a source, or made up
    size_t totalBytes;  // of the source or the made-up bytes
    uint16_t recSize, count;
    rlim_t limitBytes;
    bool withResult;
    char failsAt;  // 'w' a write, 'c' the close
};

TEST_F(DosFiles, AFullDiskLeavesTheBeginningOfWhatWasWritten) {
    const FullRow rows[] = {
        {"made-up bytes, all held back", false, 10000, 1, 2048, 5000, true, 'c'},
        {"made-up bytes past what is held back", false, 300000, 1, 2048, 100000, true, 'w'},
        {"made-up bytes without a count", false, 300000, 1, 2048, 100000, false, 'w'},
        {"writes larger than what is held back", false, 300000, 2, 40000, 100000, true, 'w'},
        {"a copy, all held back", true, 10000, 1, 2048, 5000, true, 'c'},
        {"a copy, all held back, without a count", true, 10000, 1, 2048, 5000, false, 'c'},
        {"a copy past what is held back", true, 1 << 20, 1, 2048, 300000, true, 'w'},
        {"a copy without a count", true, 1 << 20, 1, 2048, 300000, false, 'w'},
    };
    for (const FullRow& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string bytes = Pattern(row.totalBytes);
        Touch("s.dat", bytes);
        ::unlink(Host("t.dat").c_str());
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit{row.limitBytes, row.limitBytes};
            setrlimit(RLIMIT_FSIZE, &limit);
            DosFile s, t;
            assign(s, "S.DAT");
            reset(s, row.recSize);
            assign(t, "T.DAT");
            rewrite(t, row.recSize);
            int outcome = ioresult() ? 8 : 0;
            std::vector<char> buf(size_t(row.recSize) * row.count);
            for (size_t at = 0; at < bytes.size();) {
                uint16_t n = row.count, done = 0;
                if (row.copy) {
                    blockread(s, buf.data(), row.count, &n);
                    if (n == 0) break;
                } else {
                    n = uint16_t(std::min<size_t>(row.count, (bytes.size() - at) / row.recSize));
                    std::copy_n(bytes.data() + at, size_t(n) * row.recSize, buf.data());
                }
                at += size_t(n) * row.recSize;
                blockwrite(t, buf.data(), n, row.withResult ? &done : nullptr);
                int code = ioresult();
                bool failed = row.withResult ? done < n : code != 0;
                if (failed) {
                    outcome |= 1;
                    if (code != (row.withResult ? 0 : deWriteError)) outcome |= 4;
                    break;
                }
            }
            close(t);
            int code = ioresult();
            if (code == deWriteError) outcome |= 2;
            else if (code != 0) outcome |= 4;
            close(s);
            _exit(outcome);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), row.failsAt == 'w' ? 1 : 2) << "1 a write failed, 2 the close, 4 a wrong code";
        std::string written = Read("t.dat");
        EXPECT_EQ(written.size(), row.limitBytes);
        EXPECT_TRUE(written == bytes.substr(0, written.size())) << "not the beginning of what was written";
        EXPECT_EQ(Read("s.dat"), bytes);
    }
}

// Another program cuts the source short while it is open: the pages gone
// from under the mapping end the read there instead of the program, and a
// copy still held back cannot be made, which the close reports.
TEST_F(DosFiles, ASourceCutShortByAnotherProgram) {
    for (off_t cutTo : {off_t(0), off_t(100)}) {
        SCOPED_TRACE(cutTo);
        Touch("s.dat", Pattern(16384));
        ::unlink(Host("t.dat").c_str());
        DosFile s, t;
        assign(s, "S.DAT");
        reset(s, 1);
        assign(t, "T.DAT");
        rewrite(t, 1);
        char buf[4096];
        uint16_t got = 0, put = 0;
        blockread(s, buf, sizeof buf, &got);
        ASSERT_EQ(got, sizeof buf);
        blockwrite(t, buf, got, &put);
        ASSERT_EQ(put, got);
        ASSERT_EQ(ioresult(), 0);
        ASSERT_EQ(::truncate(Host("s.dat").c_str(), cutTo), 0);
        blockread(s, buf, sizeof buf, &got);
        EXPECT_EQ(got, 0);
        EXPECT_EQ(ioresult(), 0);
        close(t);
        EXPECT_EQ(ioresult(), deWriteError);
        EXPECT_EQ(Read("t.dat"), "");
        close(s);
        EXPECT_EQ(ioresult(), 0);
    }
}

// A program that ends with a file still open leaves it as written.
TEST_F(DosFiles, TheProgramsEndWritesWhatIsHeldBack) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        DosFile f;
        assign(f, "LEFT.DAT");
        rewrite(f, 1);
        blockwrite(f, "left open", 9, nullptr);
        halt(ioresult());
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Read("left.dat"), "left open");
}

}  // namespace
