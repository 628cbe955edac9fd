// Presenting frames: the graphics screen with the mouse cursor, or the text
// screen with its blinking cursor, at most one frame per display refresh;
// screenshots for the script and the capture key's picture in the pictures
// folder. Start at HostPresentIfChanged.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "dos/screen.h"
#include "host_state.h"
#include "pngfile.h"

static bool SameCursor(const MouseCursorView& a, const MouseCursorView& b) {
    if (a.visible != b.visible) return false;
    if (!a.visible) return true;
    return a.x == b.x && a.y == b.y && a.hotX == b.hotX && a.hotY == b.hotY &&
           std::memcmp(a.screenMask, b.screenMask, sizeof a.screenMask) == 0 &&
           std::memcmp(a.cursorMask, b.cursorMask, sizeof a.cursorMask) == 0;
}

// Shows the screen when its pixels or the cursor changed; throttled to one
// frame per display refresh, unless the program is about to wait.
// In the window the cursor blinks for a while after the text screen last
// changed, then stays lit: each blink costs a whole frame, which a quiet
// screen need not pay for (desktop terminals stop blinking the same way).
bool HostCursorBlinks(uint64_t now) { return now - host.textChangedAtMs < kCursorBlinkForMs; }

static void PresentText(bool throttled) {
    if (host.textWindow != 1) return;
    uint64_t now = host.backend->now();
    if (textScreen.changeCount != host.presentedTextCount) host.textChangedAtMs = now;
    bool lit = !HostCursorBlinks(now) || TextCursorLit(now);
    if (textScreen.changeCount == host.presentedTextCount && lit == host.presentedCursorLit) return;
    if (throttled && now - host.presentedAtMs < host.frameMs) return;
    TextRender(textScreen, host.textPixels, lit);
    host.backend->present({host.textPixels, kTextWidth, kTextHeight, kTextPalette, false});
    host.presentedTextCount = textScreen.changeCount;
    host.presentedCursorLit = lit;
    host.presentedAtMs = now;
    host.presentedDrawCount = ~0ull;  // graphics, when they come back, are shown anew
}

void HostPresentIfChanged(bool throttled) {
    if (host.backend->virtualTime) return;
    if (!host.screenOpen) {
        if (host.settings.consoleWindow && screen.width == 0) PresentText(throttled);
        return;
    }
    host.presentedTextCount = ~0ull;
    MouseCursorView cursor = MouseDriverCursor();
    if (screen.drawCount == host.presentedDrawCount && SameCursor(cursor, host.presentedCursor)) return;
    uint64_t now = host.backend->now();
    if (throttled && now - host.presentedAtMs < host.frameMs) return;
    host.backend->present({screen.pixels, screen.width, screen.height, screen.palette, true});
    host.presentedDrawCount = screen.drawCount;
    host.presentedCursor = cursor;
    host.presentedAtMs = now;
}

void HostPresent() { HostPresentIfChanged(true); }

void HostFrameLost() {
    host.presentedDrawCount = ~0ull;
    host.presentedTextCount = ~0ull;
}

// Writes the screen (and, asked for, the cursor as presented) as a PNG.
bool HostScreenshot(const std::string& file, bool withCursor) {
    bool text = screen.width <= 0 && host.settings.consoleWindow;
    if (!text && (screen.width <= 0 || screen.height <= 0)) return false;
    int w = text ? kTextWidth : screen.width, h = text ? kTextHeight : screen.height;
    std::vector<uint8_t> frame(size_t(w) * h);
    if (text) {
        TextRender(textScreen, frame.data(), withCursor && TextCursorLit(host.backend->now()));
    } else {
        frame.assign(screen.pixels, screen.pixels + size_t(w) * h);
        if (withCursor) MouseDriverOverlay(frame.data(), w, h, screen.colors);
    }
    const uint32_t* palette = text ? kTextPalette : screen.palette;
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    for (size_t i = 0; i < frame.size(); i++) {
        uint32_t c = palette[frame[i]];
        rgb[i * 3] = uint8_t(c >> 16), rgb[i * 3 + 1] = uint8_t(c >> 8), rgb[i * 3 + 2] = uint8_t(c);
    }
    std::string path = file;
    if (path.empty() || path[0] != '/') path = host.baseDir + "/" + path;
    return PngWrite(path, w, h, rgb.data());
}

// The pictures folder: XDG_PICTURES_DIR from the environment, or as the
// user's folder list in the configuration folder names it ("$HOME/...").
std::string HostPicturesFolder() {
    auto isDir = [](const std::string& p) {
        struct stat st;
        return !p.empty() && stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    };
    const char* home = std::getenv("HOME");
    std::string folder;
    if (const char* env = std::getenv("XDG_PICTURES_DIR"); env && *env) {
        folder = env;
    } else {
        const char* config = std::getenv("XDG_CONFIG_HOME");
        std::string list = config && *config ? std::string(config) : std::string(home ? home : "") + "/.config";
        std::ifstream in(list + "/user-dirs.dirs");
        std::string line;
        while (std::getline(in, line)) {
            const std::string key = "XDG_PICTURES_DIR=\"";
            if (line.compare(0, key.size(), key) != 0) continue;
            std::string value = line.substr(key.size());
            if (size_t end = value.rfind('"'); end != std::string::npos) value.resize(end);
            if (value.compare(0, 5, "$HOME") == 0) value = std::string(home ? home : "") + value.substr(5);
            folder = value;
        }
    }
    if (folder.empty() || folder[0] != '/' || !isDir(folder)) {
        char cwd[PATH_MAX];
        folder = getcwd(cwd, sizeof cwd) ? cwd : ".";
    }
    return folder;
}

void HostCaptureScreen() {
    const char* name = host.settings.title.c_str();
    const bool textShown = screen.width <= 0 && host.settings.consoleWindow;  // graphics closed
    if (!textShown && (screen.width <= 0 || screen.height <= 0)) {
        std::fprintf(stderr, "%s: no screenshot: nothing is on the screen\n", name);
        return;
    }
    // qeb0001.png, qeb0002.png, ...: a name the desk shows as typed
    // (QEB0001.PNG), numbered on from the highest one in the folder.
    const std::string folder = HostPicturesFolder(), title = host.settings.title;
    int highest = 0;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            const char* n = e->d_name;
            if (strncasecmp(n, title.c_str(), title.size()) != 0) continue;
            n += title.size();
            int digits = 0, number = 0;
            while (n[digits] >= '0' && n[digits] <= '9' && digits < 9) number = number * 10 + (n[digits++] - '0');
            if (digits >= 4 && strcasecmp(n + digits, ".png") == 0) highest = std::max(highest, number);
        }
        closedir(d);
    }
    std::string path;
    struct stat st;
    for (int n = highest + 1;; n++) {
        char name[32];
        std::snprintf(name, sizeof name, "%04d.png", n);
        path = folder + "/" + title + name;
        if (stat(path.c_str(), &st) != 0) break;
    }
    if (HostScreenshot(path, false)) std::fprintf(stderr, "%s: screenshot written to %s\n", name, path.c_str());
    else std::fprintf(stderr, "%s: cannot write the screenshot %s\n", name, path.c_str());
}

