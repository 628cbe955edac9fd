// Draws the program's icon with the desktop kit, as the desk draws a
// program's button (a raised plate in the icon colour with the program
// picture), and writes it as PNGs of the usual sizes and as an SVG with
// one square per pixel. Run by the build: make_icons OUTPUT_FOLDER.
#include <cstdio>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "graphics/graph.h"
#include "host/pngfile.h"

KitState kitState;
KitState* kit = &kitState;

namespace {

constexpr int kSide = 32;  // the icon as drawn, in screen pixels

struct Picture {
    int side = 0;
    std::vector<uint32_t> rgb;  // 0xRRGGBB row by row
    uint32_t At(int x, int y) const { return rgb[size_t(y) * side + x]; }
};

// The button as the desk draws one, but 32 pixels square.
Picture DrawIcon() {
    int driver = VGA, mode = VGAHI;
    initgraph(&driver, &mode, "");
    kit->foregroundColor = 15;
    kit->backgroundColor = 0;
    kit->iconColor = 9;
    kit->maxColor = int16_t(getmaxcolor());
    BevelPanel(0, 0, kSide - 1, kSide - 1, kit->iconColor);
    FillBox(2, 2, kSide - 5, kSide - 5, kit->iconColor, SOLID_FILL, kit->iconColor);
    putimage(3, 3, programImage, XOR_PUT);
    Picture p;
    p.side = kSide;
    static const uint32_t kColours[16] = {
        0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
        0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
    };
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) p.rgb.push_back(kColours[getpixel(x, y) & 15]);
    closegraph();
    return p;
}

// Whole multiples are pixel copies; below the drawn size each pixel is the
// mean of the square it covers; between, the nearest drawn pixel.
bool WritePng(const Picture& p, int size, const std::string& path) {
    std::vector<uint8_t> out(size_t(size) * size * 3);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            unsigned r = 0, g = 0, b = 0, n = 0;
            int x0 = x * p.side / size, x1 = (x + 1) * p.side / size;
            int y0 = y * p.side / size, y1 = (y + 1) * p.side / size;
            if (x1 <= x0) x1 = x0 + 1;
            if (y1 <= y0) y1 = y0 + 1;
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx, ++n) {
                    uint32_t c = p.At(sx, sy);
                    r += c >> 16, g += (c >> 8) & 0xFF, b += c & 0xFF;
                }
            uint8_t* o = &out[(size_t(y) * size + x) * 3];
            o[0] = uint8_t(r / n), o[1] = uint8_t(g / n), o[2] = uint8_t(b / n);
        }
    return PngWrite(path, size, size, out.data());
}

// One rectangle per run of equal pixels in a row, edges kept sharp.
bool WriteSvg(const Picture& p, const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    std::fprintf(f,
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" "
                 "shape-rendering=\"crispEdges\">\n",
                 p.side * 8, p.side * 8, p.side, p.side);
    for (int y = 0; y < p.side; ++y)
        for (int x = 0; x < p.side;) {
            int end = x + 1;
            while (end < p.side && p.At(end, y) == p.At(x, y)) ++end;
            std::fprintf(f, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"1\" fill=\"#%06X\"/>\n", x, y, end - x,
                         unsigned(p.At(x, y)));
            x = end;
        }
    std::fprintf(f, "</svg>\n");
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icons OUTPUT_FOLDER\n");
        return 2;
    }
    const std::string dir = argv[1];
    const Picture icon = DrawIcon();
    for (int size : {16, 32, 48, 64, 128, 256})
        if (!WritePng(icon, size, dir + "/qeb-" + std::to_string(size) + ".png")) {
            std::fprintf(stderr, "make_icons: cannot write %s/qeb-%d.png\n", dir.c_str(), size);
            return 1;
        }
    if (!WriteSvg(icon, dir + "/qeb.svg")) {
        std::fprintf(stderr, "make_icons: cannot write %s/qeb.svg\n", dir.c_str());
        return 1;
    }
    return 0;
}
