// DOS and BIOS services over the host: drives mapped to host folders, DOS
// names, directory searches, files, child programs, the text console, the
// clock and the interrupt calls the programs raise (mouse, equipment word,
// console input). Failures leave a DOS error code in the sticky I/O result.
#pragma once

#include <cstdint>
#include <string_view>

#include "shortstring.h"

namespace dos {

// DOS and runtime error codes (the I/O result and doserror).
enum DosErrorCode {
    deOk = 0, deFileNotFound = 2, dePathNotFound = 3, deTooManyOpen = 4,
    deAccessDenied = 5, deInvalidHandle = 6, deInvalidDrive = 15,
    deCurrentDirectory = 16, deNotSameDevice = 17, deNoMoreFiles = 18,
    deReadError = 100, deWriteError = 101, deFileNotAssigned = 102,
    deFileNotOpen = 103, deWriteProtected = 150, deDriveNotReady = 152,
    deSeekError = 156,
};

// Attribute bits of directory entries and search masks.
enum FileAttr : uint8_t {
    faReadOnly = 0x01, faHidden = 0x02, faSysFile = 0x04, faVolumeID = 0x08,
    faDirectory = 0x10, faArchive = 0x20, faAnyFile = 0x3F,
};

#pragma pack(push, 1)
// The 43-byte record that findfirst and findnext fill.
struct FileEntry {
    uint8_t reserved[21];   // search state; findnext continues from it
    uint8_t attr;           // FileAttr bits
    int32_t time;           // packed: date in the high word, time in the low
    int32_t size;           // bytes, 0 for directories
    ShortString<12> name;   // 8.3, upper case, no dot without extension
};
#pragma pack(pop)
static_assert(sizeof(FileEntry) == 43, "FileEntry is the 43-byte DOS record");

// Register record of an interrupt call.
struct Registers {
    uint16_t ax, bx, cx, dx, bp, si, di, ds, es, flags;
};

struct DateTime {
    uint16_t year, month, day, hour, min, sec;
};

// An untyped or record file, bound to a DOS name by assign.
struct DosFile {
    int handle = -1;            // host descriptor while open
    uint16_t recSize = 128;     // bytes per record
    ShortString<80> name;       // as given to assign
    bool writeProtected = false; // opened on a write-protected drive: reads only
    bool readingOnly = false;    // opened with filemode 0: writes are refused (5)
};

// --- I/O result and search status ---------------------------------------
int ioresult();                 // the pending code; reading it clears it
extern int doserror;            // status of the last search or exec

// --- searches -----------------------------------------------------------
void findfirst(std::string_view path, uint8_t attr, FileEntry& f);
void findnext(FileEntry& f);

// --- directories and drives (drive 0 is the current one, 1 is A:) --------
ShortString<80> getdir(uint8_t drive);  // "C:\PATH"; sets the I/O result on failure
void chdir(std::string_view path);      // "D:" alone selects drive D
void mkdir(std::string_view path);
void rmdir(std::string_view path);
void rename(std::string_view oldPath, std::string_view newName);
// Moves the file to the desktop trash (its original path recorded), or
// erases it where no trash takes it.
void erase(std::string_view path);
// Erases the file for good: a program's own temporary files.
void eraseforgood(std::string_view path);
// While one lives, a job over many files (a copy, rename or erase over a
// mask) works in the folders it found: each folder's path is checked to lead
// to it at its first use in the job only, and every service then acts inside
// that folder, which another program may rename meanwhile. The names in it
// are still brought up to date at every call.
struct FolderJob {
    FolderJob();
    ~FolderJob();
    FolderJob(const FolderJob&) = delete;
    FolderJob& operator=(const FolderJob&) = delete;
    bool outer = false;
};
int64_t diskfree(uint8_t drive);        // bytes, -1 when not ready or invalid
int64_t disksize(uint8_t drive);

// --- files --------------------------------------------------------------
void assign(DosFile& f, std::string_view name);
// How reset opens a file: 2 for reading and writing (the default), 0 for
// reading only, which a read-only file allows.
extern uint8_t filemode;
void reset(DosFile& f, uint16_t recSize);    // open existing, as filemode says
void rewrite(DosFile& f, uint16_t recSize);  // create, truncating
// The same for a copy of the file namedLike: a new file whose DOS name is
// that file's own takes its host name ("My Letter.txt" stays so), as long
// as that host name gives it the same DOS name in the new folder.
void rewrite(DosFile& f, uint16_t recSize, std::string_view namedLike);
void append(DosFile& f);                     // open existing for writing too, bytes, writes at its end
void seek(DosFile& f, int32_t record);       // the next transfer begins at that record
// Reads or writes count records. With result null a short transfer sets the
// I/O result (100 read, 101 write); otherwise *result is the count done.
void blockread(DosFile& f, void* buf, uint16_t count, uint16_t* result);
void blockwrite(DosFile& f, const void* buf, uint16_t count, uint16_t* result);
// Copies the rest of from, from its position to its end, onto to at its
// position, as a loop of block transfers would: a failed read or a short
// write (a full disk: 101) ends it, sets the I/O result and leaves what was
// written. A file created over an existing one then keeps the old contents.
void blockcopy(DosFile& from, DosFile& to);
void close(DosFile& f);
// Closes a file being written without keeping it: one its rewrite created
// is removed (never through the trash), one created over an existing file
// leaves that file as it was.
void discard(DosFile& f);
// Moves a complete file over an existing one in one step, so the target
// always holds either its old or its new contents. A read-only target is
// refused (5) and the source is then erased; so is a source that cannot be
// flushed to disk (101), the target kept as it was.
void replace(std::string_view sourcePath, std::string_view targetPath);

// --- time ---------------------------------------------------------------
void unpacktime(int32_t packed, DateTime& dt);
void delay(uint32_t ms);                // real time, or virtual when headless
// The time of day, in hundredths of a second; it moves with the machine's
// clock (virtual when headless), from the local time the program started.
void gettime(uint16_t& hour, uint16_t& minute, uint16_t& second, uint16_t& sec100);

// --- interrupts and BIOS data -------------------------------------------
// 11h equipment word, 21h function 0Ch/07h console input, any other the
// handler a driver installed (the mouse driver takes 33h).
void intr(uint8_t intno, Registers& regs);
// Installs the handler of an interrupt other than 11h and 21h; null removes it.
void setintvec(uint8_t intno, void (*handler)(Registers&));
uint8_t& mem(uint16_t segment, uint16_t offset);  // BIOS data area (40h)

// --- text console -------------------------------------------------------
void write(std::string_view text);
void writeln(std::string_view text);
void readln();                          // never waits when nobody can type
// Reads one line typed on the console (Enter ends it, Backspace edits),
// echoed; empty when nobody can type.
bool readln(ShortString<255>& line);    // false: nobody can type (end of input)
void clrscr();
void setcheckbreak(bool on);
// True once for each Ctrl-C since the last call. A program that asks takes
// Ctrl-C itself from its first call on, instead of being ended by it, and
// checks between the steps of a long job; a close request (SIGTERM) ends
// the program here.
bool breakpending();

// --- programs -----------------------------------------------------------
// Runs the program file with the command tail and waits for it; doserror
// is 0 when it ran, 2 when it cannot be started.
void exec(std::string_view path, std::string_view cmdTail);
int dosexitcode();                      // the exit code of the last exec's child
int paramcount();
ShortString<255> paramstr(int index);   // 1-based; 0 is the program's name
[[noreturn]] void halt(int exitCode);

}  // namespace dos
