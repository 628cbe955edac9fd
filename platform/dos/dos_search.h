// Directory searches: findfirst takes a snapshot of the matching entries in
// DOS order, findnext walks it from the record's reserved bytes. Internal to
// platform/dos/.
#pragma once

#include <cstdint>

namespace dos {

// A host time (seconds since the epoch) as a packed DOS date and time in
// local time, clamped to 1980-01-01 00:00:00 ... 2107-12-31 23:59:58.
int32_t PackDosTime(int64_t hostSeconds);

// How many searches can be under way at once; findfirst beyond that reuses
// the least recently used one, whose records then end with 18.
constexpr int searchSlots = 32;

}  // namespace dos
