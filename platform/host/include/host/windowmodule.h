// A window backend built as a module of its own (a shared object the host
// opens only when a window is to be shown, so that a run without one never
// loads the window system's libraries): what the module reaches of the host,
// handed to it at loading, and the one entry the host looks it up by.
#pragma once

#include <cstdint>

#include "dos/screen.h"
#include "host/hostbackend.h"

struct WindowHostCalls {
    const HostSettings& (*config)();
    void (*typeKey)(int key);        // HostTypeKey
    void (*requestClose)();          // HostRequestClose
    void (*frameLost)();             // HostFrameLost
    void (*motion)(int x, int y);    // the mouse driver's, in screen pixels
    void (*button)(int button, bool down);
    void (*wheel)(int notches);      // towards the user positive
    void (*captureScreen)();         // HostCaptureScreen, the capture key
    void (*noteFullscreen)(bool on); // HostNoteFullscreen, after Alt+Enter
    void (*overlay)(uint8_t* pixels, int width, int height, int colors);
    uint8_t (*pcFromUnicode)(uint32_t unicode);  // the PC character of a typed one
    ScreenBuffer* screen;
};

// The module's entry: keeps calls (which outlive it) and gives its backend.
using WindowModuleEntry = const HostBackend* (*)(const WindowHostCalls* calls);
constexpr const char* kWindowModuleEntry = "QebWindowBackend";
