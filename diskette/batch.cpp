// The batch language: reading a batch file a line at a time, %-expansion, echo,
// redirection, IF, FOR, GOTO, CALL, SHIFT, and running programs and batch
// files found through the current directory and PATH. Start at RunBatches.
#include "diskette/batch.h"

#include <algorithm>

#include "diskette/utility.h"
#include "dos/dos_system.h"
#include "dos/dos_text.h"

CommandState command;

using dos::IsBlank;
static bool IsDelimiter(char c) { return IsBlank(c) || c == ',' || c == ';' || c == '='; }

std::vector<std::string> SplitArgs(std::string_view args) { return dos::SplitWords(args, IsDelimiter); }

// --- output ------------------------------------------------------------------

// Control characters of a line shown back are shown as "?", so a line of a
// batch file never drives the terminal it is shown on.
static std::string Shown(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        if ((unsigned char)c < 32 && c != '\t') c = '?';
    return s;
}

void Say(std::string_view text) {
    if (command.out.discard) return;
    if (!command.out.toFile) return dos::write(text);
    if (command.out.failed || text.empty()) return;
    uint16_t done = 0;
    dos::blockwrite(command.out.file, text.data(), uint16_t(std::min<size_t>(text.size(), 65535)), &done);
    if (dos::ioresult() != 0 || done < text.size()) command.out.failed = true;
}

void SayLine(std::string_view text) {
    if (command.out.discard) return;
    if (!command.out.toFile) return dos::writeln(text);
    Say(text);
    Say("\r\n");
}

void SayError(int code) {
    if (code != 0) SayLine(dos::CommandErrorText(code));
}

// --- environment -------------------------------------------------------------

std::string EnvValue(std::string_view name) {
    std::string key = dos::AsciiUpper(name);
    for (auto& [n, v] : command.environment)
        if (n == key) return v;
    return {};
}

void SetEnv(const std::string& name, const std::string& value) {
    std::string key = dos::AsciiUpper(name);
    auto& env = command.environment;
    env.erase(std::remove_if(env.begin(), env.end(), [&](auto& p) { return p.first == key; }), env.end());
    if (!value.empty()) env.emplace_back(key, value);
}

std::string PromptText() {
    ShortString<80> dir = dos::getdir(0);
    (void)dos::ioresult();
    return std::string(dir.view()) + ">";
}

// --- batch files ---------------------------------------------------------------

// Counts one step against the limit; false when none is left.
static bool TakeStep() {
    if (command.stepLimit == 0) return true;
    if (command.steps >= command.stepLimit) {
        command.outOfSteps = true;
        return false;
    }
    command.steps++;
    return true;
}

// The full DOS path of a file name ("C:\DIR\NAME.BAT"), so the batch file
// is read from the same place after its lines change directory or drive.
static std::string FullDosPath(const std::string& name) {
    uint8_t drive = 0;
    std::string rest = name;
    if (name.size() >= 2 && name[1] == ':') {
        drive = uint8_t(dos::AsciiUpper(name[0]) - 'A' + 1);
        rest = name.substr(2);
    }
    ShortString<80> dir = dos::getdir(drive);
    if (dos::ioresult() != 0) return name;
    std::string here(dir.view());
    if (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) return here.substr(0, 2) + rest;
    return here + (here.back() == '\\' ? "" : "\\") + rest;
}

// A line kept longer than this is cut: it is refused as too long anyway,
// and only its start can be a label.
constexpr size_t kMaxKeptLine = size_t(64) << 10;

enum class LineRead { kLine, kEnd, kMissing };

// Opens a batch file for reading only, so a read-only one runs too.
static bool OpenForReading(dos::DosFile& f, const std::string& path) {
    dos::assign(f, path);
    const uint8_t mode = dos::filemode;
    dos::filemode = 0;
    dos::reset(f, 1);
    dos::filemode = mode;
    return dos::ioresult() == 0;
}

// Takes the bytes of piece onto line up to the line's end. True when the
// line ended in piece (LF, or Ctrl-Z, which ends the whole text: textEnds);
// used counts the bytes taken, the LF included.
static bool TakeLine(std::string_view piece, std::string& line, size_t& used, bool& textEnds) {
    size_t stop = piece.find_first_of("\n\x1a");
    size_t n = stop == std::string_view::npos ? piece.size() : stop;
    if (line.size() < kMaxKeptLine) line.append(piece.substr(0, std::min(n, kMaxKeptLine - line.size())));
    if (stop == std::string_view::npos) {
        used = piece.size();
        return false;
    }
    textEnds = piece[stop] == '\x1a';
    used = stop + 1;
    return true;
}

// Reads the line at offset of the batch file and moves offset past it (to
// -1 when a Ctrl-Z ended the text). The file is opened, read from offset and
// closed again for each line, as DOS does. LF or CR LF ends a line.
static LineRead ReadBatchLine(const BatchFile& b, int64_t& offset, std::string& line) {
    line.clear();
    if (offset < 0) return LineRead::kEnd;
    bool ended = false, textEnds = false;
    int64_t taken = 0;
    if (b.path.empty()) {
        if (offset >= int64_t(b.text.size())) return LineRead::kEnd;
        size_t used = 0;
        ended = TakeLine(std::string_view(b.text).substr(size_t(offset)), line, used, textEnds);
        taken = int64_t(used);
    } else {
        dos::DosFile f;
        if (!OpenForReading(f, b.path)) return LineRead::kMissing;
        dos::seek(f, int32_t(std::min<int64_t>(offset, INT32_MAX)));
        char buf[512];
        while (!ended && dos::ioresult() == 0) {
            uint16_t got = 0;
            dos::blockread(f, buf, sizeof buf, &got);
            if (dos::ioresult() != 0 || got == 0) break;
            size_t used = 0;
            ended = TakeLine(std::string_view(buf, got), line, used, textEnds);
            taken += int64_t(used);
        }
        dos::close(f);
        (void)dos::ioresult();
    }
    if (taken == 0 || (textEnds && taken == 1)) {  // the end, or a Ctrl-Z where a line would begin
        offset = -1;
        return LineRead::kEnd;
    }
    offset = textEnds ? -1 : offset + taken;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return LineRead::kLine;
}

// Puts a batch file on the stack. chain: it takes the running one's place,
// as a batch file named without CALL does.
static bool StartBatch(const std::string& path, const std::vector<std::string>& params, bool chain) {
    BatchFile b;
    b.path = FullDosPath(path);
    dos::DosFile f;
    if (!OpenForReading(f, b.path)) {
        SayLine("Batch file missing");
        return false;
    }
    dos::close(f);
    (void)dos::ioresult();
    if (!chain && command.batches.size() >= kMaxBatchDepth) {
        SayLine("Too many batch files open at once");
        return false;
    }
    b.params = params;
    if (chain && !command.batches.empty()) command.batches.back() = std::move(b);
    else command.batches.push_back(std::move(b));
    return true;
}

// %0 .. %9 (after SHIFT), %NAME% and %% of a batch line. A line typed at the
// prompt keeps its "%" as typed.
static std::string Expand(std::string_view line, const BatchFile& b) {
    std::string out;
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c != '%') {
            out += c;
            i++;
            continue;
        }
        char next = i + 1 < line.size() ? line[i + 1] : '\0';
        if (next == '%') {
            out += '%';
            i += 2;
        } else if (next >= '0' && next <= '9') {
            size_t index = b.shift + size_t(next - '0');
            if (index < b.params.size()) out += b.params[index];
            i += 2;
        } else {
            size_t close = line.find('%', i + 1);
            if (close == std::string_view::npos) {
                i++;  // a lone "%" at the end goes
            } else {
                out += EnvValue(line.substr(i + 1, close - i - 1));
                i = close + 1;
            }
        }
        if (out.size() > kMaxCommandLine) break;
    }
    return out;
}

// --- redirection ---------------------------------------------------------------

// The DOS device names a batch file writes to: NUL takes everything, CON is
// the console. "NUL", "NUL.ext" and a path ending in "\NUL" name it.
static bool IsDevice(const std::string& name, std::string_view device) {
    size_t slash = name.find_last_of("\\/:");
    std::string base = dos::AsciiUpper(slash == std::string::npos ? name : name.substr(slash + 1));
    size_t dot = base.find('.');
    if (dot != std::string::npos) base = base.substr(0, dot);
    return base == device;
}

// Takes "<", ">" and ">>" with their file names out of the line. False (and
// a message) for a pipe or a redirection without a name.
static bool TakeRedirection(std::string& line, Redirection& r) {
    std::string rest;
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == '|') {
            SayLine("Pipes are not available");
            return false;
        }
        if (c != '<' && c != '>') {
            rest += c;
            i++;
            continue;
        }
        bool append = c == '>' && i + 1 < line.size() && line[i + 1] == '>';
        i += append ? 2 : 1;
        while (i < line.size() && IsBlank(line[i])) i++;
        size_t start = i;
        while (i < line.size() && !IsBlank(line[i]) && line[i] != '<' && line[i] != '>' && line[i] != '|') i++;
        std::string name = line.substr(start, i - start);
        if (name.empty()) {
            SayLine("Syntax error");
            return false;
        }
        if (c == '<') {
            r.in = name;
        } else {
            r.out = name;
            r.append = append;
        }
    }
    line = rest;
    return true;
}

// Opens the output file of a redirection for the internal commands. False
// (with the message said) when it cannot be made.
static bool OpenOutput(const Redirection& r) {
    Output& o = command.out;
    o = Output();
    if (IsDevice(r.out, "NUL")) {
        o.discard = true;
        return true;
    }
    if (IsDevice(r.out, "CON")) return true;
    dos::assign(o.file, r.out);
    if (r.append) {
        dos::append(o.file);
        int code = dos::ioresult();
        if (code == dos::deFileNotFound) {
            dos::rewrite(o.file, 1);
            code = dos::ioresult();
        }
        if (code) return SayError(code), false;
    } else {
        dos::rewrite(o.file, 1);
        if (int code = dos::ioresult()) return SayError(code), false;
    }
    o.toFile = true;
    return true;
}

static void CloseOutput() {
    command.out.discard = false;
    if (!command.out.toFile) return;
    dos::close(command.out.file);
    int code = dos::ioresult();
    bool failed = command.out.failed || code != 0;
    command.out = Output();
    if (failed) SayError(code ? code : dos::deWriteError);
}

// --- programs ----------------------------------------------------------------------

// The file a command word names: as given when it has an extension, else
// with COM, EXE and BAT in turn; in the current directory, or along PATH
// when the word has no directory of its own.
static bool FindProgram(const std::string& word, std::string& path, std::string& ext) {
    size_t slash = word.find_last_of("\\/:");
    std::string base = slash == std::string::npos ? word : word.substr(slash + 1);
    std::string dir = slash == std::string::npos ? "" : word.substr(0, slash + 1);
    if (base.empty() || dos::HasWildcards(base)) return false;
    std::vector<std::string> dirs = {dir};
    if (dir.empty()) {
        std::string pathVar = EnvValue("PATH");
        size_t i = 0;
        while (i <= pathVar.size()) {
            size_t semi = pathVar.find(';', i);
            if (semi == std::string::npos) semi = pathVar.size();
            std::string d(dos::Trim(std::string_view(pathVar).substr(i, semi - i)));
            if (!d.empty()) dirs.push_back(d.back() == '\\' || d.back() == ':' ? d : d + "\\");
            i = semi + 1;
        }
    }
    size_t dot = base.find('.');
    std::vector<std::string> exts;
    if (dot != std::string::npos) exts.push_back(dos::AsciiUpper(base.substr(dot + 1)));
    else exts = {"COM", "EXE", "BAT"};
    if (dot != std::string::npos) base = base.substr(0, dot);
    for (const std::string& d : dirs)
        for (const std::string& e : exts) {
            if (e != "COM" && e != "EXE" && e != "BAT") return false;
            std::string candidate = d + base + "." + e;
            dos::FileEntry f;
            dos::findfirst(candidate, dos::faReadOnly | dos::faArchive, f);
            if (dos::doserror == 0) {
                path = candidate;
                ext = e;
                return true;
            }
        }
    return false;
}

// Runs a program with the tail; its standard files follow the redirection.
static void RunProgram(const std::string& path, const std::string& args, const Redirection& r) {
    if (!command.runPrograms) {
        SayLine("Cannot run this program");
        command.errorLevel = 1;
        return;
    }
    std::string inHost, outHost;
    if (!r.in.empty() && IsDevice(r.in, "NUL")) {
        inHost = "/dev/null";
    } else if (!r.in.empty() && !IsDevice(r.in, "CON")) {
        if (int code = dos::HostPathOf(r.in, inHost)) return SayError(code);
    }
    // The line has made the output file through DOS already, so the drive's
    // rules (write protection, names, the folder it may not leave) hold for
    // it; the program writes on at its end, and so do commands after it.
    bool toFile = command.out.toFile;
    if (command.out.discard) outHost = "/dev/null";
    if (toFile) {
        dos::close(command.out.file);
        (void)dos::ioresult();
        command.out.toFile = false;
        if (int code = dos::HostPathOf(r.out, outHost)) return SayError(code);
    }
    dos::RedirectNextChild(inHost, outHost, true);
    // The tail is the rest of the line as typed, from the blank after the
    // name: a DOS program gets it byte for byte.
    dos::exec(path, !args.empty() && (args[0] == ' ' || args[0] == '\t') ? args : " " + args);
    if (toFile) {
        Redirection again = r;
        again.append = true;
        OpenOutput(again);
    }
    if (dos::doserror != 0) {  // exec has said why
        command.errorLevel = 1;
        return;
    }
    command.errorLevel = dos::dosexitcode();
}

// --- commands ----------------------------------------------------------------------

static void RunCommand(const std::string& text, const Redirection& r);

// The word that names the command and the text after it. A name that may
// end early takes a "." or "\" glued to it as the start of its argument:
// "ECHO." and "CD\" are the command and its argument.
static void SplitCommand(const std::string& text, std::string& word, std::string& args) {
    size_t i = 0;
    while (i < text.size() && !IsDelimiter(text[i]) && text[i] != '/' && text[i] != '+' && text[i] != '"') i++;
    word = text.substr(0, i);
    args = text.substr(i);
    if (const CommandRow* row = FindEarlyEnding(dos::AsciiUpper(word))) {
        size_t n = row->name.size();
        args = word.substr(n) + args;
        word = word.substr(0, n);
    }
}

static bool AnyFileMatches(const std::string& mask) {
    dos::FileEntry f;
    dos::findfirst(mask, dos::faReadOnly | dos::faArchive, f);
    return dos::doserror == 0;
}

// "DIR\NUL" exists when the directory does, as in DOS ("NUL" alone, and
// "D:\NUL", when the drive is there).
static bool DirectoryOfNulExists(const std::string& name) {
    size_t slash = name.find_last_of("\\/:");
    std::string dir = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    if (dir.empty() || dir.back() == ':' || dir == "\\" || dir == "/" ||
        (dir.size() == 3 && dir[1] == ':')) {
        ShortString<80> text = dos::getdir(dir.empty() || dir[0] == '\\' || dir[0] == '/' ? 0 : uint8_t(dos::AsciiUpper(dir[0]) - 'A' + 1));
        return dos::ioresult() == 0 && !text.empty();
    }
    dir.pop_back();
    dos::FileEntry f;
    dos::findfirst(dir, dos::faDirectory | dos::faHidden | dos::faReadOnly | dos::faArchive, f);
    return dos::doserror == 0 && (f.attr & dos::faDirectory);
}

// IF [NOT] EXIST name | ERRORLEVEL n | s1==s2 command
void RunIf(const std::string& args, const Redirection& r) {
    std::string rest(dos::Trim(args));
    bool negate = false;
    auto takeWord = [&](std::string& w) {
        size_t i = 0;
        while (i < rest.size() && !IsDelimiter(rest[i])) i++;
        w = rest.substr(0, i);
        size_t j = i;
        while (j < rest.size() && IsDelimiter(rest[j])) j++;
        rest = rest.substr(j);
    };
    std::string w;
    std::string peek = rest;
    takeWord(w);
    if (dos::AsciiUpper(w) == "NOT") {
        negate = true;
        peek = rest;
        takeWord(w);
    }
    bool condition = false;
    if (dos::AsciiUpper(w) == "EXIST") {
        std::string name;
        takeWord(name);
        if (name.empty()) return SayLine("Syntax error");
        condition = IsDevice(name, "NUL") ? DirectoryOfNulExists(name) : AnyFileMatches(name);
    } else if (dos::AsciiUpper(w) == "ERRORLEVEL") {
        std::string number;
        takeWord(number);
        if (number.empty() || number.size() > 5 || number.find_first_not_of("0123456789") != std::string::npos)
            return SayLine("Syntax error");
        condition = command.errorLevel >= std::stoi(number);
    } else {
        // s1==s2: the text up to "==", and the word after it.
        rest = peek;
        size_t eq = rest.find("==");
        if (eq == std::string::npos) return SayLine("Syntax error");
        std::string s1(dos::Trim(std::string_view(rest).substr(0, eq)));
        rest = rest.substr(eq + 2);
        size_t i = 0;
        while (i < rest.size() && IsBlank(rest[i])) i++;
        rest = rest.substr(i);
        std::string s2;
        takeWord(s2);
        condition = s1 == s2;
    }
    if (rest.empty()) return SayLine("Syntax error");
    if (condition != negate) RunCommand(rest, r);
}

// The names a FOR item stands for: a name with wildcards stands for the
// matching files (with the directory part as written), anything else for
// itself.
static void ExpandForItem(const std::string& item, std::vector<std::string>& out) {
    if (!dos::HasWildcards(item)) {
        out.push_back(item);
        return;
    }
    size_t slash = item.find_last_of("\\/:");
    std::string dir = slash == std::string::npos ? "" : item.substr(0, slash + 1);
    dos::FileEntry f;
    dos::findfirst(item, dos::faReadOnly | dos::faArchive, f);
    while (dos::doserror == 0) {
        out.push_back(dir + std::string(f.name.view()));
        dos::findnext(f);
    }
}

// FOR %V IN (set) DO command
void RunFor(const std::string& args, const Redirection& r) {
    if (command.inFor) return SayLine("FOR cannot be nested");
    std::string rest(dos::Trim(args));
    if (rest.size() < 2 || rest[0] != '%') return SayLine("Syntax error");
    std::string var = rest.substr(0, 2);
    rest = std::string(dos::Trim(std::string_view(rest).substr(2)));
    if (dos::AsciiUpper(rest.substr(0, 2)) != "IN") return SayLine("Syntax error");
    rest = std::string(dos::Trim(std::string_view(rest).substr(2)));
    if (rest.empty() || rest[0] != '(') return SayLine("Syntax error");
    size_t close = rest.find(')');
    if (close == std::string::npos) return SayLine("Syntax error");
    std::vector<std::string> items = SplitArgs(std::string_view(rest).substr(1, close - 1));
    rest = std::string(dos::Trim(std::string_view(rest).substr(close + 1)));
    if (dos::AsciiUpper(rest.substr(0, 2)) != "DO" || (rest.size() > 2 && !IsBlank(rest[2])))
        return SayLine("Syntax error");
    std::string body(dos::Trim(std::string_view(rest).substr(2)));
    if (body.empty()) return SayLine("Syntax error");
    std::vector<std::string> names;
    for (const std::string& item : items) ExpandForItem(item, names);
    command.inFor = true;
    for (const std::string& name : names) {
        if (dos::breakpending() || !TakeStep()) break;
        std::string line;
        for (size_t i = 0; i < body.size();) {
            if (body.compare(i, 2, var) == 0) {
                line += name;
                i += 2;
            } else {
                line += body[i++];
            }
        }
        if (line.size() > kMaxCommandLine) {
            SayLine("Line too long");
            continue;
        }
        RunCommand(line, r);
        if (command.exitRequested) break;
    }
    command.inFor = false;
}

// GOTO label: the first line ":label" of the running batch file, read from
// its start as it is now, names compared in their first eight characters
// without regard to case.
void RunGoto(const std::string& args, const Redirection&) {
    if (command.batches.empty()) return;
    std::vector<std::string> words = SplitArgs(args);
    std::string label = words.empty() ? "" : words[0];
    if (!label.empty() && label[0] == ':') label = label.substr(1);
    label = dos::AsciiUpper(label.substr(0, 8));
    BatchFile& b = command.batches.back();
    int64_t at = 0;
    std::string raw;
    for (LineRead read; (read = ReadBatchLine(b, at, raw)) != LineRead::kEnd;) {
        if (read == LineRead::kMissing) {
            SayLine("Batch file missing");
            command.batches.pop_back();
            return;
        }
        std::string line(dos::Trim(raw));
        if (line.empty() || line[0] != ':') continue;
        std::vector<std::string> name = SplitArgs(std::string_view(line).substr(1));
        if (!name.empty() && dos::AsciiUpper(name[0].substr(0, 8)) == label && !label.empty()) {
            b.offset = at;
            return;
        }
    }
    SayLine("Label not found");
    command.batches.clear();  // as DOS, every batch file ends
}

// A program or batch file by name.
static void RunExternal(const std::string& word, const std::string& args, const Redirection& r, bool call) {
    std::string path, ext;
    if (!FindProgram(word, path, ext)) {
        SayLine("Bad command or file name");
        return;
    }
    if (ext == "BAT") {
        std::vector<std::string> params = {word};
        for (std::string& a : SplitArgs(args)) params.push_back(a);
        StartBatch(path, params, !call);
        return;
    }
    RunProgram(path, args, r);
}

void RunCall(const std::string& args, const Redirection& r) {
    std::string rest(dos::Trim(args));
    std::string w, a;
    SplitCommand(rest, w, a);
    if (w.empty()) return;
    RunExternal(w, a, r, true);
}

void RunShift(const std::string&, const Redirection&) {
    if (!command.batches.empty()) command.batches.back().shift++;
}

void RunExit(const std::string&, const Redirection&) { command.exitRequested = true; }

static void RunCommand(const std::string& textIn, const Redirection& r) {
    std::string text(dos::Trim(textIn));
    while (!text.empty() && text[0] == '@') text = std::string(dos::Trim(std::string_view(text).substr(1)));
    if (text.empty()) return;
    std::string word, args;
    SplitCommand(text, word, args);
    std::string up = dos::AsciiUpper(word);
    if (up.size() == 2 && up[1] == ':' && dos::Trim(args).empty()) {  // a drive change
        if (up[0] < 'A' || up[0] > 'Z') return SayLine(kBadDriveText);
        dos::chdir(up);
        if (int code = dos::ioresult()) SayError(code);
        return;
    }
    if (const CommandRow* row = FindCommand(up)) return row->handler(args, r);
    RunExternal(word, args, r, false);
}

// One line: expansion has happened; echo, redirection, then the command.
static void RunLine(std::string line, bool fromBatch) {
    if (line.size() > kMaxCommandLine) {
        SayLine("Line too long");
        return;
    }
    std::string text(dos::Trim(line));
    bool quiet = !text.empty() && text[0] == '@';
    if (!text.empty() && text[0] == ':') return;  // a label
    if (fromBatch && command.echoOn && !quiet && !text.empty()) {
        dos::writeln("");
        dos::writeln(Shown(PromptText() + text));
    }
    Redirection r;
    if (!TakeRedirection(text, r)) return;
    // The output file is made before the command runs, as DOS does.
    if (!r.out.empty() && !OpenOutput(r)) return;
    RunCommand(text, r);
    CloseOutput();
}

void RunCommandLine(std::string_view line) { RunLine(std::string(line), false); }

void RunBatches() {
    while (!command.batches.empty() && !command.exitRequested) {
        if (dos::breakpending()) {
            dos::writeln("^C");
            command.batches.clear();
            command.errorLevel = 255;
            break;
        }
        BatchFile& b = command.batches.back();
        std::string raw;
        LineRead read = ReadBatchLine(b, b.offset, raw);
        if (read == LineRead::kMissing) SayLine("Batch file missing");
        if (read != LineRead::kLine) {
            command.batches.pop_back();
            continue;
        }
        if (!TakeStep()) break;
        if (raw.size() > kMaxCommandLine) {
            SayLine("Line too long");
            continue;
        }
        RunLine(Expand(raw, b), true);
    }
    if (command.outOfSteps) {  // as Ctrl-C, quietly
        command.batches.clear();
        command.errorLevel = 255;
    }
}

int RunBatchText(std::string_view text, const std::vector<std::string>& params, size_t stepLimit) {
    command = CommandState();
    command.runPrograms = false;
    command.askUser = false;
    command.stepLimit = stepLimit;
    BatchFile b;
    b.text = std::string(text);
    b.params = params;
    if (b.params.empty()) b.params.push_back("BATCH");
    command.batches.push_back(std::move(b));
    RunBatches();
    return command.errorLevel;
}
