// The SDL2 window backend: one window titled with the program's name, the
// screen integer-scaled by the largest whole factor that fits the window
// and centred on black (the window can be resized, maximised, made full
// screen), the mouse cursor drawn over each frame, the host pointer hidden
// over it. Frames are written straight into the window's own surface, a
// shared-memory image on X: no renderer, so no OpenGL and its software
// rasteriser for a picture of 16 colours.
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
    SDL_Surface* surface = nullptr;  // the window's surface the last frame went to
    int surfaceW = 0, surfaceH = 0;
    bool wholeWindow = true;     // the border around the picture must be painted again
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
    std::vector<uint8_t> row;    // one screen row in the surface's pixels, scaled across
    int placedW = 0, placedH = 0;  // the window's size before full screen
} sdl;

// The window while a graphical child has its place (see Lend).
static struct {
    bool lent = false;
    int x = 0, y = 0, w = 0, h = 0;
} lent;

static void Complain(const char* what) {
    std::fprintf(stderr, "%s: %s: %s\n", host->config().title.c_str(), what, SDL_GetError());
}

static bool Probe() {
    if (sdl.triedInit) return sdl.ok;
    sdl.triedInit = true;
    // SIGTERM is the machine's to handle: it ends the program like a close.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The window surface as a plain image (on X a shared-memory one), not
    // a texture of an OpenGL context that SDL would otherwise try first.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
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

// The window of w x h, centred in the usable area with its decorations.
static void PlaceWindowSized(int w, int h, const Frame& f) {
    sdl.decorations = f;
    SDL_Rect r = DisplayArea(true);
    int outerW = w + f.left + f.right, outerH = h + f.top + f.bottom;
    int x = r.x + f.left + std::max(0, (r.w - outerW) / 2);
    int y = r.y + f.top + std::max(0, (r.h - outerH) / 2);
    SDL_SetWindowSize(sdl.window, w, h);
    SDL_SetWindowPosition(sdl.window, x, y);
    sdl.wholeWindow = true;
}

// The window at scale s, centred.
static void PlaceWindow(int s, const Frame& f) {
    sdl.windowScale = s;
    PlaceWindowSized(sdl.canvasW * s, sdl.canvasH * s, f);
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
        // The size the user gave the window, for the way back.
        SDL_GetWindowSize(sdl.window, &sdl.placedW, &sdl.placedH);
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
        if (sdl.placedW > 0 && sdl.placedH > 0) PlaceWindowSized(sdl.placedW, sdl.placedH, sdl.decorations);
        else PlaceWindow(sdl.windowScale, sdl.decorations);
    }
    sdl.wholeWindow = true;
    host->frameLost();
}

// Where the screen goes in a window of ow x oh: the largest whole scale at
// which the canvas (the largest screen the machine shows) fits, so text
// screen and graphics share one scale, and the screen centred.
static void Layout(int ow, int oh) {
    if (sdl.width <= 0 || sdl.height <= 0) return;
    int cw = std::max(sdl.canvasW, sdl.width), ch = std::max(sdl.canvasH, sdl.height);
    int s = std::min(ow / cw, oh / ch);
    s = s < 1 ? 1 : s;
    int x = (ow - sdl.width * s) / 2, y = (oh - sdl.height * s) / 2;
    if (s != sdl.scale || x != sdl.offsetX || y != sdl.offsetY) sdl.wholeWindow = true;
    sdl.scale = s, sdl.offsetX = x, sdl.offsetY = y;
}

static void LayoutForWindow() {
    int ow = 0, oh = 0;
    SDL_GetWindowSizeInPixels(sdl.window, &ow, &oh);
    Layout(ow, oh);
}

// Opens the window (sized for the largest screen the machine shows, so it
// keeps its size as text screen and graphics take turns) for a screen of
// width x height.
static void SettleAt(int x, int y);

static bool Open(int width, int height, const char* title) {
    if (!Probe() || width <= 0 || height <= 0) return false;
    const HostSettings& cfg = host->config();
    int cw = std::max(width, cfg.canvasWidth), ch = std::max(height, cfg.canvasHeight);
    bool canvasChanged = cw != sdl.canvasW || ch != sdl.canvasH;
    sdl.canvasW = cw, sdl.canvasH = ch;
    if (!sdl.window && cfg.placed && !cfg.place.fullscreen && !cfg.fullscreen) {
        // In the place of the parent's window, which it lent for the time.
        const WindowPlace& p = cfg.place;
        sdl.window = SDL_CreateWindow(title, p.x, p.y, p.width, p.height, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
        if (!sdl.window) {
            Complain("cannot open a window");
            return false;
        }
        sdl.managed = WindowManagerRuns();
        sdl.windowScale = p.scale;
        SDL_ShowWindow(sdl.window);
        SettleAt(p.x, p.y);
        sdl.decorations = Decorations(false);
    } else if (!sdl.window) {
        // First at a guess of the decorations, hidden until placed.
        Frame guess;
        guess.top = 32;
        int s = cfg.scale > 0 ? std::min(cfg.scale, FittingScale(cw, ch, Frame()))
                              : FittingScale(cw, ch, guess);
        sdl.window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                      cw * s, ch * s, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
        if (!sdl.window) {
            Complain("cannot open a window");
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
    // Smaller than the canvas at scale 1 the picture would be cut.
    SDL_Rect area = DisplayArea(true);
    if (cw <= area.w && ch <= area.h) SDL_SetWindowMinimumSize(sdl.window, cw, ch);
    sdl.width = width, sdl.height = height;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(sdl.window, &info) && info.subsystem == SDL_SYSWM_X11)
        sdl.displayFd = ConnectionNumber(info.info.x11.display);
    if (!lent.lent) {
        SDL_ShowWindow(sdl.window);
        SDL_RaiseWindow(sdl.window);
    }
    SDL_ShowCursor(SDL_DISABLE);  // the driver draws the program's cursor
    sdl.pointerShown = false;
    sdl.mustPump = true;
    sdl.wholeWindow = true;
    LayoutForWindow();
    return true;
}

static void Close() {
    if (sdl.window) SDL_HideWindow(sdl.window);
    sdl.mustPump = true;
}

// One pixel of the surface's format from its mapped value.
static inline void PutPixel(uint8_t* p, uint32_t v, int bytes) {
    switch (bytes) {
    case 4: std::memcpy(p, &v, 4); break;
    case 2: { uint16_t s = uint16_t(v); std::memcpy(p, &s, 2); break; }
    case 1: *p = uint8_t(v); break;
    default: std::memcpy(p, &v, size_t(bytes)); break;  // 3: the low bytes, little-endian
    }
}

// The frame goes into the window's surface, each screen pixel a square of
// scale x scale, the border black; only the picture is sent again unless
// the window changed.
static void Present(const HostFrame& f) {
    if (!sdl.window || lent.lent || f.width <= 0 || f.height <= 0) return;
    int w = f.width, h = f.height;
    if (w != sdl.width || h != sdl.height) sdl.wholeWindow = true;
    sdl.width = w, sdl.height = h;
    SDL_Surface* surf = SDL_GetWindowSurface(sdl.window);
    if (!surf) {
        static bool said = false;
        if (!said) Complain("cannot draw in the window");
        said = true;
        return;
    }
    if (surf != sdl.surface || surf->w != sdl.surfaceW || surf->h != sdl.surfaceH) sdl.wholeWindow = true;
    sdl.surface = surf, sdl.surfaceW = surf->w, sdl.surfaceH = surf->h;
    Layout(surf->w, surf->h);
    const uint8_t* pixels = f.pixels;
    if (f.graphics) {
        sdl.frame.assign(f.pixels, f.pixels + size_t(w) * h);
        host->overlay(sdl.frame.data(), w, h, host->screen->colors);
        pixels = sdl.frame.data();
    }
    if (sdl.pointerShown == f.graphics) {
        SDL_ShowCursor(f.graphics ? SDL_DISABLE : SDL_ENABLE);
        sdl.pointerShown = !f.graphics;
    }
    if (SDL_MUSTLOCK(surf) && SDL_LockSurface(surf) != 0) return;
    bool whole = sdl.wholeWindow;
    if (whole) SDL_FillRect(surf, nullptr, SDL_MapRGB(surf->format, 0, 0, 0));
    uint32_t mapped[256];
    for (int i = 0; i < 256; i++) {
        uint32_t c = f.palette[i < 16 || f.graphics ? i : 0];
        mapped[i] = SDL_MapRGB(surf->format, uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c));
    }
    const int s = sdl.scale, bytes = surf->format->BytesPerPixel;
    // The part of the picture inside the surface (a window smaller than
    // the picture at scale 1 shows its middle).
    int x0 = std::max(0, -sdl.offsetX), x1 = std::min(w * s, surf->w - sdl.offsetX);
    int y0 = std::max(0, -sdl.offsetY), y1 = std::min(h * s, surf->h - sdl.offsetY);
    if (x1 > x0 && y1 > y0) {
        size_t rowBytes = size_t(x1 - x0) * bytes;
        sdl.row.resize(size_t(w) * s * bytes + 4);
        int lastY = -1;
        uint8_t* firstCopy = nullptr;
        for (int hy = y0; hy < y1; hy++) {
            int y = hy / s;
            uint8_t* out = static_cast<uint8_t*>(surf->pixels) + size_t(sdl.offsetY + hy) * surf->pitch +
                           size_t(sdl.offsetX + x0) * bytes;
            if (y == lastY) {
                std::memcpy(out, firstCopy, rowBytes);
                continue;
            }
            const uint8_t* in = pixels + size_t(y) * w;
            uint8_t* r = sdl.row.data();
            if (s == 1 && bytes == 4) {
                for (int x = 0; x < w; x++) std::memcpy(r + size_t(x) * 4, &mapped[in[x]], 4);
            } else {
                for (int x = 0; x < w; x++)
                    for (int k = 0; k < s; k++) PutPixel(r + (size_t(x) * s + k) * bytes, mapped[in[x]], bytes);
            }
            std::memcpy(out, r + size_t(x0) * bytes, rowBytes);
            lastY = y, firstCopy = out;
        }
    }
    if (SDL_MUSTLOCK(surf)) SDL_UnlockSurface(surf);
    if (whole) {
        SDL_UpdateWindowSurface(sdl.window);
    } else {
        SDL_Rect pic = {sdl.offsetX + x0, sdl.offsetY + y0, x1 - x0, y1 - y0};
        SDL_UpdateWindowSurfaceRects(sdl.window, &pic, 1);
    }
    sdl.wholeWindow = false;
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
            } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                // The mouse maps through the new scale from now on.
                sdl.wholeWindow = true;
                LayoutForWindow();
                host->frameLost();
            } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
                sdl.wholeWindow = true;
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
                bool paging = e.key.keysym.sym == SDLK_PAGEUP || e.key.keysym.sym == SDLK_PAGEDOWN;
                host->typeKey(paging && (e.key.keysym.mod & KMOD_SHIFT) ? kShiftedKey | code : code);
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

// A window just shown is framed by the manager a moment later, which may
// move it by its decorations: it is put back at (x, y) until it stays
// there (or a quarter of a second passes).
static void SettleAt(int x, int y) {
    if (!sdl.managed) return;
    uint64_t until = SDL_GetTicks64() + 250;
    for (int n = 0; SDL_GetTicks64() < until; n++) {
        SDL_PumpEvents();
        int ax = 0, ay = 0;
        SDL_GetWindowPosition(sdl.window, &ax, &ay);
        if (ax == x && ay == y && n >= 2) return;
        if (ax != x || ay != y) SDL_SetWindowPosition(sdl.window, x, y);
        SDL_Delay(10);
    }
}

// A graphical child opens its own window where this one is (its inside:
// the top left and size of the area the picture is centred in), so the
// window hides meanwhile and comes back at the same place and size.
static bool Lend(WindowPlace& place) {
    if (!sdl.window || lent.lent || !(SDL_GetWindowFlags(sdl.window) & SDL_WINDOW_SHOWN)) return false;
    SDL_GetWindowPosition(sdl.window, &lent.x, &lent.y);
    SDL_GetWindowSize(sdl.window, &lent.w, &lent.h);
    place.x = lent.x;
    place.y = lent.y;
    place.width = lent.w;
    place.height = lent.h;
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
    if (!sdl.fullscreen) {
        SDL_SetWindowSize(sdl.window, lent.w, lent.h);
        SDL_SetWindowPosition(sdl.window, lent.x, lent.y);
    }
    SDL_ShowWindow(sdl.window);
    if (!sdl.fullscreen) SettleAt(lent.x, lent.y);
    SDL_RaiseWindow(sdl.window);
    sdl.mustPump = true;
    sdl.wholeWindow = true;
    host->frameLost();
}

static const HostBackend sdlBackend = {Probe, Open, Close, Present, Pump, Wait, WaitFor, Now, FrameMs, Lend, TakeBack, false};

extern "C" __attribute__((visibility("default"))) const HostBackend* QebWindowBackend(const WindowHostCalls* calls) {
    host = calls;
    return &sdlBackend;
}
