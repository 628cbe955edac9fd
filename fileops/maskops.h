// Copy, rename and delete over a mask: the file operations behind the FILE
// menu's COPY, RENAME and DELETE, over the DOS services alone. They take the
// texts the user typed and show nothing; each search fills the record the
// caller passes (the desk passes kit->selected). Their answer is the one
// failure worth a message, 150 when a disk they had to write on is
// write-protected (the system diskette), else 0: any other failed match is
// skipped without a word.
#pragma once

#include "dos/dos.h"
#include "dos/shortstring.h"

// Copies one file's bytes. A source that cannot be opened or a target that
// cannot be created is skipped; a failed read or write (a full disk) ends
// the copy and leaves the partial target, or over an existing file the old
// one. The source is never truncated,
// also when the target is the source itself.
int CopyOneFile(const ShortString<80>& sourcePath, const ShortString<80>& targetPath);

// Copies every match of sourceText into the target directory under the
// target mask. A sourceText that names a directory ("C:\DOS", "C:\DOS\",
// "A:", ".") copies the files in it, not its subdirectories; so does a
// targetText for the copies' place.
int CopyFiles(const ShortString<80>& sourceText, const ShortString<80>& targetText, dos::FileEntry& match);

// Gives every match of sourceText, in its own directory, the name made from
// the mask of newNameText (whose directory part plays no part).
int RenameFiles(const ShortString<80>& sourceText, const ShortString<80>& newNameText,
                dos::FileEntry& match);

// Erases every match of pathText that can be erased.
int DeleteFiles(const ShortString<80>& pathText, dos::FileEntry& match);
