// The desktop kit: everything both programs draw with. Graphics start-up,
// primitives, dialogs and messages, the file list, drives, icons and the
// whole desktop picture, over the fields of KitState.
#pragma once

#include <cstdint>
#include <string_view>

#include "kit/kitstate.h"
#include "dos/shortstring.h"

// Graphics start-up and screen metrics.
void StartGraphics();                  // ends the program with 1 on failure
void ResetViewport();

// Drawing primitives; coordinates relative to the current viewport.
void FillBox(int16_t x, int16_t y, int16_t w, int16_t h, int16_t border, int16_t style, int16_t fill);
void InvertBox(int16_t x, int16_t y, int16_t w, int16_t h);
void BevelPanel(int16_t x, int16_t y, int16_t w, int16_t h, int16_t colour);
// A panel with a solid face of colour inside its edges (w and h at least 4):
// the same pixels as BevelPanel followed by FillBox(x + 2, y + 2, w - 4,
// h - 4, colour, SOLID_FILL, colour), without the pattern underneath.
void SolidBevelPanel(int16_t x, int16_t y, int16_t w, int16_t h, int16_t colour);
void CornerTopLeft(int16_t x, int16_t y, int16_t colour);
void CornerTopRight(int16_t x, int16_t y, int16_t colour);
void CornerBottomLeft(int16_t x, int16_t y, int16_t colour);
void CornerBottomRight(int16_t x, int16_t y, int16_t colour);
void DrawWindowFrame(int16_t x, int16_t y, int16_t w, int16_t h);
void DrawFrameEdges(int16_t x, int16_t y, int16_t w, int16_t h);  // the frame without its backdrop

// Dialogs, messages and text entry.
void OpenDialog(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t fill, int16_t text, std::string_view title);
void EditLine(int16_t x, int16_t y, ShortString<255>& text);
void ReportIoError(int code);
ShortString<255> UpperCase(std::string_view text);
bool IsCancelValue(std::string_view text);  // the length-1 text of code 255
inline constexpr std::string_view kCancelValue("\xff", 1);  // what Esc gives
std::string_view IoErrorText(int code);     // ReportIoError's text; empty for 0

// File list.
void BuildFileList();

// Drives.
void DetectDrives();
void DrawDriveBar();
void DrawDriveIcon(int16_t x, int16_t y, std::string_view letter);

// File icons and the icon grid.
extern const uint8_t folderImage[], batchImage[], programImage[], docImage[], highlightImage[];
void DrawFileIcon(int16_t x, int16_t y, FileEntry entry);
std::string_view FileType(const FileEntry& entry);  // up to 3 characters after the dot
void DrawIconGrid();

// Desktop drawing.
void DrawDesktop();
void DrawWorkArea();
// A status text: prefix, the bytes in whole kilobytes, "k" ("SIZE: 1423k").
ShortString<40> KilobyteText(std::string_view prefix, int64_t bytes);
