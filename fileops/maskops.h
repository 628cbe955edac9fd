// Copy, rename and delete over a mask: the file operations behind the FILE
// menu's COPY, RENAME and DELETE, over the DOS services alone. They take the
// texts the user typed and show nothing; each search fills the record the
// caller passes (the desk passes kit->selected). A match that fails is
// skipped and the loop goes on (but for a write-protected disk, where every
// match would fail); their answer is the DOS code of the first failure, or
// 0, for the caller to report. Directories and the volume label among the
// matches are passed over without a failure.
#pragma once

#include "dos/dos.h"
#include "dos/shortstring.h"

// Copies one file's bytes; the answer is 0 or the DOS code of the failure.
// The source is opened for reading only, so a read-only file is copied. A
// new target under the source's own DOS name keeps the source's host name.
// A failed read or write (a full disk) leaves nothing half done: a target
// made by the copy is removed (never to the trash), an existing one keeps
// its old contents. The source is never truncated, also when the target is
// the source itself.
int CopyOneFile(const ShortString<80>& sourcePath, const ShortString<80>& targetPath);

// Copies every match of sourceText into the target directory under the
// target mask. A sourceText that names a directory ("C:\DOS", "C:\DOS\",
// "A:", ".") copies the files in it, not its subdirectories; so does a
// targetText for the copies' place. A sourceText with wildcards never names
// a directory ("*.*" is the files of the current one).
int CopyFiles(const ShortString<80>& sourceText, const ShortString<80>& targetText, dos::FileEntry& match);

// Gives every match of sourceText, in its own directory, the name made from
// the mask of newNameText (whose directory part plays no part).
int RenameFiles(const ShortString<80>& sourceText, const ShortString<80>& newNameText,
                dos::FileEntry& match);

// Erases every match of pathText that can be erased: to the desktop trash,
// as the DOS erase service does.
int DeleteFiles(const ShortString<80>& pathText, dos::FileEntry& match);
