// SplitText, the menus' and the path routines' splitter: the first byte is
// the separator, the rest the text (cut to 80 as a counted text is).
// Properties: 1 to 41 pieces; no piece holds the separator; every piece but
// the last is non-empty; the pieces joined by the separator give the text
// without its leading separators and with each run of them made one; and
// splitting into the very array that holds the text gives the same.
#include <cstdint>
#include <string>
#include <string_view>

#include "fileops/pathtext.h"
#include "fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const char separator = char(data[0]);
    const ShortString<80> text(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));

    TextPieces pieces;
    int16_t count = -1;
    SplitText(text, separator, count, pieces);
    FUZZ_CHECK(count >= 1 && count <= kMaxTextPieces, "count %d", int(count));

    std::string joined;
    for (int i = 0; i < count; i++) {
        std::string_view piece = pieces[i].view();
        FUZZ_CHECK(piece.find(separator) == std::string_view::npos, "piece %d holds the separator", i);
        FUZZ_CHECK(i == count - 1 || !piece.empty(), "piece %d of %d is empty", i, int(count));
        if (i) joined += separator;
        joined += piece;
    }
    std::string expected;
    for (char c : text.view()) {
        if (c == separator && (expected.empty() || expected.back() == separator)) continue;
        expected += c;
    }
    FUZZ_CHECK(joined == expected, "joined \"%s\", expected \"%s\"", joined.c_str(), expected.c_str());

    // The text may be one of the pieces it is split into.
    TextPieces again;
    again[0] = text;
    int16_t againCount = -1;
    SplitText(again[0], separator, againCount, again);
    FUZZ_CHECK(againCount == count, "in place: %d pieces, not %d", int(againCount), int(count));
    for (int i = 0; i < count; i++) FUZZ_CHECK(again[i].view() == pieces[i].view(), "in place: piece %d differs", i);
    return 0;
}
