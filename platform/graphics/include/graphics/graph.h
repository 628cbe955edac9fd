// The graphics library the programs draw through: a 640-column screen of
// colour numbers, fill patterns, lines, viewports, images and two fonts.
// Drawing goes into the screen buffer of screen.h; a host backend shows it.
#pragma once

#include <cstdint>
#include <string_view>

// Driver numbers that detection reports and initgraph takes.
enum GraphDriver {
    DETECT = 0, CGA = 1, MCGA = 2, EGA = 3, EGA64 = 4, EGAMONO = 5,
    IBM8514 = 6, HERCMONO = 7, ATT400 = 8, VGA = 9, PC3270 = 10,
};

// Modes of the drivers this library carries.
enum GraphMode {
    CGAHI = 4,                       // 640x200, 2 colours
    EGALO = 0, EGAHI = 1,            // EGAHI: 640x350, 16 colours
    EGA64LO = 0, EGA64HI = 1,        // EGA64HI: 640x350, 16 colours
    VGALO = 0, VGAMED = 1, VGAHI = 2,  // VGAHI: 640x480, 16 colours
    IBM8514LO = 0, IBM8514HI = 1,    // 640x480 / 1024x768, 256 colours
    HERCMONOHI = 0,                  // 720x348, 2 colours
};

// graphresult codes.
enum GraphError {
    grOk = 0, grNoInitGraph = -1, grNotDetected = -2, grFileNotFound = -3,
    grInvalidDriver = -4, grNoLoadMem = -5, grNoScanMem = -6, grNoFloodMem = -7,
    grFontNotFound = -8, grNoFontMem = -9, grInvalidMode = -10, grError = -11,
    grIOerror = -12, grInvalidFont = -13, grInvalidFontNum = -14,
    grInvalidDeviceNum = -15, grInvalidVersion = -18,
};

enum FillStyle {
    EMPTY_FILL = 0, SOLID_FILL, LINE_FILL, LTSLASH_FILL, SLASH_FILL, BKSLASH_FILL,
    LTBKSLASH_FILL, HATCH_FILL, XHATCH_FILL, INTERLEAVE_FILL, WIDE_DOT_FILL,
    CLOSE_DOT_FILL,
};

enum PutOp { COPY_PUT = 0, XOR_PUT = 1, OR_PUT = 2, AND_PUT = 3, NOT_PUT = 4 };
enum Font { DEFAULT_FONT = 0, SMALL_FONT = 2 };
enum TextDirection { HORIZ_DIR = 0, VERT_DIR = 1 };

struct ViewPortType {
    int left, top, right, bottom;
    int clip;
};

// Driver and font blocks held in memory; pass them to the register calls.
extern const unsigned char EGAVGA_driver[];
extern const unsigned char IBM8514_driver[];
extern const unsigned char small_font[];

// Start-up and shutdown.
int registerbgidriver(const void* driver);  // driver number, or negative
int registerbgifont(const void* font);      // font number, or negative
void detectgraph(int* graphdriver, int* graphmode);
void initgraph(int* graphdriver, int* graphmode, const char* pathtodriver);
int graphresult();  // last error; reading it resets it to grOk
const char* grapherrormsg(int errorcode);
void closegraph();

// Screen metrics.
int getmaxx();
int getmaxy();
int getmaxcolor();

// Viewport; later coordinates are relative to its top left.
void setviewport(int left, int top, int right, int bottom, int clip);
void getviewsettings(ViewPortType* viewport);
void cleardevice();
void clearviewport();

// Colours, fills and lines.
void setcolor(int color);
int getcolor();
void setfillstyle(int pattern, int color);
void fillpoly(int numpoints, const int* polypoints);  // x, y pairs
void moveto(int x, int y);
void moverel(int dx, int dy);
void lineto(int x, int y);
int getx();
int gety();
void line(int x1, int y1, int x2, int y2);
void rectangle(int left, int top, int right, int bottom);
unsigned getpixel(int x, int y);
void putpixel(int x, int y, int color);

// Images.
unsigned imagesize(int left, int top, int right, int bottom);
void getimage(int left, int top, int right, int bottom, void* bitmap);
void putimage(int left, int top, const void* bitmap, int op);

// Text, placed by its top left corner.
void settextstyle(int font, int direction, int charsize);
void outtextxy(int x, int y, std::string_view text);
void outtext(std::string_view text);
int textwidth(std::string_view text);
int textheight(std::string_view text);
