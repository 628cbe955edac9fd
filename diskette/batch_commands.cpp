// The interpreter's internal commands over the DOS services (ECHO, REM,
// PAUSE, SET, CD, MD, RD, DEL, COPY, REN, TYPE, DIR, CLS, VER, VOL) and the
// command table at the end, which names every command with its handler.
#include <algorithm>
#include <cstdio>

#include "diskette/batch.h"
#include "diskette/utility.h"
#include "fileops/targetname.h"
#include "dos/dos_system.h"
#include "dos/dos_text.h"


// A fault of the drive itself, said in its own words by CD, MD and RD
// rather than as their own failure.
static bool IsDriveFault(int code) {
    // These codes are told apart because the callers replace other codes with a general message of
    // the command. For these they call SayError, so a write-protected disk is not reported as a
    // bad directory name.
    return code == dos::deWriteProtected || code == dos::deDriveNotReady || code == dos::deInvalidDrive;
}

using dos::HasWildcards;

// The arguments that are not switches ("/W"), and the switches upper-cased.
static std::vector<std::string> Operands(std::string_view args, std::string* switches = nullptr) {
    std::vector<std::string> out;
    std::string text(args);
    // "/" also begins a switch glued to a word: "DIR/W", "COPY A B/V".
    std::string spaced;
    for (char c : text) {
        if (c == '/') spaced += ' ';
        spaced += c;
    }
    for (std::string& w : SplitArgs(spaced)) {
        if (w[0] == '/') {
            if (switches) *switches += dos::AsciiUpper(w);
        } else {
            out.push_back(w);
        }
    }
    return out;
}

// The directory part of a path ("", "C:", "SUB\", "C:\SUB\") and its name.
static void SplitPath(const std::string& path, std::string& dir, std::string& name) {
    // The separator stays with the directory part, so dir + name gives the path back and another
    // name can be put after dir directly. "C:\SUB\A.TXT" gives "C:\SUB\" and "A.TXT"; "C:A.TXT"
    // gives "C:" and "A.TXT"; a bare name leaves dir empty.
    size_t slash = path.find_last_of("\\/:");
    dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

static int DriveOf(const std::string& path) {
    if (path.size() >= 2 && path[1] == ':') {
        return dos::AsciiUpper(path[0]) - 'A';
    }
    ShortString<80> dir = dos::getdir(0);
    (void)dos::ioresult();
    return dir[0] - 'A';
}

// True when path names an existing directory (or a root).
static bool IsDirectory(const std::string& path) {
    if (path.empty()) return false;
    char last = path.back();
    // A path that ends in a separator or a drive colon is taken as a directory without a look at
    // the disk; the search that follows in the caller finds out whether it is there.
    if (last == ':' || last == '\\' || last == '/' || path == "." || path == ".." ) return true;
    if (HasWildcards(path)) return false;
    dos::FileEntry f;
    // The attribute mask lets directories, hidden ones too, into the search, but plain files still
    // match, so the attribute of the entry found decides. The search also overwrites
    // dos::doserror.
    dos::findfirst(path, dos::faDirectory | dos::faReadOnly | dos::faArchive | dos::faHidden, f);
    return dos::doserror == 0 && (f.attr & dos::faDirectory);
}

// Makes dir ready to have a name put after it: "SUB" becomes "SUB\", while "C:" and "C:\" stay as
// they are. An empty dir stays empty, since a backslash there would turn the current directory
// into the root.
static std::string InDirectory(const std::string& dir) {
    char last = dir.empty() ? '\\' : dir.back();
    return (last == ':' || last == '\\' || last == '/') ? dir : dir + "\\";
}

// The files (not directories, not hidden) matching a mask, by DOS name.
static std::vector<std::string> Matches(const std::string& mask) {
    // The whole list is gathered before a caller touches any file, so deleting, renaming or
    // creating files in the same directory cannot disturb the running search. On return
    // dos::doserror still holds the code that ended the search, which Delete reads to explain an
    // empty list.
    std::vector<std::string> names;
    dos::FileEntry f;
    dos::findfirst(mask, dos::faReadOnly | dos::faArchive, f);
    while (dos::doserror == 0) {
        if (!(f.attr & dos::faDirectory)) names.emplace_back(f.name.view());
        dos::findnext(f);
    }
    return names;
}

// The DOS text of a directory ("C:\SUB") without changing where anything is.
static int DirectoryText(const std::string& dirPart, std::string& text) {
    // The path is resolved by changing into it and asking DOS where that is, so two things must be
    // remembered first: the current drive, and the current directory of the target drive, which
    // may be another one.
    ShortString<80> here = dos::getdir(0);
    (void)dos::ioresult();
    int drive = DriveOf(dirPart);
    ShortString<80> there = dos::getdir(uint8_t(drive + 1));
    if (int code = dos::ioresult()) return code;
    std::string target = dirPart;
    // chdir gets no trailing separator unless the path is a root: "C:\SUB\" becomes "C:\SUB", but
    // "C:\" and "\" keep theirs.
    if (target.size() > 1 && (target.back() == '\\' || target.back() == '/') && target[target.size() - 2] != ':')
        target.pop_back();
    // An empty path or a bare "C:" means the drive's current directory, which is already known, so
    // nothing has to be changed.
    if (target.empty() || (target.size() == 2 && target[1] == ':')) {
        text = std::string(there.view());
        return 0;
    }
    dos::chdir(target);
    int code = dos::ioresult();
    if (!code) text = std::string(dos::getdir(uint8_t(drive + 1)).view());
    // Both steps run after a failed chdir too. The first puts back the target drive's own
    // directory, the second makes the former drive current again by its two characters, such as
    // "C:". The result code was saved before, as these calls replace it.
    dos::chdir(there.view());
    dos::chdir(here.view().substr(0, 2));
    (void)dos::ioresult();
    return code;
}

// One key from the console, for PAUSE and DIR /P.
static void WaitForKey() {
    dos::Registers regs = {};
    // DOS function 0Ch empties the keyboard buffer and then runs function 07h, which waits for a
    // key without echo. A key typed ahead therefore does not end the pause.
    regs.ax = 0x0C07;
    dos::intr(0x21, regs);  // an extended key's second half is flushed by the next read
}

// --- ECHO, SET, PAUSE ------------------------------------------------------------

static void Echo(const std::string& args) {
    if (dos::Trim(args).empty() && (args.empty() || args[0] != '.')) {
        SayLine(command.echoOn ? "ECHO is on" : "ECHO is off");
        return;
    }
    std::string text = args.substr(1);  // one delimiter goes
    if (args[0] != '.') {
        std::string word = dos::AsciiUpper(dos::Trim(args));
        if (word == "ON" || word == "OFF") {
            command.echoOn = word == "ON";
            return;
        }
    }
    SayLine(text);
}

static void Set(const std::string& args) {
    std::string text(dos::Trim(args));
    if (text.empty()) {
        for (auto& [name, value] : command.environment) SayLine(name + "=" + value);
        return;
    }
    size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0) return SayLine("Syntax error");
    SetEnv(std::string(dos::Trim(std::string_view(text).substr(0, eq))), text.substr(eq + 1));
}

static void Pause() {
    Say("Press any key to continue . . .");
    // Without a user to ask, the text and the line end are still printed but no key is awaited, so
    // an unattended run cannot hang here. DIR /P pauses through this function too.
    if (command.askUser) WaitForKey();
    SayLine("");
}

// --- directories ----------------------------------------------------------------

static void ChangeDir(const std::string& args) {
    std::vector<std::string> words = Operands(args);
    // No operand, or a drive alone, asks for the directory instead of changing it. "CD C:" passes
    // 3 to getdir, and plain "CD" passes 0 for the current drive.
    if (words.empty() || (words[0].size() == 2 && words[0][1] == ':')) {
        uint8_t drive = words.empty() ? 0 : uint8_t(DriveOf(words[0]) + 1);
        ShortString<80> dir = dos::getdir(drive);
        if (int code = dos::ioresult()) return SayError(code);
        return SayLine(dir.view());
    }
    // CD never changes the current drive, also for a path on another one.
    ShortString<80> here = dos::getdir(0);
    (void)dos::ioresult();
    dos::chdir(words[0]);
    int code = dos::ioresult();
    // chdir to a path with a drive letter also makes that drive current, so the former one is
    // selected again whether or not the change worked. The code is taken first, as it belongs to
    // the user's path and not to this step.
    dos::chdir(here.view().substr(0, 2));
    (void)dos::ioresult();
    if (IsDriveFault(code)) return SayError(code);
    if (code) SayLine("Invalid directory");
}

static void MakeDir(const std::string& args) {
    std::vector<std::string> words = Operands(args);
    if (words.empty()) return SayLine("Required parameter missing");
    dos::mkdir(words[0]);
    int code = dos::ioresult();
    if (IsDriveFault(code)) return SayError(code);
    if (code) SayLine("Unable to create directory");
}

static void RemoveDir(const std::string& args) {
    std::vector<std::string> words = Operands(args);
    if (words.empty()) return SayLine("Required parameter missing");
    dos::rmdir(words[0]);
    int code = dos::ioresult();
    if (IsDriveFault(code)) return SayError(code);
    // This code has its own message and must be tested before the general line below, which would
    // take it in.
    if (code == dos::deCurrentDirectory) return SayLine("Attempt to remove current directory");
    if (code) SayLine("Invalid path, not a directory, or directory not empty");
}

// --- DEL, REN -----------------------------------------------------------------------

static void Delete(const std::string& args) {
    std::vector<std::string> words = Operands(args);
    if (words.empty()) return SayLine("Required parameter missing");
    std::string mask = words[0];
    if (IsDirectory(mask)) mask = InDirectory(mask) + "*.*";
    std::string dir, name;
    SplitPath(mask, dir, name);
    std::string up = dos::AsciiUpper(name);
    if (up == "*.*" || up == "*" || up == "????????.???") {
        if (!command.askUser || !AskYesNo("All files in the directory will be deleted. Are you sure (Y/N)? "))
            return;
    }
    std::vector<std::string> names = Matches(mask);
    if (names.empty()) {
        int code = dos::doserror;
        return SayError(code == dos::deNoMoreFiles || code == 0 ? dos::deFileNotFound : code);
    }
    for (const std::string& n : names) {
        dos::erase(dir + n);
        int code = dos::ioresult();
        if (code == dos::deWriteProtected) return SayError(code);
        if (code) SayLine("Access denied - " + dir + n);
    }
}

static void Rename(const std::string& args) {
    std::vector<std::string> words = Operands(args);
    if (words.size() < 2) return SayLine("Required parameter missing");
    // The new name may not carry a drive or directory, because the file stays where it is: the
    // directory of the first operand is put before both names.
    if (words[1].find_first_of("\\/:") != std::string::npos) return SayLine("Invalid parameter");
    std::string dir, name;
    SplitPath(words[0], dir, name);
    std::vector<std::string> names = Matches(words[0]);
    if (names.empty()) return SayLine("Duplicate file name or file not found");
    for (const std::string& n : names) {
        ShortString<12> target;
        // The target is worked out anew for each file from its own name and the second operand, so
        // one mask can serve many files.
        MakeTargetName(ShortString<12>(n), ShortString<12>(words[1]), target);
        std::string newName(target.view());
        // A name without extension may come back with its dot, and "README." is passed on as
        // "README".
        if (!newName.empty() && newName.back() == '.') newName.pop_back();
        dos::rename(dir + n, dir + newName);
        int code = dos::ioresult();
        if (code == dos::deWriteProtected) return SayError(code);
        if (code) SayLine("Duplicate file name or file not found");
    }
}

// --- COPY ----------------------------------------------------------------------------

static constexpr uint16_t kCopyBlock = 32768;

// Appends the bytes of source to the open target with the DOS services'
// block copy. 0 or the DOS code.
static int CopyInto(const std::string& source, dos::DosFile& target) {
    dos::DosFile in;
    dos::assign(in, source);
    const uint8_t mode = dos::filemode;
    dos::filemode = 0;  // for reading only: a read-only file is copied too
    dos::reset(in, 1);
    dos::filemode = mode;
    if (int code = dos::ioresult()) return code;
    dos::blockcopy(in, target);
    int result = dos::ioresult();
    dos::close(in);
    (void)dos::ioresult();
    return result;
}

// Any name of the same host file counts: a hard link emptied as the target
// would be read back empty as the source.
static bool SameFile(const std::string& a, const std::string& b) { return dos::SameHostFile(a, b); }

// Copies the sources into one target file, one after the other. False when
// the copy had to stop.
static bool CopyToFile(const std::vector<std::string>& sources, const std::string& target, int& copied) {
    for (const std::string& s : sources)
        if (SameFile(s, target)) {
            SayLine("File cannot be copied onto itself");
            return false;
        }
    dos::DosFile out;
    dos::assign(out, target);
    dos::rewrite(out, 1, sources.size() == 1 ? std::string_view(sources[0]) : std::string_view());
    if (int code = dos::ioresult()) {
        if (code == dos::deWriteProtected || code == dos::deDriveNotReady) SayError(code);
        else SayLine("Cannot make " + target);
        return false;
    }
    int code = 0;
    for (const std::string& s : sources)
        if ((code = CopyInto(s, out)) != 0) break;
    if (code) dos::discard(out);  // no half file stays behind, an old one stays whole
    else dos::close(out);
    if (!code) code = dos::ioresult();
    (void)dos::ioresult();
    if (code) {
        if (code == dos::deWriteError) SayLine("Insufficient disk space");
        else SayError(code);
        return false;
    }
    copied += int(sources.size());
    return true;
}

// The sources after the first go onto its end.
static void AppendOnto(const std::vector<std::string>& sources) {
    dos::DosFile out;
    dos::assign(out, sources[0]);
    // The first source is opened at its end and keeps its contents. For that reason a failure
    // below does not erase it, unlike in CopyToFile.
    dos::append(out);
    if (int code = dos::ioresult()) return SayError(code);
    int code = 0;
    for (size_t i = 1; i < sources.size() && !code; i++) {
        SayLine(sources[i]);
        // With "COPY A+A" the file would be read while it grows, and its end would never be
        // reached. Such a source is named on the screen but not copied.
        if (!SameFile(sources[i], sources[0])) code = CopyInto(sources[i], out);
    }
    dos::close(out);
    if (!code) code = dos::ioresult();
    (void)dos::ioresult();
    if (code) return SayError(code);
    SayLine(Padded(1, 9) + " file(s) copied");
}

// What a COPY line asks: the sources ("A+B" gives two pieces) and the
// target, empty when none is given.
struct CopyRequest {
    std::vector<std::string> pieces;
    std::string target;
};

// Reads COPY's arguments. False (with the message said) when no source is
// given.
static bool ParseCopy(const std::string& args, CopyRequest& request) {
    std::string text = args;
    for (char& c : text)
        if (c == '+') c = '\x01';
    std::vector<std::string> words = Operands(text);
    if (!words.empty()) {
        std::string piece;
        for (char c : words[0]) {
            if (c != '\x01') {
                piece += c;
                continue;
            }
            if (!piece.empty()) request.pieces.push_back(piece);
            piece.clear();
        }
        if (!piece.empty()) request.pieces.push_back(piece);
    }
    if (request.pieces.empty()) {
        SayLine("Required parameter missing");
        return false;
    }
    request.target = words.size() > 1 ? words[1] : "";
    for (char& c : request.target)
        if (c == '\x01') c = '+';
    return true;
}

// One file COPY makes: its sources joined in order, and the names it shows
// before making it.
struct CopyStep {
    std::vector<std::string> sources;  // full DOS paths
    std::string target;
    std::vector<std::string> shown;
};

struct CopyPlan {
    std::vector<std::string> sources;  // every source found, full DOS paths
    bool appendOnto = false;           // "COPY A+B": the rest go onto the end of the first
    std::vector<CopyStep> steps;
};

// The files a request makes: each source into a directory or under a
// target mask, or all sources joined into one file, as DOS does. False
// (with the messages said) when no source is found.
static bool PlanCopy(const CopyRequest& request, CopyPlan& plan) {
    bool wild = false;
    for (std::string p : request.pieces) {
        if (IsDirectory(p)) p = InDirectory(p) + "*.*";
        std::string dir, name;
        SplitPath(p, dir, name);
        wild = wild || HasWildcards(name);
        std::vector<std::string> found = Matches(p);
        if (found.empty() && request.pieces.size() == 1) {
            SayLine("File not found - " + p);
            SayLine(Padded(0, 9) + " file(s) copied");
            return false;
        }
        for (const std::string& n : found) plan.sources.push_back(dir + n);
    }
    if (plan.sources.empty()) {
        SayLine("File not found");
        SayLine(Padded(0, 9) + " file(s) copied");
        return false;
    }
    const std::string& target = request.target;
    bool joining = request.pieces.size() > 1;
    if (joining && target.empty()) {
        plan.appendOnto = true;
        return true;
    }
    std::string targetDir;
    if (target.empty()) targetDir = ".";
    else if (IsDirectory(target)) targetDir = target;
    if (!joining && (!targetDir.empty() || HasWildcards(target))) {
        std::string tdir, tmask;
        SplitPath(target, tdir, tmask);
        for (const std::string& s : plan.sources) {
            std::string dir, name;
            SplitPath(s, dir, name);
            CopyStep step{{s}, InDirectory(targetDir) + name, {}};
            if (targetDir.empty()) {  // under the target mask
                ShortString<12> made;
                MakeTargetName(ShortString<12>(name), ShortString<12>(tmask), made);
                std::string newName(made.view());
                if (!newName.empty() && newName.back() == '.') newName.pop_back();
                step.target = tdir + newName;
            }
            if (wild) step.shown = {s};
            plan.steps.push_back(std::move(step));
        }
        return true;
    }
    // Several sources into one file are joined.
    std::string dir, first;
    SplitPath(plan.sources[0], dir, first);
    CopyStep step{plan.sources, targetDir.empty() ? target : InDirectory(targetDir) + first, {}};
    if (wild || joining) step.shown = plan.sources;
    plan.steps.push_back(std::move(step));
    return true;
}

static void Copy(const std::string& args) {
    CopyRequest request;
    CopyPlan plan;
    if (!ParseCopy(args, request) || !PlanCopy(request, plan)) return;
    if (plan.appendOnto) return AppendOnto(plan.sources);
    int copied = 0;
    for (const CopyStep& step : plan.steps) {
        for (const std::string& s : step.shown) SayLine(s);
        int made = 0;
        if (!CopyToFile(step.sources, step.target, made)) break;
        copied++;
    }
    SayLine(Padded(copied, 9) + " file(s) copied");
}

// --- TYPE, DIR, VOL, VER ---------------------------------------------------------

static void Type(const std::string& args) {
    std::vector<std::string> words = Operands(args);
    if (words.empty()) return SayLine("Required parameter missing");
    if (HasWildcards(words[0])) return SayLine("Invalid filename or file not found");
    dos::DosFile in;
    dos::assign(in, words[0]);
    dos::reset(in, 1);
    if (int code = dos::ioresult()) {
        if (code == dos::deDriveNotReady || code == dos::deInvalidDrive) return SayError(code);
        return SayLine("Invalid filename or file not found");
    }
    static char buffer[kCopyBlock];
    for (;;) {
        uint16_t got = 0;
        dos::blockread(in, buffer, kCopyBlock, &got);
        if (dos::ioresult() != 0 || got == 0) break;
        std::string_view piece(buffer, got);
        size_t end = piece.find('\x1a');  // Ctrl-Z ends a text
        // Without a Ctrl-Z, end is npos and substr gives the whole block. With one, the text
        // before it is printed and the loop ends, so bytes after the mark are not shown even if
        // they are in a later block.
        Say(piece.substr(0, end));
        if (end != std::string_view::npos) break;
        // Ctrl-C is looked at once per block, after its text has been printed; leaving the loop
        // this way still closes the file.
        if (dos::breakpending()) break;
    }
    dos::close(in);
    (void)dos::ioresult();
}

// One line of the long listing in fixed columns: "README.TXT" is shown as "README", padded to 8,
// then "TXT". The entries "." and ".." are kept whole, since splitting at their dot would leave an
// empty name.
static std::string DirLine(const dos::FileEntry& f) {
    std::string name(f.name.view()), base = name, ext;
    size_t dot = name.find('.');
    if (dot != std::string::npos && name != "." && name != "..") {
        base = name.substr(0, dot);
        ext = name.substr(dot + 1);
    }
    base.resize(8, ' ');
    ext.resize(3, ' ');
    dos::DateTime t;
    dos::unpacktime(f.time, t);
    // Turns 24 hours into 12 with a letter: hour 0 prints as 12 with "a", 12 as 12 with "p", and
    // 13 as 1 with "p".
    int hour = t.hour % 12 == 0 ? 12 : t.hour % 12;
    char when[40];
    std::snprintf(when, sizeof when, "%2u-%02u-%02u %2d:%02u%c", t.month, t.day, t.year % 100, hour, t.min,
                  t.hour < 12 ? 'a' : 'p');
    // The directory mark is 9 characters wide, the same as the padded size, so the dates line up.
    std::string size = (f.attr & dos::faDirectory) ? "    <DIR>" : Padded(f.size, 9);
    return base + " " + ext + " " + size + "  " + when;
}

static void Dir(const std::string& args) {
    std::string switches;
    std::vector<std::string> words = Operands(args, &switches);
    bool wide = switches.find("/W") != std::string::npos;
    bool paged = switches.find("/P") != std::string::npos;
    std::string mask = words.empty() ? "*.*" : words[0];
    if (IsDirectory(mask)) {
        mask = InDirectory(mask) + "*.*";
    } else {
        std::string d, n;
        SplitPath(mask, d, n);
        if (n.find('.') == std::string::npos) mask += ".*";  // DIR X is DIR X.*
    }
    std::string dir, name;
    SplitPath(mask, dir, name);
    int drive = DriveOf(mask);
    if (int code = DriveReady(drive)) return SayError(code);
    std::string dirText;
    if (int code = DirectoryText(dir, dirText)) return SayLine(code == dos::dePathNotFound ? dos::CommandErrorText(code) : dos::DosErrorText(code));
    SayLine(VolumeLine(drive));
    SayLine(" Directory of  " + dirText);
    SayLine("");
    dos::FileEntry f;
    dos::findfirst(mask, dos::faDirectory | dos::faReadOnly | dos::faArchive, f);
    int count = 0, lines = 0, column = 0;
    while (dos::doserror == 0) {
        if (wide) {
            std::string n(f.name.view()), base = n, ext;
            size_t dot = n.find('.');
            if (dot != std::string::npos && n != "." && n != "..") base = n.substr(0, dot), ext = n.substr(dot + 1);
            base.resize(8, ' ');
            ext.resize(3, ' ');
            Say(base + " " + ext + (column < 4 ? "    " : ""));
            if (++column == 5) {
                SayLine("");
                column = 0;
                lines++;
            }
        } else {
            SayLine(DirLine(f));
            lines++;
        }
        count++;
        if (paged && lines >= 22 && !command.out.toFile) {
            Pause();
            lines = 0;
        }
        if (dos::breakpending()) break;
        dos::findnext(f);
    }
    if (wide && column) SayLine("");
    if (count == 0) return SayLine("File not found");
    int64_t free = dos::diskfree(uint8_t(drive + 1));
    SayLine(Padded(count, 9) + " File(s) " + Padded(free < 0 ? 0 : free, 12) + " bytes free");
}

static void Vol(const std::string& args) {
    std::vector<std::string> words = Operands(args);
    int drive = DriveOf(words.empty() ? "" : words[0]);
    // Without an operand the current drive from DriveOf is used. A word that ParseDriveWord
    // refuses ends the command before the drive is touched.
    if (!words.empty() && !ParseDriveWord(words[0], drive)) return SayLine(kBadDriveText);
    if (int code = DriveReady(drive)) return SayError(code);
    SayLine(VolumeLine(drive));
}

// --- the command table -------------------------------------------------------------

// A command that needs only its arguments, as a row's handler.
template <void (*F)(const std::string&)>
static void Args(const std::string& args, const Redirection&) {
    F(args);
}
static void Rem(const std::string&) {}
static void PauseCommand(const std::string&) { Pause(); }
static void Cls(const std::string&) { dos::clrscr(); }
static void Ver(const std::string&) { SayLine("QEB DOS version 2.0"); }

// Every command COMMAND.COM knows by name; any other word names a program
// or batch file.
static constexpr CommandRow kCommands[] = {
    {"CALL", 0, RunCall},
    {"CD", kNameEndsEarly, Args<ChangeDir>},
    {"CHDIR", kNameEndsEarly, Args<ChangeDir>},
    {"CLS", kNameEndsEarly, Args<Cls>},
    {"COPY", 0, Args<Copy>},
    {"DEL", kNameEndsEarly, Args<Delete>},
    {"DIR", kNameEndsEarly, Args<Dir>},
    {"ECHO", kNameEndsEarly, Args<Echo>},
    {"ERASE", 0, Args<Delete>},
    {"EXIT", 0, RunExit},
    {"FOR", 0, RunFor},
    {"GOTO", 0, RunGoto},
    {"IF", 0, RunIf},
    {"MD", kNameEndsEarly, Args<MakeDir>},
    {"MKDIR", kNameEndsEarly, Args<MakeDir>},
    {"PAUSE", 0, Args<PauseCommand>},
    {"RD", kNameEndsEarly, Args<RemoveDir>},
    {"REM", 0, Args<Rem>},
    {"REN", 0, Args<Rename>},
    {"RENAME", 0, Args<Rename>},
    {"RMDIR", kNameEndsEarly, Args<RemoveDir>},
    {"SET", 0, Args<Set>},
    {"SHIFT", 0, RunShift},
    {"TYPE", kNameEndsEarly, Args<Type>},
    {"VER", kNameEndsEarly, Args<Ver>},
    {"VOL", 0, Args<Vol>},
};

const CommandRow* FindCommand(std::string_view name) {
    for (const CommandRow& row : kCommands)
        if (row.name == name) return &row;
    return nullptr;
}

const CommandRow* FindEarlyEnding(std::string_view word) {
    for (const CommandRow& row : kCommands) {
        size_t n = row.name.size();
        if ((row.flags & kNameEndsEarly) && word.size() > n && word.substr(0, n) == row.name &&
            (word[n] == '.' || word[n] == '\\'))
            return &row;
    }
    return nullptr;
}
