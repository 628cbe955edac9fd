// Placeholder until the DOS services land: links, does nothing.
#include <cstdlib>
#include "platform/dos.h"
#include "platform/machine.h"
namespace dos {
// Searches and child programs fail through doserror, while ioresult stays 0, so file calls look
// successful though they touch no disk.
int doserror = 0;
int ioresult() { return 0; }
// The entry is left unwritten, so its fields mean nothing after the call; 18 ends a search loop
// before its first pass.
void findfirst(std::string_view, uint8_t, FileEntry&) { doserror = 18; }
void findnext(FileEntry&) { doserror = 18; }
ShortString<80> getdir(uint8_t) { return ShortString<80>("C:\\"); }
void chdir(std::string_view) {}
void mkdir(std::string_view) {}
void rmdir(std::string_view) {}
void rename(std::string_view, std::string_view) {}
void erase(std::string_view) {}
int64_t diskfree(uint8_t) { return -1; }
int64_t disksize(uint8_t) { return -1; }
void assign(DosFile& f, std::string_view n) { f.name = n; }
void reset(DosFile&, uint16_t) {}
void rewrite(DosFile&, uint16_t) {}
// A count of 0 ends a loop that copies until a short read; buf keeps its old contents.
void blockread(DosFile&, void*, uint16_t, uint16_t* r) { if (r) *r = 0; }
void blockwrite(DosFile&, const void*, uint16_t, uint16_t* r) { if (r) *r = 0; }
void close(DosFile&) {}
void replace(std::string_view, std::string_view) {}
void unpacktime(int32_t, DateTime& dt) { dt = {}; }
void delay(uint32_t) {}
void intr(uint8_t, Registers&) {}
// Every address shares this one byte: a value stored at one offset is read back at any other.
uint8_t& mem(uint16_t, uint16_t) { static uint8_t b; return b; }
void write(std::string_view) {}
void writeln(std::string_view) {}
void readln() {}
void clrscr() {}
void setcheckbreak(bool) {}
void exec(std::string_view, std::string_view) { doserror = 2; }
int paramcount() { return 0; }
ShortString<255> paramstr(int) { return {}; }
void halt(int code) { std::exit(code); }
}  // namespace dos
void DosMapDrive(char, const std::string&, const std::string&) {}
void DosSetFloppies(int) {}
void DosSetCommandLine(const std::vector<std::string>&) {}
void DosStart() {}
