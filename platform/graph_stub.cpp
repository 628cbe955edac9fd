// Placeholder until the graphics library lands: links, draws nothing.
#include "platform/graph.h"
// Detection, screen limits and viewport agree on a fixed 640 by 480 screen of 16 colours, and
// graphresult reports no error, so a caller's start-up code runs through. No call keeps state:
// getcolor and getx return 0 whatever was set.
const unsigned char EGAVGA_driver[1] = {0};
const unsigned char IBM8514_driver[1] = {0};
const unsigned char small_font[1] = {0};
// Not negative, so a caller that tests for a negative error code goes on.
int registerbgidriver(const void*) { return 0; }
int registerbgifont(const void*) { return 0; }
// Both pointers are written without a test, so neither may be null.
void detectgraph(int* d, int* m) { *d = VGA; *m = VGAHI; }
void initgraph(int*, int*, const char*) {}
int graphresult() { return 0; }
const char* grapherrormsg(int) { return ""; }
void closegraph() {}
int getmaxx() { return 639; }
int getmaxy() { return 479; }
int getmaxcolor() { return 15; }
void setviewport(int, int, int, int, int) {}
void getviewsettings(ViewPortType* v) { *v = {0, 0, 639, 479, 1}; }
void cleardevice() {}
void clearviewport() {}
void setcolor(int) {}
int getcolor() { return 0; }
void setfillstyle(int, int) {}
void fillpoly(int, const int*) {}
void moveto(int, int) {}
void moverel(int, int) {}
void lineto(int, int) {}
int getx() { return 0; }
int gety() { return 0; }
void line(int, int, int, int) {}
void rectangle(int, int, int, int) {}
unsigned getpixel(int, int) { return 0; }
void putpixel(int, int, int) {}
unsigned imagesize(int, int, int, int) { return 6; }
// The caller's buffer is left as it was.
void getimage(int, int, int, int, void*) {}
void putimage(int, int, const void*, int) {}
void settextstyle(int, int, int) {}
void outtextxy(int, int, std::string_view) {}
void outtext(std::string_view) {}
int textwidth(std::string_view) { return 0; }
int textheight(std::string_view) { return 0; }
