// ParsePathMask over what a person may type into a path prompt, on a
// fixture drive: the first byte picks the current directory, the rest is
// the text (cut to 80). Properties: the directory part is empty or ends in
// ":" or "\" and holds no more than one ":" (unless the text begins with
// one, which names no drive); the mask is 1 to 12
// characters without "\" (nor ":", unless the text begins with one) and with
// at most one "."; the current
// directory is the same afterwards; "." and ".." name the current directory
// and its parent with "*.*".
#include <cstdint>
#include <string>
#include <string_view>

#include "fileops/pathtext.h"
#include "fixture.h"
#include "dos/dos_machine.h"

static const char* const kCurrent[] = {"C:\\", "C:\\A", "C:\\A\\B", "D:\\", "D:\\SUB"};

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string& root = MakeFixture();
    MakeDirs(root + "/c/A/B");
    MakeDirs(root + "/d/SUB");
    DosReset();
    DosMapDrive('C', root + "/c", "");
    DosMapDrive('D', root + "/d", "");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const char* here = kCurrent[data[0] % 5];
    dos::chdir(here);
    FUZZ_CHECK(dos::ioresult() == 0, "cannot enter %s", here);
    const std::string before(dos::getdir(0).view());

    ShortString<80> path(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    const std::string typed(path.view());
    ShortString<12> mask;
    ParsePathMask(path, mask);

    std::string_view dir = path.view(), m = mask.view();
    FUZZ_CHECK(dir.empty() || dir.back() == ':' || dir.back() == '\\', "directory part \"%s\"",
               std::string(dir).c_str());
    FUZZ_CHECK(dir.find(':') == dir.rfind(':') || typed[0] == ':', "two colons in \"%s\"", std::string(dir).c_str());
    FUZZ_CHECK(!m.empty() && m.size() <= 12, "mask \"%s\"", std::string(m).c_str());
    // A leading ":" names no drive and stays in the mask, where it names nothing.
    FUZZ_CHECK(m.find('\\') == std::string_view::npos && (m.find(':') == std::string_view::npos || typed[0] == ':'),
               "mask \"%s\"", std::string(m).c_str());
    FUZZ_CHECK(m.find('.') == m.rfind('.'), "mask \"%s\" has two dots", std::string(m).c_str());
    FUZZ_CHECK(std::string(dos::getdir(0).view()) == before, "the current directory moved from %s",
               before.c_str());
    if (typed == "." || typed == "..") {
        std::string expected = before;
        if (typed == "..") {
            size_t cut = expected.rfind('\\');
            expected = cut <= 2 ? expected.substr(0, 3) : expected.substr(0, cut);
            if (before.size() == 3) expected.clear();  // a root has no parent: the relative form
        }
        if (expected.empty()) {
            FUZZ_CHECK(dir == "..\\" && m == "*.*", "\"..\" at a root gave \"%s\" \"%s\"",
                       std::string(dir).c_str(), std::string(m).c_str());
        } else {
            if (expected.back() != '\\') expected += '\\';
            FUZZ_CHECK(dir == expected && m == "*.*", "\"%s\" gave \"%s\" \"%s\", not \"%s\"", typed.c_str(),
                       std::string(dir).c_str(), std::string(m).c_str(), expected.c_str());
        }
    }
    dos::ioresult();
    return 0;
}
