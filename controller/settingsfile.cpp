// Reading and writing the settings file "twik.rec" over the DOS record
// files. The writer never truncates the file in place: it writes a new file
// beside it and moves that over the old one.
#include "controller/settingsfile.h"

#include <algorithm>

bool (*settingsBeforeReplace)(std::string_view tempName) = nullptr;

SettingsRecord DefaultSettings() {
    SettingsRecord record = {};
    record.backgroundColor = 0;
    record.deskPattern = 9;
    record.deskColor = 1;
    record.foregroundColor = 15;
    record.blotColor = 4;
    record.iconColor = 9;
    record.dosDrive = "A:";
    record.dosPath = "A:\\";
    return record;
}

SettingsReadResult ReadSettingsFile(dos::DosFile& file, std::string_view name, SettingsRecord& record) {
    dos::assign(file, name);
    dos::reset(file, sizeof(SettingsRecord));
    if (dos::ioresult() != 0) {
        // Also reached with a result left pending by the caller (a start
        // directory that could not be entered); the file may be open then.
        if (file.handle >= 0) {
            dos::close(file);
            dos::ioresult();
        }
        return settingsOpenFailed;
    }
    SettingsRecord incoming = record;
    dos::blockread(file, &incoming, 1, nullptr);
    bool whole = dos::ioresult() == 0;
    dos::close(file);
    dos::ioresult();
    if (!whole) return settingsReadFailed;
    record = incoming;
    return settingsRead;
}

// A counted text of the record, cut to its field's capacity: a length byte
// larger than the field must not reach into the bytes that follow it.
template <int N>
static std::string_view FieldText(const ShortString<N>& field) {
    return std::string_view(field.text, std::min<int>(field.len, N));
}

void ApplySettingsRecord(const SettingsRecord& record, KitState& state) {
    state.backgroundColor = record.backgroundColor;
    state.deskPattern = record.deskPattern;
    state.deskColor = record.deskColor;
    state.foregroundColor = record.foregroundColor;
    state.blotColor = record.blotColor;
    state.iconColor = record.iconColor;
    state.dosDrive = FieldText(record.dosDrive);
    state.dosPath = FieldText(record.dosPath);
}

void FillSettingsRecord(const KitState& state, SettingsRecord& record) {
    record.backgroundColor = state.backgroundColor;
    record.deskPattern = state.deskPattern;
    record.deskColor = state.deskColor;
    record.foregroundColor = state.foregroundColor;
    record.blotColor = state.blotColor;
    record.iconColor = state.iconColor;
    // ShortString's assign writes the length byte and the characters only.
    record.dosDrive.assign(FieldText(state.dosDrive));
    record.dosPath.assign(FieldText(state.dosPath));
}

ShortString<80> SettingsTempName(std::string_view name) {
    size_t cut = name.find_last_of("\\/:");
    ShortString<80> temp(cut == std::string_view::npos ? std::string_view() : name.substr(0, cut + 1));
    temp.append("twik.$$$");
    return temp;
}

void RemoveSettingsLeftover(std::string_view name) {
    dos::eraseforgood(SettingsTempName(name));
    dos::ioresult();  // usually 2: nothing was left
}

bool WriteSettingsFile(std::string_view name, SettingsRecord& record, const KitState& state) {
    FillSettingsRecord(state, record);
    ShortString<80> tempName = SettingsTempName(name);
    dos::DosFile temp;
    dos::ioresult();  // a failure of an earlier step is not this write's
    dos::assign(temp, tempName);
    dos::rewrite(temp, sizeof(SettingsRecord));
    if (dos::ioresult() != 0) return false;
    dos::blockwrite(temp, &record, 1, nullptr);
    bool written = dos::ioresult() == 0;
    dos::close(temp);
    written = dos::ioresult() == 0 && written;
    if (written && settingsBeforeReplace && !settingsBeforeReplace(tempName)) written = false;
    if (!written) {
        dos::eraseforgood(tempName);
        dos::ioresult();
        return false;
    }
    // A refused move (a read-only settings file) erases the new file
    // itself; after any other failure it must not be left lying about.
    dos::replace(tempName, name);
    if (dos::ioresult() == 0) return true;
    dos::eraseforgood(tempName);
    dos::ioresult();
    return false;
}
