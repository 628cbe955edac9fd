// The terminal's three layers share libvterm's handle: the cells
// (terminal_cells.cpp) draw its state on the text screen, the feed
// (terminal_feed.cpp) hands it the child's bytes made safe, and the
// pseudo-terminal (terminal.cpp) runs the child. Internal to the room.
#pragma once

#include <vterm.h>

#include <cstddef>

#include "console/textscreen.h"

// --- the cells ---
// A fresh libvterm drawing on screen from its cursor on; what it answers
// (cursor reports, keys) goes to output. False when none can be made.
bool TermCellsOpen(TextScreen* screen, void (*output)(const char* s, size_t len, void* user));
// The screen the child had before its alternate screen given back, the
// library freed; nothing is drawn any more.
void TermCellsClose();
VTerm* TermVt();             // null while the cells are closed
TextScreen* TermText();      // the screen drawn on, null while closed
int TermLastGlyphWidth();    // of the last glyph drawn, which REP repeats
void TermCellsFlush();       // the text screen told of a change, with the cursor

// --- the feed ---
void TermFeedReset();        // for a fresh terminal: between sequences, no margins
// One read of the child's output onto the terminal (jump scrolled when
// jumpScroll and it is plain text of many lines).
void TermFeed(const char* b, size_t n, bool jumpScroll);
