// DOS text: upper case, trimming and splitting into words (dos/dos_text.h,
// which also holds the table of error texts).
#include "dos/dos_text.h"

namespace dos {

std::string AsciiUpper(std::string_view text) {
    std::string s(text);
    for (char& c : s) c = AsciiUpper(c);
    return s;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::vector<std::string> SplitWords(std::string_view text, bool (*separates)(char)) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && separates(text[i])) i++;
        size_t start = i;
        while (i < text.size() && !separates(text[i])) i++;
        if (i > start) words.emplace_back(text.substr(start, i - start));
    }
    return words;
}

std::vector<std::string> SplitAtBlanks(std::string_view text) { return SplitWords(text, IsBlank); }

}  // namespace dos
