// Reads the script language of scripted runs (platform/README.md): one
// command a line, '#' comments. Each command becomes the steps the host
// runs; timing is carried by each step's gap to the one before.
#include "host/script.h"

#include <cctype>
#include <cstdlib>

#include "dos/dos_text.h"

static ScriptStep Step(StepKind kind) {
    ScriptStep s;
    s.kind = kind;
    return s;
}

static std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}


static std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A non-negative decimal number that fits comfortably in an int.
static bool Number(const std::string& w, int& value) {
    if (w.empty() || w.size() > 7) return false;
    for (char c : w)
        if (c < '0' || c > '9') return false;
    value = std::atoi(w.c_str());
    return true;
}

static bool ButtonName(const std::string& w, int& button, bool middleAllowed) {
    std::string n = Lower(w);
    if (n == "left") button = 0;
    else if (n == "right") button = 1;
    else if (n == "middle" && middleAllowed) button = 2;
    else return false;
    return true;
}

struct KeyName {
    const char* name;
    int key;
};
static const KeyName kKeyNames[] = {
    {"enter", 13}, {"esc", 27}, {"backspace", 8},
    {"up", kExtendedKey | 72}, {"down", kExtendedKey | 80},
    {"left", kExtendedKey | 75}, {"right", kExtendedKey | 77},
    {"f1", kExtendedKey | 59}, {"f2", kExtendedKey | 60}, {"f3", kExtendedKey | 61},
    {"f4", kExtendedKey | 62}, {"f5", kExtendedKey | 63}, {"f6", kExtendedKey | 64},
    {"f7", kExtendedKey | 65}, {"f8", kExtendedKey | 66}, {"f9", kExtendedKey | 67},
    {"f10", kExtendedKey | 68},
    // Keys a program on the text screen's terminal may want.
    {"tab", 9}, {"home", kExtendedKey | 71}, {"end", kExtendedKey | 79},
    {"pgup", kExtendedKey | 73}, {"pgdn", kExtendedKey | 81},
    {"shift+pgup", kShiftedKey | kExtendedKey | 73}, {"shift+pgdn", kShiftedKey | kExtendedKey | 81},
    {"insert", kExtendedKey | 82}, {"delete", kExtendedKey | 83},
    {"f11", kExtendedKey | 133}, {"f12", kExtendedKey | 134},
};

// Appends the steps of one command line; false when it cannot be read.
static bool ParseLine(std::string_view line, int lineNo, std::vector<ScriptStep>& steps,
                      int64_t& pendingGapMs, int64_t& totalMs, std::string& why) {
    std::string_view body = Trim(line);
    if (body.empty() || body.front() == '#') return true;

    size_t nameEnd = body.find_first_of(" \t");
    std::string name = Lower(std::string(body.substr(0, nameEnd)));

    auto add = [&](ScriptStep s) {
        s.line = lineNo;
        if (pendingGapMs >= 0) {
            // A wait before it gives the step a time of its own.
            s.gapMs = s.gapMs < 0 ? pendingGapMs : s.gapMs + pendingGapMs;
            pendingGapMs = -1;
        }
        if (s.gapMs > 0) totalMs += s.gapMs;
        steps.push_back(s);
    };

    // type takes the rest of the line as it stands, '#' included: one blank
    // after the word, then the characters to type up to the line's last one
    // that is not a blank.
    if (name == "type") {
        if (nameEnd == std::string_view::npos) return false;
        std::string_view text = body.substr(nameEnd + 1);  // trailing blanks are gone
        if (text.empty()) return false;
        for (char c : text)
            if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) return false;
        for (char c : text) {
            ScriptStep s = Step(StepKind::key);
            s.key = static_cast<unsigned char>(c);
            add(s);
        }
        return true;
    }

    // Every other command ends at a '#'.
    std::string_view rest = nameEnd == std::string_view::npos ? std::string_view() : body.substr(nameEnd);
    if (size_t hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
    std::vector<std::string> args = dos::SplitAtBlanks(rest);
    int x = 0, y = 0;

    if (name == "move") {
        if (args.size() != 2 || !Number(args[0], x) || !Number(args[1], y)) return false;
        ScriptStep s = Step(StepKind::move);
        s.x = x, s.y = y;
        add(s);
    } else if (name == "press" || name == "release") {
        ScriptStep s = Step(name == "press" ? StepKind::press : StepKind::release);
        if (args.size() != 1 || !ButtonName(args[0], s.button, true)) return false;
        add(s);
    } else if (name == "click" || name == "dblclick") {
        int button = 0;
        bool dbl = name == "dblclick";
        if (args.size() < 2 || args.size() > (dbl ? 2u : 3u)) return false;
        if (!Number(args[0], x) || !Number(args[1], y)) return false;
        if (args.size() == 3 && !ButtonName(args[2], button, false)) return false;
        ScriptStep move = Step(StepKind::move);
        move.x = x, move.y = y;
        add(move);
        for (int i = 0; i < (dbl ? 2 : 1); i++) {
            ScriptStep press = Step(StepKind::press);
            press.button = button;
            press.gapMs = i == 0 ? 0 : 50;  // second press 100 ms after the first
            add(press);
            ScriptStep release = Step(StepKind::release);
            release.button = button;
            release.gapMs = 50;
            add(release);
        }
    } else if (name == "wheel") {
        // wheel up|down [N]: N notches at once (1 when not given).
        int count = 1;
        std::string way = args.empty() ? "" : Lower(args[0]);
        if (args.empty() || args.size() > 2 || (way != "up" && way != "down")) return false;
        if (args.size() == 2 && (!Number(args[1], count) || count < 1 || count > 127)) return false;
        ScriptStep s = Step(StepKind::wheel);
        s.notches = way == "up" ? -count : count;
        add(s);
    } else if (name == "key") {
        if (args.size() != 1) return false;
        std::string n = Lower(args[0]);
        const KeyName* found = nullptr;
        for (const KeyName& k : kKeyNames)
            if (n == k.name) found = &k;
        ScriptStep s = Step(StepKind::key);
        if (found) s.key = found->key;
        else if (n.size() == 6 && n.rfind("ctrl-", 0) == 0 && n[5] >= 'a' && n[5] <= 'z') s.key = n[5] - 'a' + 1;
        else return false;
        add(s);
    } else if (name == "wait") {
        int ms = 0;
        if (args.size() != 1 || !Number(args[0], ms)) return false;
        // Many long waits add up past any int; the script's whole time is
        // kept in range instead, and the wait that leaves it is refused.
        int64_t pending = (pendingGapMs < 0 ? 0 : pendingGapMs) + ms;
        if (totalMs + pending > kMaxScriptMs) {
            why = "the script would run longer than " + std::to_string(kMaxScriptMs) + " ms";
            return false;
        }
        pendingGapMs = pending;
    } else if (name == "screenshot") {
        if (args.empty() || args.size() > 2) return false;
        if (args.size() == 2 && Lower(args[1]) != "cursor") return false;
        ScriptStep s = Step(StepKind::screenshot);
        s.file = args[0];
        s.withCursor = args.size() == 2;
        add(s);
    } else if (name == "close") {
        if (!args.empty()) return false;
        add(Step(StepKind::close));
    } else {
        return false;
    }
    return true;
}

bool ScriptParse(std::string_view text, std::vector<ScriptStep>& steps, int& badLine,
                 std::string& badText, std::string* why) {
    steps.clear();
    std::string reason;
    int64_t pendingGapMs = -1;  // a wait not yet given to a step
    int64_t totalMs = 0;        // the gaps given to steps so far
    int lineNo = 0;
    int lastLine = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        lineNo++;
        if (!ParseLine(line, lineNo, steps, pendingGapMs, totalMs, reason)) {
            badLine = lineNo;
            badText = std::string(Trim(line));
            if (why) *why = reason;
            return false;
        }
        if (!Trim(line).empty()) lastLine = lineNo;
        pos = end + 1;
    }
    if (pendingGapMs >= 0) {
        // A wait at the end still has to pass before the script is used up.
        ScriptStep s = Step(StepKind::pause);
        s.gapMs = pendingGapMs;
        s.line = lastLine;
        steps.push_back(s);
    }
    return true;
}
