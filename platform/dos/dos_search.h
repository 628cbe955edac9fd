// Directory searches: findfirst takes a snapshot of the matching entries in
// DOS order, findnext walks it from the record's reserved bytes. Internal to
// platform/dos/.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dos {

// A host time (seconds since the epoch) as a packed DOS date and time in
// local time, clamped to 1980-01-01 00:00:00 ... 2107-12-31 23:59:58.
int32_t PackDosTime(int64_t hostSeconds);

// How many searches can be under way at once; findfirst beyond that reuses
// the least recently used one, whose records then end with 18.
constexpr int searchSlots = 32;
// The entries all other searches may hold together when a new one starts:
// beyond that the least recently used ones go first, so searches that were
// left unfinished in big folders do not pile up.
constexpr size_t searchEntriesHeld = size_t(1) << 17;

}  // namespace dos
