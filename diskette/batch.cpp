// The batch language: reading a batch file into lines, %-expansion, echo,
// redirection, IF, FOR, GOTO, CALL, SHIFT, and running programs and batch
// files found through the current directory and PATH. Start at RunBatches.
#include "diskette/batch.h"

#include <algorithm>

#include "diskette/utility.h"
#include "dos/dos_system.h"

CommandState command;

std::string Upper(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

static bool IsBlank(char c) { return c == ' ' || c == '\t'; }
static bool IsDelimiter(char c) { return IsBlank(c) || c == ',' || c == ';' || c == '='; }

static std::string Trimmed(std::string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && IsBlank(s[a])) a++;
    while (b > a && IsBlank(s[b - 1])) b--;
    return std::string(s.substr(a, b - a));
}

std::vector<std::string> SplitArgs(std::string_view args) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < args.size()) {
        while (i < args.size() && IsDelimiter(args[i])) i++;
        size_t start = i;
        while (i < args.size() && !IsDelimiter(args[i])) i++;
        if (i > start) words.emplace_back(args.substr(start, i - start));
    }
    return words;
}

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
    switch (code) {
    case 0: return;
    case dos::deFileNotFound: return SayLine("File not found");
    case dos::dePathNotFound: return SayLine("Path not found");
    case dos::deAccessDenied: return SayLine("Access denied");
    case dos::deInvalidDrive: return SayLine(kBadDriveText);
    default: return SayLine(DosErrorText(code));
    }
}

// --- environment -------------------------------------------------------------

std::string EnvValue(std::string_view name) {
    std::string key = Upper(name);
    for (auto& [n, v] : command.environment)
        if (n == key) return v;
    return {};
}

void SetEnv(const std::string& name, const std::string& value) {
    std::string key = Upper(name);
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

// The lines of a batch text: LF or CR LF ends a line, Ctrl-Z ends the text.
static std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t end = text.find('\x1a');
    if (end != std::string_view::npos) text = text.substr(0, end);
    size_t i = 0;
    while (i < text.size()) {
        size_t nl = text.find('\n', i);
        if (nl == std::string_view::npos) nl = text.size();
        std::string_view line = text.substr(i, nl - i);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        i = nl + 1;
    }
    return lines;
}

// Reads a batch file whole. False with the DOS code when it cannot be read.
static bool ReadBatchFile(const std::string& path, std::string& text, int& code) {
    dos::DosFile f;
    dos::assign(f, path);
    dos::reset(f, 1);
    if ((code = dos::ioresult()) != 0) return false;
    char buf[32768];
    for (;;) {
        uint16_t got = 0;
        dos::blockread(f, buf, sizeof buf, &got);
        if ((code = dos::ioresult()) != 0) break;
        if (got == 0) break;
        text.append(buf, got);
        if (int64_t(text.size()) >= kMaxBatchBytes) break;
    }
    dos::close(f);
    (void)dos::ioresult();
    return code == 0;
}

// Puts a batch file on the stack. chain: it takes the running one's place,
// as a batch file named without CALL does.
static bool StartBatch(const std::string& path, const std::vector<std::string>& params, bool chain) {
    std::string text;
    int code = 0;
    if (!ReadBatchFile(path, text, code)) {
        SayLine("Batch file missing");
        return false;
    }
    if (!chain && command.batches.size() >= kMaxBatchDepth) {
        SayLine("Too many batch files open at once");
        return false;
    }
    BatchFile b;
    b.lines = SplitLines(text);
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
    std::string base = Upper(slash == std::string::npos ? name : name.substr(slash + 1));
    size_t dot = base.find('.');
    if (dot != std::string::npos) base = base.substr(0, dot);
    return base == device;
}

struct Redirection {
    std::string in, out;   // DOS names, empty when not given
    bool append = false;
};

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
    if (base.empty() || base.find_first_of("*?") != std::string::npos) return false;
    std::vector<std::string> dirs = {dir};
    if (dir.empty()) {
        std::string pathVar = EnvValue("PATH");
        size_t i = 0;
        while (i <= pathVar.size()) {
            size_t semi = pathVar.find(';', i);
            if (semi == std::string::npos) semi = pathVar.size();
            std::string d = Trimmed(std::string_view(pathVar).substr(i, semi - i));
            if (!d.empty()) dirs.push_back(d.back() == '\\' || d.back() == ':' ? d : d + "\\");
            i = semi + 1;
        }
    }
    size_t dot = base.find('.');
    std::vector<std::string> exts;
    if (dot != std::string::npos) exts.push_back(Upper(base.substr(dot + 1)));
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
    if (dos::doserror != 0) {
        SayLine("Cannot run this program");
        command.errorLevel = 1;
        return;
    }
    command.errorLevel = dos::dosexitcode();
}

// --- commands ----------------------------------------------------------------------

static void RunCommand(const std::string& text, const Redirection& r);

// The word that names the command and the text after it. "ECHO." and
// "CD\" are the command and its argument.
static void SplitCommand(const std::string& text, std::string& word, std::string& args) {
    size_t i = 0;
    while (i < text.size() && !IsDelimiter(text[i]) && text[i] != '/' && text[i] != '+' && text[i] != '"') i++;
    word = text.substr(0, i);
    args = text.substr(i);
    std::string up = Upper(word);
    for (const char* name : {"ECHO", "CD", "CHDIR", "MD", "MKDIR", "RD", "RMDIR", "DIR", "TYPE", "DEL", "CLS", "VER"}) {
        size_t n = std::string_view(name).size();
        if (up.size() > n && up.compare(0, n, name) == 0 && (up[n] == '.' || up[n] == '\\')) {
            args = word.substr(n) + args;
            word = word.substr(0, n);
            return;
        }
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
        ShortString<80> text = dos::getdir(dir.empty() || dir[0] == '\\' || dir[0] == '/' ? 0 : uint8_t(Upper(dir)[0] - 'A' + 1));
        return dos::ioresult() == 0 && !text.empty();
    }
    dir.pop_back();
    dos::FileEntry f;
    dos::findfirst(dir, dos::faDirectory | dos::faHidden | dos::faReadOnly | dos::faArchive, f);
    return dos::doserror == 0 && (f.attr & dos::faDirectory);
}

// IF [NOT] EXIST name | ERRORLEVEL n | s1==s2 command
static void RunIf(std::string args, const Redirection& r) {
    std::string rest = Trimmed(args);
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
    if (Upper(w) == "NOT") {
        negate = true;
        peek = rest;
        takeWord(w);
    }
    bool condition = false;
    if (Upper(w) == "EXIST") {
        std::string name;
        takeWord(name);
        if (name.empty()) return SayLine("Syntax error");
        condition = IsDevice(name, "NUL") ? DirectoryOfNulExists(name) : AnyFileMatches(name);
    } else if (Upper(w) == "ERRORLEVEL") {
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
        std::string s1 = Trimmed(std::string_view(rest).substr(0, eq));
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
    if (item.find_first_of("*?") == std::string::npos) {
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
static void RunFor(const std::string& args, const Redirection& r) {
    if (command.inFor) return SayLine("FOR cannot be nested");
    std::string rest = Trimmed(args);
    if (rest.size() < 2 || rest[0] != '%') return SayLine("Syntax error");
    std::string var = rest.substr(0, 2);
    rest = Trimmed(std::string_view(rest).substr(2));
    if (Upper(rest.substr(0, 2)) != "IN") return SayLine("Syntax error");
    rest = Trimmed(std::string_view(rest).substr(2));
    if (rest.empty() || rest[0] != '(') return SayLine("Syntax error");
    size_t close = rest.find(')');
    if (close == std::string::npos) return SayLine("Syntax error");
    std::vector<std::string> items = SplitArgs(std::string_view(rest).substr(1, close - 1));
    rest = Trimmed(std::string_view(rest).substr(close + 1));
    if (Upper(rest.substr(0, 2)) != "DO" || (rest.size() > 2 && !IsBlank(rest[2])))
        return SayLine("Syntax error");
    std::string body = Trimmed(std::string_view(rest).substr(2));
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

// GOTO label: the first line ":label" of the running batch file, names
// compared in their first eight characters without regard to case.
static void RunGoto(const std::string& args) {
    if (command.batches.empty()) return;
    std::vector<std::string> words = SplitArgs(args);
    std::string label = words.empty() ? "" : words[0];
    if (!label.empty() && label[0] == ':') label = label.substr(1);
    label = Upper(label.substr(0, 8));
    BatchFile& b = command.batches.back();
    for (size_t i = 0; i < b.lines.size(); i++) {
        std::string line = Trimmed(b.lines[i]);
        if (line.empty() || line[0] != ':') continue;
        std::vector<std::string> name = SplitArgs(std::string_view(line).substr(1));
        if (!name.empty() && Upper(name[0].substr(0, 8)) == label && !label.empty()) {
            b.next = i + 1;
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

static void RunCommand(const std::string& textIn, const Redirection& r) {
    std::string text = Trimmed(textIn);
    while (!text.empty() && text[0] == '@') text = Trimmed(std::string_view(text).substr(1));
    if (text.empty()) return;
    std::string word, args;
    SplitCommand(text, word, args);
    std::string up = Upper(word);
    if (up.size() == 2 && up[1] == ':' && Trimmed(args).empty()) {  // a drive change
        if (up[0] < 'A' || up[0] > 'Z') return SayLine(kBadDriveText);
        dos::chdir(up);
        if (int code = dos::ioresult()) SayError(code);
        return;
    }
    if (up == "IF") return RunIf(args, r);
    if (up == "FOR") return RunFor(args, r);
    if (up == "GOTO") return RunGoto(args);
    if (up == "SHIFT") {
        if (!command.batches.empty()) command.batches.back().shift++;
        return;
    }
    if (up == "EXIT") {
        command.exitRequested = true;
        return;
    }
    if (up == "CALL") {
        std::string rest = Trimmed(args);
        std::string w, a;
        SplitCommand(rest, w, a);
        if (w.empty()) return;
        return RunExternal(w, a, r, true);
    }
    if (RunInternal(up, args)) return;
    RunExternal(word, args, r, false);
}

// One line: expansion has happened; echo, redirection, then the command.
static void RunLine(std::string line, bool fromBatch) {
    if (line.size() > kMaxCommandLine) {
        SayLine("Line too long");
        return;
    }
    std::string text = Trimmed(line);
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
        if (b.next >= b.lines.size()) {
            command.batches.pop_back();
            continue;
        }
        if (!TakeStep()) break;
        const std::string& raw = b.lines[b.next++];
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
    b.lines = SplitLines(text.substr(0, size_t(std::min<int64_t>(int64_t(text.size()), kMaxBatchBytes))));
    b.params = params;
    if (b.params.empty()) b.params.push_back("BATCH");
    command.batches.push_back(std::move(b));
    RunBatches();
    return command.errorLevel;
}
