// The name a file gets when it is copied or renamed under a mask with "*"
// and "?": MakeTargetName applies the mask to the found file's name.
#pragma once

#include "dos/shortstring.h"

// Builds result from sourceName under targetMask, base and extension each
// on their own. Letters of the mask are folded to upper case, "?" takes the
// source's character at its position (none past the source's end), "*" the
// rest of the source part, a space or NUL ends the part. The result always
// carries the dot ("NEW."), which DOS reads as no extension.
void MakeTargetName(const ShortString<12>& sourceName, const ShortString<12>& targetMask,
                    ShortString<12>& result);
