// Graphics start-up: registers the drivers and the font held in memory,
// picks the mode for the detected adapter and derives the screen metrics
// every drawing routine of the kit relies on.
#include <string_view>

#include "kit/kit.h"
#include "dos/dos.h"
#include "graphics/graph.h"

void StartGraphics() {
    // Start-up failures happen in text mode: one line, exit code 1.
    auto FatalGraphicsError = [](std::string_view what) {
        ShortString<80> text(what);
        dos::write(text);
        dos::write(": ");
        dos::writeln(grapherrormsg(graphresult()));
        dos::halt(1);
    };

    if (registerbgidriver(EGAVGA_driver) < 0) FatalGraphicsError("EGA");
    if (registerbgidriver(IBM8514_driver) < 0) FatalGraphicsError("IBM8514");
    if (registerbgifont(small_font) < 0) FatalGraphicsError("FONT");

    int driver = DETECT, mode = 0;
    detectgraph(&driver, &mode);
    switch (driver) {
    case EGA:
    case EGA64: mode = EGAHI; break;
    case VGA: mode = VGAHI; break;
    // The desktop is laid out for 640 columns and its right and bottom
    // elements follow the screen's size, so the large mode works as well.
    case IBM8514: mode = IBM8514HI; break;
    default: break;  // whatever detection chose
    }
    initgraph(&driver, &mode, "");
    kit->graphDriver = int16_t(driver);
    kit->graphMode = int16_t(mode);
    if (graphresult() != grOk) {
        dos::write("Graphic init error: ");
        dos::writeln(grapherrormsg(kit->graphDriver));
        dos::halt(1);
    }

    kit->maxX = uint16_t(getmaxx());
    kit->maxY = uint16_t(getmaxy());
    kit->maxColor = int16_t(getmaxcolor());
    if (kit->maxY == 199) kit->gridRows = 1;
    else if (kit->maxY == 348 || kit->maxY == 349) kit->gridRows = 3;
    else kit->gridRows = 6;
    kit->topRow = 0;
}

void ResetViewport() {
    setcolor(kit->foregroundColor);
    setviewport(0, 0, getmaxx(), getmaxy(), 1);
}
