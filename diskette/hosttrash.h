// FORMAT's and DISKCOPY's host work through GLib's GIO: moving entries to
// the desktop trash (the freedesktop.org trash, never an unlink) and
// copying a tree.
#pragma once

#include <cstdint>
#include <string>

#include "diskette/hostfiles.h"

// Moves every entry of folder to the trash, one by one; moved counts them.
// False with the reason at the first that cannot be moved.
bool TrashContents(const std::string& folder, int64_t& moved, std::string& why);

// Copies the tree under from into the folder to, entries with their host
// names and permissions; links are copied as links, other file systems'
// folders as empty folders. False with the reason at the first failure, or
// when step returns false.
bool CopyTree(const std::string& from, const std::string& to, TreeFigures& copied,
              bool (*step)(const TreeFigures&), std::string& why);

// Copies one host file, its permissions too. False with the reason.
bool CopyHostFile(const std::string& from, const std::string& to, std::string& why);
