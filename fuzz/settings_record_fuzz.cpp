// The settings file as any bytes on disk: read, applied, written and read
// back on a fixture drive. Properties: a record is read exactly when the
// file holds 96 bytes or more, and is then its first 96 bytes; otherwise the
// buffer is untouched; the applied drive and path are the stored texts cut
// to 2 and 80; the writer leaves exactly 96 bytes, no new file beside them,
// and a record that reads back as the same record (length bytes cut to the
// fields) and applies to the same values.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "controller/settingsfile.h"
#include "fixture.h"
#include "kit/kitstate.h"
#include "dos/dos_machine.h"

static std::string folder;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    folder = MakeFixture();
    DosReset();
    DosMapDrive('C', folder, "");
    dos::chdir("C:\\");
    dos::ioresult();
    return 0;
}

static std::string Bytes(const SettingsRecord& r) { return std::string(reinterpret_cast<const char*>(&r), sizeof r); }

static std::string ReadHost(const std::string& path) {
    std::string out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[512];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        std::fclose(f);
    }
    return out;
}

static bool SameValues(const KitState& a, const KitState& b) {
    return a.backgroundColor == b.backgroundColor && a.deskPattern == b.deskPattern && a.deskColor == b.deskColor &&
           a.foregroundColor == b.foregroundColor && a.blotColor == b.blotColor && a.iconColor == b.iconColor &&
           a.dosDrive.view() == b.dosDrive.view() && a.dosPath.view() == b.dosPath.view();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 400) return 0;
    const std::string file = folder + "/twik.rec";
    WriteHostFile(file, data, size);
    static dos::DosFile handle;
    SettingsRecord record = DefaultSettings();
    SettingsReadResult result = ReadSettingsFile(handle, "C:\\twik.rec", record);
    FUZZ_CHECK(dos::ioresult() == 0, "the reader left an I/O result");
    if (size >= sizeof record) {
        FUZZ_CHECK(result == settingsRead, "%zu bytes gave %d", size, int(result));
        FUZZ_CHECK(std::memcmp(&record, data, sizeof record) == 0, "the record is not the file's first 96 bytes");
    } else {
        FUZZ_CHECK(result == settingsReadFailed, "%zu bytes gave %d", size, int(result));
        FUZZ_CHECK(Bytes(record) == Bytes(DefaultSettings()), "a failed read changed the buffer");
    }

    static KitState state, again;
    ApplySettingsRecord(record, state);
    FUZZ_CHECK(state.dosDrive.size() == std::min<int>(record.dosDrive.len, 2) &&
                   state.dosPath.size() == std::min<int>(record.dosPath.len, 80),
               "drive %d, path %d from length bytes %d, %d", state.dosDrive.size(), state.dosPath.size(),
               int(record.dosDrive.len), int(record.dosPath.len));

    SettingsRecord buffer = record;
    FUZZ_CHECK(WriteSettingsFile("C:\\twik.rec", buffer, state), "the write failed");
    FUZZ_CHECK(dos::ioresult() == 0, "the writer left an I/O result");
    SettingsRecord expected = record;
    expected.dosDrive.len = uint8_t(std::min<int>(expected.dosDrive.len, 2));
    expected.dosPath.len = uint8_t(std::min<int>(expected.dosPath.len, 80));
    const std::string written = ReadHost(file);
    FUZZ_CHECK(written == Bytes(expected), "wrote %zu bytes, not the record", written.size());
    FUZZ_CHECK(access((folder + "/twik.$$$").c_str(), F_OK) != 0, "the new file is left beside the record");

    SettingsRecord back = DefaultSettings();
    FUZZ_CHECK(ReadSettingsFile(handle, "C:\\twik.rec", back) == settingsRead && Bytes(back) == Bytes(expected),
               "the written record does not read back");
    ApplySettingsRecord(back, again);
    FUZZ_CHECK(SameValues(state, again), "the record read back applies to other values");
    return 0;
}
