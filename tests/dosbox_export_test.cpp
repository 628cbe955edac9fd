// The drives shown as a FUSE file system: a small tree with long, odd and
// clashing host names mapped as C:, a write-protected D: and the system
// diskette in A:, looked at through the kernel on the mount point while the
// export serves it, against the names and files the DOS services give.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "dos/dos_machine.h"
#include "dos/dos_system.h"
#include "dos_fixture.h"
#include "dosbox/drive_export.h"

using namespace dos;

namespace {

std::string TempFolder(const char* what) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + what + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) return {};
    return std::filesystem::canonical(name.data()).string();
}

// The names a folder of the mount lists, "." and ".." left out; errno's
// text instead when it cannot be opened.
std::set<std::string> KernelNames(const std::string& folder) {
    std::set<std::string> names;
    DIR* d = opendir(folder.c_str());
    if (!d) return {std::string("error: ") + std::strerror(errno)};
    errno = 0;
    while (struct dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.insert(n);
    }
    if (errno) names.insert(std::string("error: ") + std::strerror(errno));
    closedir(d);
    return names;
}

// The names the DOS services' search gives in a folder.
std::set<std::string> DosNames(const std::string& dosDir) {
    std::set<std::string> names;
    FileEntry f;
    findfirst(dosDir + "\\*.*", faAnyFile & ~faVolumeID, f);
    while (doserror == 0) {
        std::string n(f.name.view());
        if (n != "." && n != "..") names.insert(n);
        findnext(f);
    }
    return names;
}

std::string ReadFd(int fd) {
    std::string s;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) s.append(buf, size_t(n));
    return s;
}

// errno of a call that failed, 0 when it succeeded.
int Fails(int result) { return result < 0 ? errno : 0; }

bool IsPlainEmptyFolder(const std::string& folder) {
    struct stat st, up;
    if (stat(folder.c_str(), &st) != 0 || stat((folder + "/..").c_str(), &up) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_dev == up.st_dev && KernelNames(folder).empty();
}

class DriveExportTest : public DosTest {
protected:
    std::string base, mount, dDrive, diskette, eSource, eDrive;
    bool haveReadOnlyMount = false;  // E: is a read-only bind mount (root only)

    void SetUp() override {
        DosTest::SetUp();
        base = TempFolder("export");
        ASSERT_FALSE(base.empty());
        // Whatever the services keep (labels, the trash) stays in the test's folder.
        setenv("HOME", base.c_str(), 1);
        setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
        mount = base + "/mnt";
        dDrive = base + "/d";
        diskette = base + "/diskette";
        for (const std::string& f : {mount, dDrive, diskette}) std::filesystem::create_directories(f);
        std::ofstream(diskette + "/COMMAND.COM") << "system";
        std::ofstream(dDrive + "/Info.txt") << "info";
        eSource = base + "/e-source";
        eDrive = base + "/e";
        std::filesystem::create_directories(eSource);
        std::filesystem::create_directories(eDrive);
        std::ofstream(eSource + "/Info.txt") << "info";
        haveReadOnlyMount = ::mount(eSource.c_str(), eDrive.c_str(), nullptr, MS_BIND, nullptr) == 0;
        if (haveReadOnlyMount &&
            ::mount(nullptr, eDrive.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
            umount2(eDrive.c_str(), MNT_DETACH);
            haveReadOnlyMount = false;
        }

        Touch("Games/Commander X/Game Data.bin", "level one");
        Touch("Long File Name.txt", "long name");
        Touch("Notes.txt", "upper notes");
        Touch("notes.txt", "lower notes");
        Touch(".hidden", "secret");
        Touch("ReadOnly.txt", "keep me", 0444);

        DosMachine m;
        m.drives[2] = {true, root, ""};
        m.drives[3] = {true, dDrive, ""};
        if (haveReadOnlyMount) m.drives[4] = {true, eDrive, ""};
        m.diskette = diskette;
        m.startDir = root;
        DosMachineStart(m);
        DosProtectDrive('D');
        chdir("C:\\");
        ioresult();
    }

    void TearDown() override {
        DriveExportStop();
        if (haveReadOnlyMount) umount2(eDrive.c_str(), MNT_DETACH);
        DosMachine m;  // the system diskette forgotten again
        m.drives[2] = {true, root, ""};
        m.noDiskette = true;
        m.startDir = root;
        DosMachineStart(m);
        std::error_code ec;
        std::filesystem::remove_all(base, ec);
        DosTest::TearDown();
    }

    // Starts the export, or says why the test cannot run.
    bool Start(std::string& reason) { return DriveExportStart(mount, reason); }
};

#define START_OR_SKIP()                                         \
    do {                                                        \
        std::string reason;                                     \
        if (!Start(reason)) GTEST_SKIP() << "no FUSE: " << reason; \
    } while (0)

}  // namespace

TEST_F(DriveExportTest, TheMountShowsExactlyTheDosNamesOfEveryFolder) {
    // Everything the DOS services say is taken first: the serving thread is
    // the only one to call them while the export runs.
    std::string gamesHost, commanderDos, noteHost;
    std::set<std::string> rootNames = DosNames("C:"), dNames = DosNames("D:");
    std::string games;
    for (const std::string& n : rootNames)
        if (HostPathOf("C:\\" + n, gamesHost) == 0 && gamesHost == Host("Games")) games = n;
    ASSERT_EQ(games, "GAMES");
    std::set<std::string> gameNames = DosNames("C:\\GAMES");
    ASSERT_EQ(gameNames.size(), 1u);
    std::string commander = *gameNames.begin();
    std::set<std::string> commanderNames = DosNames("C:\\GAMES\\" + commander);
    ASSERT_EQ(commanderNames.size(), 1u);
    EXPECT_TRUE(rootNames.count("HIDDEN")) << "the dot file under its DOS name";
    EXPECT_TRUE(rootNames.count("NOTES.TXT"));

    START_OR_SKIP();
    std::set<std::string> letters = {"C", "D"};
    if (haveReadOnlyMount) letters.insert("E");
    EXPECT_EQ(KernelNames(mount), letters) << "no system diskette";
    EXPECT_EQ(KernelNames(mount + "/C"), rootNames);
    EXPECT_EQ(KernelNames(mount + "/D"), dNames);
    EXPECT_EQ(KernelNames(mount + "/C/GAMES"), gameNames);
    EXPECT_EQ(KernelNames(mount + "/C/GAMES/" + commander), commanderNames);

    struct stat st;
    EXPECT_EQ(Fails(stat((mount + "/A").c_str(), &st)), ENOENT);
    // Only the DOS spelling names an entry.
    for (const char* other : {"/C/notes.txt", "/C/Notes.txt", "/C/Long File Name.txt", "/C/.hidden", "/C/games"})
        EXPECT_EQ(Fails(stat((mount + other).c_str(), &st)), ENOENT) << other;
    ASSERT_EQ(stat((mount + "/C/GAMES/" + commander + "/" + *commanderNames.begin()).c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 9);
    EXPECT_TRUE(S_ISDIR((stat((mount + "/C/GAMES").c_str(), &st), st.st_mode)));
}

TEST_F(DriveExportTest, FilesAreTheOnesTheShellMeansAndWritesLandAsItsOwn) {
    std::string notesHost, longDos;
    ASSERT_EQ(HostPathOf("C:\\NOTES.TXT", notesHost), 0);
    for (const std::string& n : DosNames("C:")) {
        std::string host;
        if (HostPathOf("C:\\" + n, host) == 0 && host == Host("Long File Name.txt")) longDos = n;
    }
    ASSERT_FALSE(longDos.empty());
    std::string commander = *DosNames("C:\\GAMES").begin();
    auto before = Tree();

    START_OR_SKIP();
    {  // NOTES.TXT is the host file the DOS services mean by it
        int fd = ::open((mount + "/C/NOTES.TXT").c_str(), O_RDONLY);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        std::ifstream in(notesHost);
        std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(ReadFd(fd), expected);
        ::close(fd);
        fd = ::open((mount + "/C/HIDDEN").c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(ReadFd(fd), "secret");
        ::close(fd);
    }
    {  // an existing long-named file is written in place
        int fd = ::open((mount + "/C/" + longDos).c_str(), O_WRONLY | O_TRUNC);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        ASSERT_EQ(::write(fd, "rewritten", 9), 9);
        ::close(fd);
    }
    {  // new files get the shell's host names, in the folder of the DOS path
        for (const std::string& path : {std::string("/C/NEWFILE.TXT"), "/C/GAMES/" + commander + "/SAVE.DAT"}) {
            int fd = ::open((mount + path).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            ASSERT_GE(fd, 0) << path << ": " << std::strerror(errno);
            ASSERT_EQ(::write(fd, "new", 3), 3);
            ::close(fd);
        }
        EXPECT_EQ(Fails(::open((mount + "/C/NEWFILE.TXT").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644)), EEXIST);
        EXPECT_EQ(Fails(::open((mount + "/C/new file.txt").c_str(), O_WRONLY | O_CREAT, 0644)), EINVAL);
    }
    // The owner's write permission is the read-only attribute, root included.
    EXPECT_EQ(Fails(::open((mount + "/C/READONLY.TXT").c_str(), O_WRONLY)), EACCES);
    EXPECT_EQ(Fails(::truncate((mount + "/C/READONLY.TXT").c_str(), 0)), EACCES);
    // Only the owner's write permission changes, as the attribute would.
    struct stat ro;
    EXPECT_EQ(Fails(::chmod((mount + "/C/READONLY.TXT").c_str(), 0666)), 0);
    ASSERT_EQ(stat(Host("ReadOnly.txt").c_str(), &ro), 0);
    EXPECT_EQ(ro.st_mode & 07777, 0644u);
    EXPECT_EQ(Fails(::chmod((mount + "/C/READONLY.TXT").c_str(), 0400)), 0);
    ASSERT_EQ(stat(Host("ReadOnly.txt").c_str(), &ro), 0);
    EXPECT_EQ(ro.st_mode & 07777, 0444u);
    // Renames, folders and erasing go through the DOS services.
    EXPECT_EQ(Fails(::rename((mount + "/C/NEWFILE.TXT").c_str(), (mount + "/C/RENAMED.TXT").c_str())), 0);
    EXPECT_EQ(Fails(::rename((mount + "/C/RENAMED.TXT").c_str(), (mount + "/C/NOTES.TXT").c_str())), EEXIST);
    EXPECT_EQ(Fails(::rename((mount + "/C/RENAMED.TXT").c_str(), (mount + "/D/RENAMED.TXT").c_str())), EXDEV);
    EXPECT_EQ(Fails(::mkdir((mount + "/C/NEWDIR").c_str(), 0755)), 0);
    EXPECT_EQ(Fails(::mkdir((mount + "/C/GONE").c_str(), 0755)), 0);
    EXPECT_EQ(Fails(::rmdir((mount + "/C/GONE").c_str())), 0);
    EXPECT_EQ(Fails(::rename((mount + "/C/RENAMED.TXT").c_str(), (mount + "/C/NEWDIR/MOVED.TXT").c_str())), 0);
    EXPECT_EQ(Fails(::mkdir((mount + "/C/DOOMED").c_str(), 0755)), 0);
    int fd = ::open((mount + "/C/DOOMED/X.TXT").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(Fails(::unlink((mount + "/C/DOOMED/X.TXT").c_str())), 0);
    // An erased file still open is read and written through its descriptor.
    EXPECT_EQ(::pwrite(fd, "still", 5, 0), 5);
    char back[5] = {};
    EXPECT_EQ(::pread(fd, back, 5, 0), 5);
    EXPECT_EQ(std::string(back, 5), "still");
    ::close(fd);
    EXPECT_EQ(Fails(::rmdir((mount + "/C/DOOMED").c_str())), 0);
    struct stat st;
    EXPECT_EQ(Fails(stat((mount + "/C/NEWDIR/MOVED.TXT").c_str(), &st)), 0);
    DriveExportStop();

    auto after = Tree();
    EXPECT_EQ(Read("Long File Name.txt"), "rewritten");
    EXPECT_EQ(Read("newdir/moved.txt"), "new");
    EXPECT_EQ(Read("Games/Commander X/save.dat"), "new");
    EXPECT_FALSE(Exists("doomed"));
    EXPECT_FALSE(Exists("gone"));
    EXPECT_EQ(Read("ReadOnly.txt"), "keep me");
    EXPECT_EQ(Read("Notes.txt"), "upper notes");
    EXPECT_EQ(Read("notes.txt"), "lower notes");
    // Nothing else appeared or went.
    std::set<std::string> was, is;
    for (auto& [k, v] : before) was.insert(k);
    for (auto& [k, v] : after) is.insert(k);
    std::set<std::string> expected = was;
    for (const char* n : {"newdir", "newdir/moved.txt", "Games/Commander X/save.dat"}) expected.insert(n);
    EXPECT_EQ(is, expected);
    EXPECT_TRUE(IsPlainEmptyFolder(mount)) << "the stop unmounts";
}

// A write-protected drive refuses with EROFS, as the DOS services refuse
// with 150; so does a drive whose folder is on a read-only host mount (the
// host's own error).
TEST_F(DriveExportTest, WriteProtectedAndReadOnlyDrivesRefuseEveryChange) {
    START_OR_SKIP();
    struct Case {
        const char* letter;
        std::string host;
    };
    std::vector<Case> cases = {{"D", dDrive}};
    if (haveReadOnlyMount) cases.push_back({"E", eDrive});
    for (const Case& c : cases) {
        std::string d = mount + "/" + c.letter + "/";
        int fd = ::open((d + "INFO.TXT").c_str(), O_RDONLY);
        ASSERT_GE(fd, 0) << c.letter << ": " << std::strerror(errno);
        EXPECT_EQ(ReadFd(fd), "info");
        ::close(fd);
        EXPECT_EQ(Fails(::open((d + "INFO.TXT").c_str(), O_WRONLY)), EROFS) << c.letter;
        EXPECT_EQ(Fails(::open((d + "INFO.TXT").c_str(), O_RDONLY | O_TRUNC)), EROFS) << c.letter;
        EXPECT_EQ(Fails(::open((d + "NEW.TXT").c_str(), O_WRONLY | O_CREAT, 0644)), EROFS) << c.letter;
        EXPECT_EQ(Fails(::truncate((d + "INFO.TXT").c_str(), 0)), EROFS) << c.letter;
        EXPECT_EQ(Fails(::unlink((d + "INFO.TXT").c_str())), EROFS) << c.letter;
        EXPECT_EQ(Fails(::rename((d + "INFO.TXT").c_str(), (d + "OTHER.TXT").c_str())), EROFS) << c.letter;
        EXPECT_EQ(Fails(::mkdir((d + "DIR").c_str(), 0755)), EROFS) << c.letter;
        EXPECT_EQ(Fails(::chmod((d + "INFO.TXT").c_str(), 0444)), EROFS) << c.letter;
    }
    DriveExportStop();
    for (const Case& c : cases) {
        EXPECT_EQ(KernelNames(c.host), (std::set<std::string>{"Info.txt"})) << c.letter;
        std::ifstream in(c.host + "/Info.txt");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, "info") << c.letter;
        struct stat st;
        ASSERT_EQ(stat((c.host + "/Info.txt").c_str(), &st), 0);
        EXPECT_TRUE(st.st_mode & S_IWUSR) << c.letter;
    }
    if (!haveReadOnlyMount) GTEST_SKIP() << "the read-only host mount needs root; the write-protected drive passed";
}

TEST_F(DriveExportTest, StopEndsWhileAFileIsStillOpenThere) {
    START_OR_SKIP();
    int fd = ::open((mount + "/C/NOTES.TXT").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    DIR* dir = opendir((mount + "/C/GAMES").c_str());
    ASSERT_NE(dir, nullptr);
    DriveExportStop();
    char c;
    EXPECT_LT(::read(fd, &c, 1), 1) << "the connection is gone";
    ::close(fd);
    closedir(dir);
    EXPECT_TRUE(IsPlainEmptyFolder(mount));
}

TEST_F(DriveExportTest, TheTestsCanTurnFuseOff) {
    setenv("QEB_TEST_NO_FUSE", "1", 1);
    std::string reason;
    EXPECT_FALSE(DriveExportStart(mount, reason));
    unsetenv("QEB_TEST_NO_FUSE");
    EXPECT_EQ(reason, "FUSE turned off for a test");
    EXPECT_TRUE(IsPlainEmptyFolder(mount));
}

// A process that mounted the drives and was killed leaves a mount whose
// connection is dead; the next start clears it.
TEST_F(DriveExportTest, AStaleMountOfAKilledProcessIsCleared) {
    EXPECT_TRUE(DriveExportClear(mount)) << "a plain folder is nothing to clear";
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        std::string reason;
        char ok = DriveExportStart(mount, reason) ? 'y' : 'n';
        [[maybe_unused]] ssize_t n = ::write(ready[1], &ok, 1);
        if (ok == 'n') _exit(1);
        for (;;) pause();
    }
    ::close(ready[1]);
    char ok = 'n';
    [[maybe_unused]] ssize_t n = ::read(ready[0], &ok, 1);
    ::close(ready[0]);
    if (ok != 'y') {
        waitpid(child, nullptr, 0);
        GTEST_SKIP() << "no FUSE mount could be made";
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    struct stat st;
    EXPECT_EQ(Fails(stat(mount.c_str(), &st)), ENOTCONN);
    EXPECT_TRUE(DriveExportClear(mount));
    EXPECT_TRUE(IsPlainEmptyFolder(mount));
}
