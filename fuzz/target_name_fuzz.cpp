// MakeTargetName over any found name and any typed mask: the first byte
// gives the source's length, then the source, then the mask (each cut to 12).
// Properties: the result is a base of at most 8 characters, one dot and an
// extension of at most 3, neither holding a dot; each character comes from
// the mask (its letters folded to upper case) or from the source; "*.*"
// keeps the source's base and last extension; a mask without "*" and "?"
// gives the same name for every source.
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

#include "fileops/pathtext.h"
#include "fileops/targetname.h"
#include "fixture.h"

static std::string Upper(std::string_view s) {
    std::string out;
    for (char c : s) out += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    size_t sourceLength = std::min<size_t>(data[0] % 16, size - 1);
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const ShortString<12> source(std::string_view(bytes, sourceLength));
    const ShortString<12> mask(std::string_view(bytes + sourceLength, size - 1 - sourceLength));

    ShortString<12> result;
    MakeTargetName(source, mask, result);
    std::string_view r = result.view();
    size_t dot = r.find('.');
    FUZZ_CHECK(dot != std::string_view::npos && dot <= 8, "\"%s\": the base", std::string(r).c_str());
    FUZZ_CHECK(r.size() - dot - 1 <= 3 && r.find('.', dot + 1) == std::string_view::npos,
               "\"%s\": the extension", std::string(r).c_str());
    const std::string upperMask = Upper(mask.view());
    for (char c : r)
        FUZZ_CHECK(c == '.' || upperMask.find(c) != std::string::npos || source.view().find(c) != std::string_view::npos,
                   "'%c' of \"%s\" comes from neither", c, std::string(r).c_str());

    // "*.*" gives the source's base and last extension as they are.
    ShortString<12> copy;
    MakeTargetName(source, ShortString<12>("*.*"), copy);
    TextPieces pieces;
    int16_t count;
    SplitText(source, '.', count, pieces);
    std::string expected(pieces[0].view().substr(0, 8));
    expected += '.';
    if (count >= 2) expected += pieces[count - 1].view().substr(0, 3);
    FUZZ_CHECK(copy.view() == expected, "\"%s\" under *.* gave \"%s\", not \"%s\"",
               std::string(source.view()).c_str(), std::string(copy.view()).c_str(), expected.c_str());

    // A mask without wildcards does not look at the source.
    if (mask.view().find_first_of("*?") == std::string_view::npos) {
        ShortString<12> other;
        MakeTargetName(ShortString<12>("OTHER.XYZ"), mask, other);
        FUZZ_CHECK(other.view() == r, "a plain mask gave \"%s\" and \"%s\"", std::string(r).c_str(),
                   std::string(other.view()).c_str());
    }
    return 0;
}
