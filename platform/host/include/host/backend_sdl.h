// The SDL2 window backend (host/backends/backend_sdl.cpp), the window a
// program's main names with MachineSetWindow.
#pragma once

#include "host/hostbackend.h"

extern const HostBackend sdlBackend;
