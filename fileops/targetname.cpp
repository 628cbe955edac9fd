// MakeTargetName: the source name and the mask are each split into base and
// extension, and the mask is applied part by part.
#include "fileops/targetname.h"

#include "fileops/pathtext.h"
#include "dos/dos_text.h"

// A DOS name's base (first dot-separated piece) and extension (last piece,
// when there are two or more), each cut to its capacity.
static void SplitName(const ShortString<12>& name, ShortString<8>& base, ShortString<3>& extension) {
    TextPieces pieces;
    int16_t count;
    SplitText(name, '.', count, pieces);
    base = pieces[0];
    extension = count >= 2 ? pieces[count - 1] : ShortString<80>();
}

// One part of the result from one part of the mask. Positions are 0-based
// here; "*" at position i takes the source from i on.
template <int N>
static ShortString<N> ApplyMaskPart(const ShortString<N>& mask, const ShortString<N>& source) {
    ShortString<N> result;
    for (int i = 0; i < mask.size(); i++) {
        char c = mask[i];
        if (c >= 'a' && c <= 'z') {
            result.append(dos::AsciiUpper(c));
        } else if (c == '*') {
            if (i < source.size()) result.append(source.view().substr(i));
            break;
        } else if (c == '?') {
            if (i < source.size()) result.append(source[i]);  // past the end: nothing
        } else if (c == ' ' || c == '\0') {
            break;
        } else {
            result.append(c);
        }
    }
    return result;
}

void MakeTargetName(const ShortString<12>& sourceName, const ShortString<12>& targetMask,
                    ShortString<12>& result) {
    ShortString<8> sourceBase, maskBase;
    ShortString<3> sourceExtension, maskExtension;
    SplitName(sourceName, sourceBase, sourceExtension);
    SplitName(targetMask, maskBase, maskExtension);

    ShortString<12> name = ApplyMaskPart(maskBase, sourceBase);
    name.append('.');
    name.append(ApplyMaskPart(maskExtension, sourceExtension).view());
    result = name;
}
