// The script reader over any text. Properties: a refused script names a
// line that exists, with its text trimmed, and every line before it reads;
// a read script gives steps whose lines exist and rise, whose gaps are -1
// or positive times that add up to no more than the longest script, with
// positions, buttons and keys in their ranges; reading is the same twice.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fixture.h"
#include "host/script.h"

static std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return lines;
}

static std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string_view> lines = Lines(text);
    std::vector<ScriptStep> steps;
    int badLine = 0;
    std::string badText;
    bool read = ScriptParse(text, steps, badLine, badText);
    if (!read) {
        FUZZ_CHECK(badLine >= 1 && size_t(badLine) <= lines.size(), "line %d of %zu", badLine, lines.size());
        FUZZ_CHECK(badText == Trim(lines[size_t(badLine) - 1]), "line %d is not \"%s\"", badLine, badText.c_str());
        // Everything before the refused line reads.
        size_t before = size_t(lines[size_t(badLine) - 1].data() - text.data());
        std::vector<ScriptStep> head;
        int headLine = 0;
        std::string headText;
        FUZZ_CHECK(ScriptParse(text.substr(0, before), head, headLine, headText), "line %d before line %d",
                   headLine, badLine);
        return 0;
    }
    int64_t total = 0;
    int lastLine = 0;
    for (const ScriptStep& s : steps) {
        FUZZ_CHECK(s.line >= 1 && size_t(s.line) <= lines.size() && s.line >= lastLine, "a step of line %d after %d",
                   s.line, lastLine);
        lastLine = s.line;
        FUZZ_CHECK(s.gapMs >= -1, "gap %lld", (long long)s.gapMs);
        if (s.gapMs > 0) total += s.gapMs;
        FUZZ_CHECK(total <= kMaxScriptMs + 1000, "the steps take %lld ms", (long long)total);
        FUZZ_CHECK(s.x >= 0 && s.y >= 0 && s.button >= 0 && s.button <= 2, "step of line %d", s.line);
        if (s.kind == StepKind::key)
            FUZZ_CHECK((s.key >= 1 && s.key <= 126) || (s.key & kExtendedKey), "key %d", s.key);
        if (s.kind == StepKind::screenshot) FUZZ_CHECK(!s.file.empty(), "a screenshot without a file");
    }
    std::vector<ScriptStep> again;
    FUZZ_CHECK(ScriptParse(text, again, badLine, badText) && again.size() == steps.size(), "a second reading differs");
    return 0;
}
