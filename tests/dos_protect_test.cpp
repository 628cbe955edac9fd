// A write-protected drive: every service that writes, creates, renames or
// erases fails with 150 and leaves the drive's folder as it was, while
// reading goes on as before; and the label store behind LABEL.
#include <cstdlib>

#include "dos/dos_system.h"
#include "tests/dos_fixture.h"

namespace {

using namespace dos;

// Drives DOS services on C: after protection is switched on over a small tree, and compares
// snapshots of the tree to prove that refused calls had no effect. SetUp must fill the tree first
// and protect last. The service tests read their outcome through ioresult, which hands over the
// pending code and clears it, so each step has to collect its own. The last test uses the plain
// fixture, leaves C: writable and follows a label from StoreDriveLabel to the volume search.
class DosProtectTest : public DosTest {
protected:
    void SetUp() override {
        DosTest::SetUp();
        MakeDir("sub");
        Touch("keep.txt", "kept");
        Touch("sub/inner.txt", "inner");
        DosProtectDrive('C');
    }
};

TEST_F(DosProtectTest, EveryWriteFailsWith150AndChangesNothing) {
    const auto before = Tree();
    struct Case {
        const char* what;
        void (*run)();
    } cases[] = {
        {"mkdir", [] { dos::mkdir("C:\\NEW"); }},
        {"rmdir", [] { dos::rmdir("C:\\SUB"); }},
        {"rename", [] { dos::rename("C:\\KEEP.TXT", "C:\\OTHER.TXT"); }},
        {"erase", [] { dos::erase("C:\\KEEP.TXT"); }},
        {"rewrite new", [] {
             DosFile f;
             assign(f, "C:\\NEW.TXT");
             rewrite(f, 1);
         }},
        {"rewrite existing", [] {
             DosFile f;
             assign(f, "C:\\KEEP.TXT");
             rewrite(f, 1);
         }},
        {"append", [] {
             DosFile f;
             assign(f, "C:\\KEEP.TXT");
             append(f);
         }},
        {"replace", [] { dos::replace("C:\\SUB\\INNER.TXT", "C:\\KEEP.TXT"); }},
    };
    // The pending code is drained before each case so that one failure cannot pass for the next.
    // As nothing changes, later cases can name KEEP.TXT again.
    for (const Case& c : cases) {
        (void)ioresult();
        c.run();
        EXPECT_EQ(ioresult(), deWriteProtected) << c.what;
        EXPECT_EQ(Tree(), before) << c.what;
    }
}

TEST_F(DosProtectTest, ReadingGoesOnAndAWriteThroughAnOpenFileFails) {
    // Without the faVolumeID bit the drive's label stays out of the list; folders come before
    // files.
    EXPECT_EQ(Names("C:\\*.*", faAnyFile & ~faVolumeID), (std::vector<std::string>{"SUB", "KEEP.TXT"}));
    DosFile f;
    assign(f, "C:\\KEEP.TXT");
    reset(f, 1);  // a copy from the drive opens its source this way
    ASSERT_EQ(ioresult(), 0);
    char buf[16] = {};
    uint16_t done = 0;
    blockread(f, buf, sizeof buf, &done);
    EXPECT_EQ(std::string(buf, done), "kept");
    // The reset above succeeded, so the refusal comes from the write itself, with a count of 0.
    blockwrite(f, "x", 1, &done);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(ioresult(), deWriteProtected);
    DosFile other;
    assign(other, "C:\\SUB\\INNER.TXT");
    reset(other, 1);
    ASSERT_EQ(ioresult(), 0);
    blockcopy(other, f);  // the whole copy of the file layer is a write too
    EXPECT_EQ(ioresult(), deWriteProtected);
    close(other);
    close(f);
    EXPECT_EQ(ioresult(), 0);
    EXPECT_EQ(Read("keep.txt"), "kept");
    // Drive numbers count from 0 for A:, so 2 is the C: protected by letter in SetUp.
    EXPECT_EQ(WriteProtection(2), deWriteProtected);
    EXPECT_EQ(StoreDriveLabel(2, "NEW"), deWriteProtected);
}

TEST_F(DosTest, TheLabelStoreNamesFoldersAndADriveLabelWins) {
    const std::string config = Host("config");
    MakeDir("config");
    // Sends the label store into the test's own folder; it must be set before the first label is
    // stored.
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    MakeDir("disk");
    DosMapDrive('D', Host("disk"), "");
    // D: and E: share one host folder, so a label stored through D: would show on E: too if the
    // map gave none.
    DosMapDrive('E', Host("disk"), "GIVEN");
    EXPECT_EQ(Names("D:\\*.*", faVolumeID), std::vector<std::string>{"DISK"}) << "the folder's name";
    EXPECT_EQ(StoreDriveLabel(3, "my work 1"), 0);
    EXPECT_EQ(Names("D:\\*.*", faVolumeID), std::vector<std::string>{"MY WORK .1"}) << "a dot after the eighth";
    EXPECT_EQ(Names("E:\\*.*", faVolumeID), std::vector<std::string>{"GIVEN"}) << "the label of the map wins";
    EXPECT_NE(Read("config/qeb/labels").find("MY WORK 1\t" + Host("disk")), std::string::npos);
    EXPECT_FALSE(Exists("disk/.label")) << "nothing is written into the folder itself";
    // A folder whose name holds a tab and a line end keeps its own line.
    MakeDir("odd\tname\nx");
    // Tab and line end are the separators of the store, so a raw name would split its entry and
    // could spoil D:'s.
    DosMapDrive('F', Host("odd\tname\nx"), "");
    EXPECT_EQ(StoreDriveLabel(5, "ODD"), 0);
    EXPECT_EQ(Names("F:\\*.*", faVolumeID), std::vector<std::string>{"ODD"});
    EXPECT_EQ(Names("D:\\*.*", faVolumeID), std::vector<std::string>{"MY WORK .1"});
    EXPECT_EQ(StoreDriveLabel(3, ""), 0);
    EXPECT_EQ(Names("D:\\*.*", faVolumeID), std::vector<std::string>{"DISK"}) << "an empty label forgets it";
    EXPECT_EQ(StoreDriveLabel(9, "X"), deInvalidDrive);
    unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
