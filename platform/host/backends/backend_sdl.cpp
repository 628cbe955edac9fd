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

struct Frame {
    int top = 0, left = 0, bottom = 0, right = 0;  // the decorations around the window
};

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
    bool managed = true;         // a window manager runs
    bool fullscreen = false;     // the window covers the display now
    bool scaleLowered = false;   // the --scale that did not fit was said
    int windowScale = 1;         // the scale and decorations the window was placed with
    Frame decorations;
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

// --- the window's size and place ---------------------------------------

// True when a window manager runs on the X display: it announces itself on
// the root window. Without one, nobody draws decorations or honours a
// request for full screen, so the backend places the window itself.
static bool WindowManagerRuns() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!sdl.window || !SDL_GetWindowWMInfo(sdl.window, &info) || info.subsystem != SDL_SYSWM_X11)
        return true;  // not X: the compositor always manages windows
    Display* dpy = info.info.x11.display;
    Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = XGetWindowProperty(dpy, DefaultRootWindow(dpy), check, 0, 1, False, AnyPropertyType,
                                    &type, &format, &count, &after, &data) == Success &&
                 data && count == 1;
    if (data) XFree(data);
    return found;
}

// The decorations the window manager put around the window, waited for a
// moment after the window is first shown (they come as a property).
static Frame Decorations(bool wait) {
    Frame f;
    if (!sdl.managed) return f;
    uint64_t until = SDL_GetTicks64() + (wait ? 1000 : 0);
    do {
        SDL_PumpEvents();
        if (SDL_GetWindowBordersSize(sdl.window, &f.top, &f.left, &f.bottom, &f.right) == 0 &&
            f.top + f.left + f.bottom + f.right > 0)
            return f;
        if (wait) SDL_Delay(10);
    } while (SDL_GetTicks64() < until);
    // A manager that has not said: room for a usual title bar.
    f = Frame();
    f.top = 32;
    return f;
}

static SDL_Rect DisplayArea(bool usable) {
    int index = sdl.window ? SDL_GetWindowDisplayIndex(sdl.window) : 0;
    if (index < 0) index = 0;
    SDL_Rect r = {0, 0, 640, 480};
    if (usable) {
        if (SDL_GetDisplayUsableBounds(index, &r) != 0) SDL_GetDisplayBounds(index, &r);
    } else {
        SDL_GetDisplayBounds(index, &r);
    }
    return r;
}

// The largest whole scale at which width x height with its decorations fits
// the display's usable area.
static int FittingScale(int width, int height, const Frame& f) {
    SDL_Rect r = DisplayArea(true);
    int s = std::min((r.w - f.left - f.right) / width, (r.h - f.top - f.bottom) / height);
    return s < 1 ? 1 : s;
}

// The window at scale s, centred in the usable area with its decorations.
static void PlaceWindow(int s, const Frame& f) {
    sdl.windowScale = s;
    sdl.decorations = f;
    SDL_Rect r = DisplayArea(true);
    int w = sdl.canvasW * s, h = sdl.canvasH * s;
    int outerW = w + f.left + f.right, outerH = h + f.top + f.bottom;
    int x = r.x + f.left + std::max(0, (r.w - outerW) / 2);
    int y = r.y + f.top + std::max(0, (r.h - outerH) / 2);
    SDL_SetWindowSize(sdl.window, w, h);
    SDL_SetWindowPosition(sdl.window, x, y);
}

// The scale of the window: the one asked for when it fits, else the
// largest that does (said once); without one asked for, the largest.
static int WindowScale(const Frame& f) {
    const HostSettings& cfg = host->config();
    int fits = FittingScale(sdl.canvasW, sdl.canvasH, f);
    if (cfg.scale <= 0) return fits;
    if (cfg.scale > fits) {
        if (!sdl.scaleLowered)
            std::fprintf(stderr, "%s: --scale %d does not fit the display; using %d\n",
                         cfg.title.c_str(), cfg.scale, fits);
        sdl.scaleLowered = true;
        return fits;
    }
    return cfg.scale;
}

// Full screen covers the whole display: the window manager's full-screen
// state when one runs, otherwise a window without decorations over it.
static void SetFullscreen(bool on) {
    if (!sdl.window || on == sdl.fullscreen) return;
    sdl.fullscreen = on;
    host->noteFullscreen(on);
    if (on) {
        if (sdl.managed) {
            SDL_SetWindowFullscreen(sdl.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        } else {
            SDL_Rect r = DisplayArea(false);
            SDL_SetWindowBordered(sdl.window, SDL_FALSE);
            SDL_SetWindowSize(sdl.window, r.w, r.h);
            SDL_SetWindowPosition(sdl.window, r.x, r.y);
        }
    } else {
        // Back to the window as it was placed, with the decorations it had.
        if (sdl.managed) SDL_SetWindowFullscreen(sdl.window, 0);
        else SDL_SetWindowBordered(sdl.window, SDL_TRUE);
        PlaceWindow(sdl.windowScale, sdl.decorations);
    }
    host->frameLost();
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
    bool canvasChanged = cw != sdl.canvasW || ch != sdl.canvasH;
    sdl.canvasW = cw, sdl.canvasH = ch;
    if (!sdl.window) {
        // First at a guess of the decorations, hidden until placed.
        Frame guess;
        guess.top = 32;
        int s = cfg.scale > 0 ? std::min(cfg.scale, FittingScale(cw, ch, Frame()))
                              : FittingScale(cw, ch, guess);
        sdl.window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                      cw * s, ch * s, SDL_WINDOW_HIDDEN);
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
        sdl.managed = WindowManagerRuns();
        SDL_ShowWindow(sdl.window);
        Frame f = Decorations(true);
        PlaceWindow(WindowScale(f), f);
        if (cfg.fullscreen) SetFullscreen(true);
    } else if (!sdl.fullscreen && canvasChanged) {
        PlaceWindow(WindowScale(sdl.decorations), sdl.decorations);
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

// Alt+Enter: full screen and back. PrintScreen, or Ctrl+F12 where the
// desktop takes PrintScreen for itself: the screen as a picture.
static bool IsFullscreenKey(const SDL_Keysym& k) {
    return (k.sym == SDLK_RETURN || k.sym == SDLK_KP_ENTER) && (k.mod & KMOD_ALT) &&
           !(k.mod & (KMOD_CTRL | KMOD_SHIFT));
}

static bool IsCaptureKey(const SDL_Keysym& k) {
    return k.sym == SDLK_PRINTSCREEN || (k.sym == SDLK_F12 && (k.mod & KMOD_CTRL));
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
            // The window's own keys are the host's and never reach the program.
            if (IsFullscreenKey(e.key.keysym)) {
                if (!e.key.repeat) SetFullscreen(!sdl.fullscreen);
            } else if (IsCaptureKey(e.key.keysym)) {
                if (!e.key.repeat) host->captureScreen();
            } else if (int code = DosKey(e.key.keysym); code >= 0) {
                host->typeKey(code);
            }
            any = true;
            break;
        case SDL_MOUSEWHEEL: {
            // Away from the user scrolls up: the driver counts that negative.
            int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? e.wheel.y : -e.wheel.y;
            if (notches != 0) host->wheel(notches);
            any = true;
            break;
        }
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

// A graphical child opens its own window where this one is, so the window
// hides meanwhile and comes back at the same place.
static struct {
    bool lent = false;
    int x = 0, y = 0;
} lent;

static bool Lend(WindowPlace& place) {
    if (!sdl.window || !(SDL_GetWindowFlags(sdl.window) & SDL_WINDOW_SHOWN)) return false;
    SDL_GetWindowPosition(sdl.window, &lent.x, &lent.y);
    int w = 0, h = 0;
    SDL_GetWindowSize(sdl.window, &w, &h);
    place.x = lent.x + sdl.offsetX;
    place.y = lent.y + sdl.offsetY;
    place.width = w - 2 * sdl.offsetX;
    place.height = h - 2 * sdl.offsetY;
    place.scale = sdl.scale;
    place.fullscreen = sdl.fullscreen;
    SDL_HideWindow(sdl.window);
    SDL_PumpEvents();
    lent.lent = true;
    return true;
}

static void TakeBack() {
    if (!sdl.window || !lent.lent) return;
    lent.lent = false;
    SDL_ShowWindow(sdl.window);
    if (!sdl.fullscreen) SDL_SetWindowPosition(sdl.window, lent.x, lent.y);
    SDL_RaiseWindow(sdl.window);
    sdl.mustPump = true;
    host->frameLost();
}

static const HostBackend sdlBackend = {Probe, Open, Close, Present, Pump, Wait, WaitFor, Now, FrameMs, Lend, TakeBack, false};

extern "C" __attribute__((visibility("default"))) const HostBackend* QebWindowBackend(const WindowHostCalls* calls) {
    host = calls;
    return &sdlBackend;
}
