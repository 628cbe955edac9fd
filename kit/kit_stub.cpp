// Placeholder until the desktop kit lands.
#include "kit/kit.h"
// Lets callers of the kit link and run without graphics: the drawing and start-up bodies do
// nothing and leave the fields of KitState as they were.
void StartGraphics() {}
void ResetViewport() {}
void FillBox(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t) {}
void InvertBox(int16_t, int16_t, int16_t, int16_t) {}
void BevelPanel(int16_t, int16_t, int16_t, int16_t, int16_t) {}
void CornerTopLeft(int16_t, int16_t, int16_t) {}
void CornerTopRight(int16_t, int16_t, int16_t) {}
void CornerBottomLeft(int16_t, int16_t, int16_t) {}
void CornerBottomRight(int16_t, int16_t, int16_t) {}
void DrawWindowFrame(int16_t, int16_t, int16_t, int16_t) {}
void OpenDialog(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, std::string_view) {}
void EditLine(int16_t, int16_t, ShortString<255>&) {}
void ReportIoError(int) {}
// Letter case stays as given, so "a.com" comes back as "a.com".
ShortString<255> UpperCase(std::string_view t) { return ShortString<255>(t); }
// The size test runs first so empty text is never indexed; without the cast, a signed char would
// hold FF as -1, never 255.
bool IsCancelValue(std::string_view t) { return t.size() == 1 && (unsigned char)t[0] == 255; }
void BuildFileList() {}
void DetectDrives() {}
void DrawDriveBar() {}
void DrawDriveIcon(int16_t, int16_t, std::string_view) {}
// The extern declarations in kit.h give these const arrays external linkage.
const uint8_t folderImage[1] = {}, batchImage[1] = {}, programImage[1] = {}, docImage[1] = {}, highlightImage[1] = {};
void DrawFileIcon(int16_t, int16_t, FileEntry) {}
void DrawIconGrid() {}
void DrawDesktop() {}
void DrawWorkArea() {}
