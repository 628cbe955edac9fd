// The SDL2 window backend: one window titled with the program's name, the
// screen integer-scaled with nearest neighbour (letterboxed full screen),
// the mouse cursor drawn over each frame, the host pointer hidden over it.
// Pointer, buttons and keys go to the mouse driver and the type-ahead.
// Built as the module qeb-sdl.so, which the host opens when a window is to
// be shown; it reaches the host only through the calls handed to its entry.
#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/windowmodule.h"

static const WindowHostCalls* host;  // from the module's entry

static struct {
    bool triedInit = false;
    bool ok = false;             // SDL's video started
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int textureW = 0, textureH = 0;
    int width = 0, height = 0;   // the screen in the window
    int canvasW = 0, canvasH = 0;  // what the window is sized for
    bool pointerShown = false;   // the host's pointer, over the text screen
    int scale = 1;               // host pixels per screen pixel
    int offsetX = 0, offsetY = 0;  // the screen's top left in the window
    uint32_t frameMs = 16;
    bool justPumped = false;     // a wait took the host's events a moment ago
    int displayFd = -1;          // the X display's connection, when there is one
    bool mustPump = true;        // drawing may have queued events unseen on the connection
    bool quietWait = false;      // the last wait ran out with nothing on the connection
    uint64_t pumpedAtMs = 0;
    std::vector<uint8_t> frame;  // colour numbers with the cursor drawn in
    std::vector<uint32_t> argb;
} sdl;

static void Complain(const char* what) {
    std::fprintf(stderr, "%s: %s: %s\n", host->config().title.c_str(), what, SDL_GetError());
}

static bool Probe() {
    if (sdl.triedInit) return sdl.ok;
    sdl.triedInit = true;
    // SIGTERM is the machine's to handle: it ends the program like a close.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (!asked && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "%s: no display: neither DISPLAY nor WAYLAND_DISPLAY is set\n",
                     host->config().title.c_str());
        return false;
    }
    // Without a Wayland display, X alone is tried (no Wayland noise).
    if (!asked && !std::getenv("WAYLAND_DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        Complain("no display");
        return false;
    }
    // SDL falls back to drivers that show nothing; only one asked for by
    // name is taken.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!asked && driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        std::fprintf(stderr, "%s: no display: SDL found only its %s video driver\n",
                     host->config().title.c_str(), driver);
        SDL_Quit();
        return false;
    }
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0)
        sdl.frameMs = uint32_t(1000 / mode.refresh_rate);
    sdl.ok = true;
    return true;
}

// The largest integer scale at which width x height fits the display.
static int FittingScale(int width, int height) {
    SDL_Rect r;
    if (SDL_GetDisplayUsableBounds(0, &r) != 0) return 1;
    int s = std::min(r.w / width, (r.h - 32) / height);  // room for a title bar
    return s < 1 ? 1 : s;
}

// Where the screen goes in the window's output: centred, integer-scaled.
static void Layout() {
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(sdl.renderer, &ow, &oh);
    int s = std::min(ow / sdl.width, oh / sdl.height);
    sdl.scale = s < 1 ? 1 : s;
    sdl.offsetX = (ow - sdl.width * sdl.scale) / 2;
    sdl.offsetY = (oh - sdl.height * sdl.scale) / 2;
}

static bool SizeTexture(int width, int height);

// Opens the window (sized for the largest screen the machine shows, so it
// keeps its size as text screen and graphics take turns) for a screen of
// width x height.
static bool Open(int width, int height, const char* title) {
    if (!Probe() || width <= 0 || height <= 0) return false;
    const HostSettings& cfg = host->config();
    int cw = std::max(width, cfg.canvasWidth), ch = std::max(height, cfg.canvasHeight);
    int s = cfg.scale > 0 ? cfg.scale : FittingScale(cw, ch);
    if (!sdl.window) {
        Uint32 flags = cfg.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0;
        sdl.window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                      cw * s, ch * s, flags);
        if (!sdl.window) {
            Complain("cannot open a window");
            return false;
        }
        sdl.renderer = SDL_CreateRenderer(sdl.window, -1, 0);
        if (!sdl.renderer) {
            Complain("cannot draw in the window");
            SDL_DestroyWindow(sdl.window);
            sdl.window = nullptr;
            return false;
        }
        sdl.canvasW = cw, sdl.canvasH = ch;
    } else if (!cfg.fullscreen && (cw != sdl.canvasW || ch != sdl.canvasH)) {
        SDL_SetWindowSize(sdl.window, cw * s, ch * s);
        sdl.canvasW = cw, sdl.canvasH = ch;
    }
    if (!SizeTexture(width, height)) return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(sdl.window, &info) && info.subsystem == SDL_SYSWM_X11)
        sdl.displayFd = ConnectionNumber(info.info.x11.display);
    SDL_ShowWindow(sdl.window);
    SDL_RaiseWindow(sdl.window);
    SDL_ShowCursor(SDL_DISABLE);  // the driver draws the program's cursor
    sdl.pointerShown = false;
    sdl.mustPump = true;
    Layout();
    return true;
}

static bool SizeTexture(int width, int height) {
    if (width != sdl.textureW || height != sdl.textureH || !sdl.texture) {
        if (sdl.texture) SDL_DestroyTexture(sdl.texture);
        sdl.texture = SDL_CreateTexture(sdl.renderer, SDL_PIXELFORMAT_ARGB8888,
                                        SDL_TEXTUREACCESS_STREAMING, width, height);
        sdl.textureW = width, sdl.textureH = height;
        if (!sdl.texture) {
            Complain("cannot draw in the window");
            return false;
        }
    }
    sdl.width = width, sdl.height = height;
    return true;
}

static void Close() {
    if (sdl.window) SDL_HideWindow(sdl.window);
    sdl.mustPump = true;
}

static void Present(const HostFrame& f) {
    if (!sdl.window || f.width <= 0 || f.height <= 0 || !SizeTexture(f.width, f.height)) return;
    int w = f.width, h = f.height;
    size_t n = size_t(w) * h;
    sdl.frame.assign(f.pixels, f.pixels + n);
    if (f.graphics) host->overlay(sdl.frame.data(), w, h, host->screen->colors);
    if (sdl.pointerShown == f.graphics) {
        SDL_ShowCursor(f.graphics ? SDL_DISABLE : SDL_ENABLE);
        sdl.pointerShown = !f.graphics;
    }
    sdl.argb.resize(n);
    for (size_t i = 0; i < n; i++) sdl.argb[i] = 0xFF000000u | f.palette[sdl.frame[i]];
    SDL_UpdateTexture(sdl.texture, nullptr, sdl.argb.data(), w * 4);
    Layout();
    SDL_Rect dst = {sdl.offsetX, sdl.offsetY, w * sdl.scale, h * sdl.scale};
    SDL_SetRenderDrawColor(sdl.renderer, 0, 0, 0, 255);
    SDL_RenderClear(sdl.renderer);
    SDL_RenderCopy(sdl.renderer, sdl.texture, nullptr, &dst);
    SDL_RenderPresent(sdl.renderer);
    sdl.mustPump = true;
}

static void PointerAt(int windowX, int windowY) {
    if (sdl.width <= 0) return;
    int x = (windowX - sdl.offsetX) / sdl.scale;
    int y = (windowY - sdl.offsetY) / sdl.scale;
    if (windowX < sdl.offsetX) x = 0;
    if (windowY < sdl.offsetY) y = 0;
    host->motion(x, y);  // clamped to the screen there
}

static int DriverButton(Uint8 sdlButton) {
    switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return -1;
    }
}

// Keys that give no text: control keys, and the extended keys that reach
// the program as 0 and a scan code.
static int DosKey(const SDL_Keysym& k) {
    switch (k.sym) {
    case SDLK_RETURN: case SDLK_KP_ENTER: return 13;
    case SDLK_ESCAPE: return 27;
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    case SDLK_UP: return kExtendedKey | 72;
    case SDLK_DOWN: return kExtendedKey | 80;
    case SDLK_LEFT: return kExtendedKey | 75;
    case SDLK_RIGHT: return kExtendedKey | 77;
    case SDLK_HOME: return kExtendedKey | 71;
    case SDLK_END: return kExtendedKey | 79;
    case SDLK_PAGEUP: return kExtendedKey | 73;
    case SDLK_PAGEDOWN: return kExtendedKey | 81;
    case SDLK_INSERT: return kExtendedKey | 82;
    case SDLK_DELETE: return kExtendedKey | 83;
    default: break;
    }
    if (k.sym >= SDLK_F1 && k.sym <= SDLK_F10) return kExtendedKey | (59 + (k.sym - SDLK_F1));
    if (k.sym == SDLK_F11) return kExtendedKey | 133;
    if (k.sym == SDLK_F12) return kExtendedKey | 134;
    if ((k.mod & KMOD_CTRL) && k.sym >= SDLK_a && k.sym <= SDLK_z) return 1 + (k.sym - SDLK_a);
    return -1;
}

// Text typed with the keyboard layout, UTF-8: each character as its PC
// code; characters the PC set has no code for are dropped.
static void TypeText(const char* text) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;) {
        uint32_t u = *p++;
        int more = u >= 0xF0 ? 3 : u >= 0xE0 ? 2 : u >= 0xC0 ? 1 : 0;
        if (more) u &= 0x3Fu >> more;
        for (; more > 0 && (*p & 0xC0) == 0x80; more--) u = u << 6 | (*p++ & 0x3F);
        if (more) continue;
        if (u >= 32 && u <= 126) host->typeKey(int(u));
        else if (u >= 0xA0 && host->pcFromUnicode(u) >= 128) host->typeKey(host->pcFromUnicode(u));
    }
}

static uint64_t Now();

static bool DisplayReadable(int timeoutMs) {
    pollfd p = {sdl.displayFd, POLLIN, 0};
    return poll(&p, 1, timeoutMs) > 0;
}

// Taking the host's events costs a dozen reads of the display connection,
// so an idle poll does it only when the connection has something (or after
// drawing, or every 250 ms to be safe); an idle poll costs one sleep on the
// connection.
static bool Pump() {
    if (!sdl.ok) return false;
    if (sdl.displayFd >= 0) {
        uint64_t now = Now();
        bool quiet = sdl.quietWait;
        sdl.quietWait = false;
        if (sdl.mustPump || now - sdl.pumpedAtMs >= 250 || (!quiet && DisplayReadable(0))) {
            SDL_PumpEvents();
            sdl.mustPump = false;
            sdl.pumpedAtMs = now;
        }
    } else if (!sdl.justPumped) {
        SDL_PumpEvents();
    }
    sdl.justPumped = false;
    bool any = false;
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        switch (e.type) {
        case SDL_QUIT:
            host->requestClose();
            any = true;
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                host->requestClose();
                any = true;
            } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                       e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                host->frameLost();
            }
            break;
        case SDL_MOUSEMOTION:
            PointerAt(e.motion.x, e.motion.y);
            any = true;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            PointerAt(e.button.x, e.button.y);
            host->button(DriverButton(e.button.button), e.type == SDL_MOUSEBUTTONDOWN);
            any = true;
            // The rest waits for the next poll, so that a program polling
            // the button state sees every press, however quick the click.
            if (e.type == SDL_MOUSEBUTTONDOWN) return true;
            break;
        case SDL_KEYDOWN:
            if (int code = DosKey(e.key.keysym); code >= 0) host->typeKey(code);
            any = true;
            break;
        case SDL_TEXTINPUT:
            TypeText(e.text.text);
            any = true;
            break;
        default:
            break;
        }
    }
    return any;
}

static void Wait(uint32_t ms) {
    if (!sdl.ok) {
        SDL_Delay(ms);
    } else if (sdl.displayFd >= 0) {
        if (!SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) sdl.quietWait = !DisplayReadable(int(ms));
    } else {
        SDL_WaitEventTimeout(nullptr, int(ms));  // takes the host's events as it ends
        sdl.justPumped = true;
    }
}

static void WaitFor(int fd, uint32_t ms) {
    if (sdl.ok && SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return;
    pollfd p[2] = {{fd, POLLIN, 0}, {sdl.ok ? sdl.displayFd : -1, POLLIN, 0}};
    if (sdl.ok && sdl.displayFd < 0) {
        // No connection to wait on: look at the host in short slices.
        SDL_PumpEvents();
        poll(p, 1, int(std::min<uint32_t>(ms, 10)));
        return;
    }
    int n = poll(p, 2, int(ms));
    if (n > 0 && (p[1].revents & POLLIN)) sdl.mustPump = true;
}

static uint64_t Now() {
    static const auto start = std::chrono::steady_clock::now();
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start).count());
}

static uint32_t FrameMs() { return sdl.frameMs; }

static const HostBackend sdlBackend = {Probe, Open, Close, Present, Pump, Wait, WaitFor, Now, FrameMs, false};

extern "C" __attribute__((visibility("default"))) const HostBackend* QebWindowBackend(const WindowHostCalls* calls) {
    host = calls;
    return &sdlBackend;
}
