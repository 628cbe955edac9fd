// Settings records for fixtures and the colour probes of the desktop picture,
// shared by the tests of the settings file, the shell's settings and twik.
#pragma once

#include <cstring>
#include <string>

#include "controller/settingsfile.h"
#include "tests/harness.h"

// A record with every byte after the two texts set to 0xA5, so a test sees
// whether a writer kept the bytes it read.
inline SettingsRecord TestRecord(int16_t background, int16_t pattern, int16_t desk, int16_t foreground,
                                 int16_t blot, int16_t icon, std::string_view drive, std::string_view path) {
    SettingsRecord r;
    std::memset(static_cast<void*>(&r), 0xA5, sizeof r);
    r.backgroundColor = background;
    r.deskPattern = pattern;
    r.deskColor = desk;
    r.foregroundColor = foreground;
    r.blotColor = blot;
    r.iconColor = icon;
    r.dosDrive.assign(drive);
    r.dosPath.assign(path);
    return r;
}

inline std::string RecordBytes(const SettingsRecord& r) {
    return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

inline SettingsRecord RecordOf(const std::string& bytes) {
    SettingsRecord r = {};
    std::memcpy(static_cast<void*>(&r), bytes.data(), std::min(bytes.size(), sizeof r));
    return r;
}

// The words and the two texts, for messages.
inline std::string Describe(const SettingsRecord& r) {
    auto text = [](const uint8_t* p, int cap) { return std::string(reinterpret_cast<const char*>(p + 1), std::min<int>(p[0], cap)); };
    return "background " + std::to_string(r.backgroundColor) + ", pattern " + std::to_string(r.deskPattern) +
           ", desk " + std::to_string(r.deskColor) + ", foreground " + std::to_string(r.foregroundColor) +
           ", blot " + std::to_string(r.blotColor) + ", icon " + std::to_string(r.iconColor) + ", drive \"" +
           text(reinterpret_cast<const uint8_t*>(&r.dosDrive), 2) + "\", path \"" +
           text(reinterpret_cast<const uint8_t*>(&r.dosPath), 80) + "\"";
}


// The desktop picture of a 640-wide screen drawn as if maxY were `maxY`,
// in the roles of r (colour numbers as the 16-colour modes show them):
// light and dark edges of the top-left box, the close box's cross, the left
// status box, and an 8x8 block of the desk at (deskX, deskY).
inline ::testing::AssertionResult DesktopDrawnIn(const Image& image, const SettingsRecord& r, int maxY,
                                                 int deskX, int deskY) {
    struct Probe { int x, y, colour; const char* what; };
    const Probe probes[] = {
        {7, 15, r.foregroundColor, "light edge (foreground)"},
        {24, 15, r.backgroundColor, "dark edge (background)"},
        {599, 9, r.iconColor, "close box cross (icon)"},
        {200, maxY - 11, r.deskColor, "status box (desk colour)"},
    };
    for (const Probe& p : probes) {
        uint32_t want = kPalette16[p.colour & 15];
        if (image.At(p.x, p.y) != want)
            return ::testing::AssertionFailure() << p.what << " at (" << p.x << ", " << p.y << ") is " << std::hex
                                                 << image.At(p.x, p.y) << ", not " << want << " for " << Describe(r);
    }
    if (r.deskPattern >= 0 && r.deskPattern <= 11) {
        for (int y = deskY; y < deskY + 8; ++y)
            for (int x = deskX; x < deskX + 8; ++x) {
                uint32_t want = PatternBit(r.deskPattern, x, y) ? kPalette16[r.blotColor & 15] : kPalette16[0];
                if (image.At(x, y) != want)
                    return ::testing::AssertionFailure() << "desk at (" << x << ", " << y << ") is " << std::hex
                                                         << image.At(x, y) << ", not " << want << " for "
                                                         << Describe(r);
            }
    }
    return ::testing::AssertionSuccess();
}
