// Text splitting at a separator and the reading of a typed path into a
// directory part and a file mask. Everything in fileops/ rests on these two.
#pragma once

#include <cstdint>

#include "dos/shortstring.h"

// The most pieces an 80-character text can give: every piece but the last
// takes at least one character and its separator.
constexpr int kMaxTextPieces = 41;
using TextPieces = ShortString<80>[kMaxTextPieces];

// Cuts text at separator into pieces 0 .. count - 1 (count is at least 1).
// Leading and repeated separators give no piece, a trailing one gives a
// last, empty piece, an empty text one empty piece.
void SplitText(const ShortString<80>& text, char separator, int16_t& count, TextPieces& pieces);

// Reads what was typed into a path prompt. On return path is the directory
// part with its drive, empty or ending in ":" or "\" so that a name can be
// appended, and mask the file mask ("*.*" when no name was given). The texts
// "." and ".." stand for the current directory and its parent.
void ParsePathMask(ShortString<80>& path, ShortString<12>& mask);
