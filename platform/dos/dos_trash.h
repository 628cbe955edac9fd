// Moving an erased file to the desktop trash. Internal to platform/dos/.
#pragma once

#include <string>

namespace dos {

// Moves the entry host of the folder dirFd (found at the path folder; a
// file, or a link itself) to the freedesktop.org trash with its original
// path recorded. False when no trash takes it.
bool MoveToTrash(int dirFd, const std::string& folder, const std::string& host);

}  // namespace dos
