// Images: imagesize, getimage and putimage. An image starts with two
// little-endian 16-bit words, width - 1 and height - 1; the top four bits of
// the first word name the format, so putimage draws any of them in any mode:
//   0  16 colours: per row four plane rows of ceil(w/8) bytes, plane 3 first,
//      leftmost pixel in the top bit; the icon images of the kit are of this
//      kind (getimage adds a 2-byte trailer, which putimage never needs)
//   1  2 colours: per row one plane row of ceil(w/8) bytes, then the trailer
//   2  256 colours: one byte per pixel, row by row, then the trailer
#include <algorithm>
#include <cstring>

#include "graphics/graph.h"
#include "graph_internal.h"

enum ImageFormat { PLANAR16 = 0, MONO = 1, BYTES = 2 };

static const int maxImageSide = 4096;  // w - 1 must fit the 12 bits below the format

static int ModeFormat() {
    if (graph.maxColor == 1) return MONO;
    if (graph.maxColor == 255) return BYTES;
    return PLANAR16;
}

static unsigned DataSize(int format, unsigned w, unsigned h) {
    const unsigned bytesPerRow = (w + 7) / 8;
    if (format == MONO) return bytesPerRow * h;
    if (format == BYTES) return w * h;
    return 4 * bytesPerRow * h;
}

static bool ImageSides(int left, int top, int right, int bottom, unsigned* w, unsigned* h) {
    const long long lw = (right > left ? (long long)right - left : (long long)left - right) + 1;
    const long long lh = (bottom > top ? (long long)bottom - top : (long long)top - bottom) + 1;
    if (lw > maxImageSide || lh > maxImageSide) return false;
    *w = unsigned(lw);
    *h = unsigned(lh);
    return true;
}

// The bytes getimage writes for the rectangle, both corners included, in the
// running mode's format; 0 for a rectangle too large to hold.
unsigned imagesize(int left, int top, int right, int bottom) {
    unsigned w, h;
    if (!ImageSides(left, top, right, bottom, &w, &h)) return 0;
    return 4 + DataSize(ModeFormat(), w, h) + 2;
}

static void PutWord(uint8_t* p, unsigned v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

static unsigned GetWord(const uint8_t* p) { return unsigned(p[0]) | (unsigned(p[1]) << 8); }

// Eight pixels travel as one 64-bit word, the leftmost pixel in the low
// byte. Plane bits gather and spread by multiplication: lane i of the word
// meets bit 7 - i of a plane byte.
static const uint64_t lanes = 0x0101010101010101ull;

static uint8_t GatherPlane(uint64_t pixels, int k) {
    return uint8_t((((pixels >> k) & lanes) * 0x8040201008040201ull) >> 56);
}

static uint64_t Load8(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// getimage copies what the screen holds: the rectangle may reach beyond the
// viewport, and only what lies beyond the screen reads as colour 0.
void getimage(int left, int top, int right, int bottom, void* bitmap) {
    unsigned w, h;
    if (!bitmap || !ImageSides(left, top, right, bottom, &w, &h)) {
        graph.result = grError;
        return;
    }
    const long long x0 = (long long)std::min(left, right) + graph.vpLeft;
    const long long y0 = (long long)std::min(top, bottom) + graph.vpTop;
    const int format = ModeFormat();
    uint8_t* out = static_cast<uint8_t*>(bitmap);
    PutWord(out, (w - 1) | unsigned(format << 12));
    PutWord(out + 2, h - 1);
    uint8_t* d = out + 4;
    const unsigned bytesPerRow = (w + 7) / 8;
    const int planes = format == MONO ? 1 : 4;
    for (unsigned r = 0; r < h; r++) {
        const long long y = y0 + r;
        const bool rowOn = graph.open && y >= 0 && y < screen.height;
        const uint8_t* row = rowOn ? &screen.pixels[y * screen.width] : nullptr;
        auto pixel = [&](long long c) -> uint8_t {
            const long long x = x0 + c;
            return (rowOn && x >= 0 && x < screen.width) ? row[x] : 0;
        };
        if (format == BYTES) {
            for (unsigned c = 0; c < w; c++) *d++ = pixel(c);
            continue;
        }
        for (unsigned b = 0; b < bytesPerRow; b++) {
            const long long c = 8ll * b;
            uint64_t eight = 0;
            if (rowOn && x0 + c >= 0 && x0 + c + 8 <= screen.width && c + 8 <= w) {
                eight = Load8(row + x0 + c);
            } else {
                for (int i = 0; i < 8 && c + i < w; i++) eight |= uint64_t(pixel(c + i)) << (8 * i);
            }
            for (int k = 0; k < planes; k++)  // plane 3 first, plane 0 last
                d[(planes - 1 - k) * bytesPerRow + b] = GatherPlane(eight, k);
        }
        d += planes * bytesPerRow;
    }
    d[0] = d[1] = 0;
}

// One operation of putimage on eight pixels, the image's colours masked.
template <int op>
static uint64_t ApplyPut(uint64_t screenPixels, uint64_t v, uint64_t mask) {
    v &= mask;
    if constexpr (op == XOR_PUT) return screenPixels ^ v;
    if constexpr (op == OR_PUT) return screenPixels | v;
    if constexpr (op == AND_PUT) return screenPixels & v;
    if constexpr (op == NOT_PUT) return ~v & mask;
    return v;
}

struct PutArea {
    const uint8_t* data;
    int format;
    unsigned bytesPerRow, rowBytes;
    long long x0, y0, rFirst, rLast, cFirst, cLast;
};

// The rows and columns of the image inside the clip rectangle, the
// operation chosen once. Eight pixels go at a time, a group cut by the clip
// or by the image's last column too while its eight pixels lie on the row.
template <int op>
static void PutRows(const PutArea& a) {
    const uint64_t mask = uint64_t(graph.maxColor) * lanes;
    for (long long r = a.rFirst; r <= a.rLast; r++) {
        const uint8_t* src = a.data + r * a.rowBytes;
        uint8_t* dst = &screen.pixels[(a.y0 + r) * screen.width];
        if (a.format == BYTES) {
            for (long long c = a.cFirst; c <= a.cLast; c++)
                dst[a.x0 + c] = uint8_t(ApplyPut<op>(dst[a.x0 + c], src[c], mask));
            continue;
        }
        for (long long b = a.cFirst / 8; b <= a.cLast / 8; b++) {
            uint64_t v = GraphSpread(src[b]);  // the one plane of a 2-colour image
            if (a.format == PLANAR16)
                v = v << 3 | GraphSpread(src[a.bytesPerRow + b]) << 2 |
                    GraphSpread(src[2 * a.bytesPerRow + b]) << 1 | GraphSpread(src[3 * a.bytesPerRow + b]);
            const long long c = 8 * b;
            uint8_t* at = dst + a.x0 + c;
            if (c >= a.cFirst && c + 7 <= a.cLast) {
                const uint64_t out = ApplyPut<op>(Load8(at), v, mask);
                std::memcpy(at, &out, 8);
                continue;
            }
            const long long first = std::max(c, a.cFirst), last = std::min(c + 7, a.cLast);
            if (a.x0 + c >= 0 && a.x0 + c + 8 <= screen.width) {
                // Lanes first - c to last - c take the operation's result.
                const uint64_t lanesKept = (~0ull << (8 * (first - c))) & (~0ull >> (8 * (c + 7 - last)));
                const uint64_t old = Load8(at);
                const uint64_t out = (old & ~lanesKept) | (ApplyPut<op>(old, v, mask) & lanesKept);
                std::memcpy(at, &out, 8);
                continue;
            }
            for (long long i = first; i <= last; i++) {
                const int lane = int(i - c);
                dst[a.x0 + i] = uint8_t(ApplyPut<op>(dst[a.x0 + i], (v >> (8 * lane)) & 0xFF, mask));
            }
        }
    }
}

// Draws the image with its top left at (left, top) of the viewport, clipped
// at the viewport. Colours are masked to the mode's colours, so the 16-colour
// icons draw in the 2-colour modes as their low bit.
void putimage(int left, int top, const void* bitmap, int op) {
    if (!bitmap || op < COPY_PUT || op > NOT_PUT) {
        graph.result = grError;
        return;
    }
    if (!graph.open) return;
    screen.drawCount++;
    const uint8_t* in = static_cast<const uint8_t*>(bitmap);
    const unsigned word0 = GetWord(in);
    const int format = int(word0 >> 12);
    const unsigned w = (word0 & 0x0FFF) + 1, h = GetWord(in + 2) + 1;
    if (format > BYTES) {
        graph.result = grError;
        return;
    }
    PutArea a;
    a.data = in + 4;
    a.format = format;
    a.bytesPerRow = (w + 7) / 8;
    a.rowBytes = format == BYTES ? w : (format == MONO ? 1 : 4) * a.bytesPerRow;
    a.x0 = (long long)left + graph.vpLeft, a.y0 = (long long)top + graph.vpTop;
    // Only the rows and columns inside the clip rectangle are visited.
    a.rFirst = std::max<long long>(0, graph.clipY0 - a.y0);
    a.rLast = std::min<long long>(h - 1, graph.clipY1 - a.y0);
    a.cFirst = std::max<long long>(0, graph.clipX0 - a.x0);
    a.cLast = std::min<long long>(w - 1, graph.clipX1 - a.x0);
    if (a.rFirst > a.rLast || a.cFirst > a.cLast) return;
    switch (op) {
    case XOR_PUT: return PutRows<XOR_PUT>(a);
    case OR_PUT: return PutRows<OR_PUT>(a);
    case AND_PUT: return PutRows<AND_PUT>(a);
    case NOT_PUT: return PutRows<NOT_PUT>(a);
    default: return PutRows<COPY_PUT>(a);
    }
}
