// LABEL [d:][label]: shows the drive's label and asks for a new one (Enter
// keeps it). The label is kept for the drive's host folder in the user's
// configuration folder, never in the folder itself.
#include "diskette/programs.h"
#include "diskette/utility.h"
#include "dos/dos.h"
#include "dos/dos_system.h"

// The number is also written out in LabelProblem's message and in LabelMain's prompt, so a change
// has to reach all three.
constexpr size_t kLabelLength = 11;

// Empty when the label can be kept, else why not.
static std::string LabelProblem(const std::string& label) {
    if (label.size() > kLabelLength) return "Too long: a volume label has at most 11 characters";
    // Accepts codes 32 to 126 outside the listed signs, so a space may stand inside a label.
    for (char c : label)
        if ((unsigned char)c < 32 || (unsigned char)c > 126 || std::string_view("*?/\\|.,;:+=[]<>\"").find(c) != std::string_view::npos)
            return "Invalid characters in volume label";
    return {};
}

// Both ways out end in dos::halt, and LabelMain counts on that: it has no handling for a return
// from here.
static void Keep(int drive, const std::string& label) {
    std::string upper = dos::AsciiUpper(label);
    if (int code = dos::StoreDriveLabel(drive, upper)) {
        dos::writeln(dos::DosErrorText(code));
        dos::halt(1);
    }
    // Reads the label back, because the one in use may differ from the one just stored.
    std::string shown = VolumeLabel(drive);
    if (shown != upper) dos::writeln("The label given for this run stays in use until the next start");
    dos::halt(0);
}

void LabelMain() {
    (void)dos::breakpending();
    // Without a drive in the command the current one is taken: a directory starting with C gives
    // 2.
    int drive = dos::getdir(0)[0] - 'A';
    (void)dos::ioresult();
    std::string label;
    bool given = false;
    std::vector<std::string> words = CommandWords();
    std::string tail;
    // Joining the words lets a label contain spaces: "A:MY" and "DISK" become "A:MY DISK", which
    // gives drive 0 and the label "MY DISK".
    for (const std::string& w : words) tail += (tail.empty() ? "" : " ") + w;
    if (tail.size() >= 2 && tail[1] == ':') {
        if (!ParseDriveWord(tail.substr(0, 2), drive)) {
            dos::writeln(kBadDriveText);
            dos::halt(1);
        }
        tail = tail.substr(2);
    }
    while (!tail.empty() && tail[0] == ' ') tail.erase(0, 1);
    if (!tail.empty()) label = tail, given = true;
    if (int code = DriveReady(drive)) {
        dos::writeln(DriveErrorText(code));
        dos::halt(1);
    }
    if (given) {
        std::string problem = LabelProblem(label);
        if (!problem.empty()) {
            dos::writeln(problem);
            dos::halt(1);
        }
        if (int code = dos::WriteProtection(drive)) {
            dos::writeln(dos::DosErrorText(code));
            dos::halt(1);
        }
        Keep(drive, label);
    }
    dos::writeln("");
    dos::writeln(VolumeLine(drive));
    // Checked only after the label has been shown, so a protected drive can still be looked at.
    if (int code = dos::WriteProtection(drive)) {
        dos::writeln(dos::DosErrorText(code));
        dos::halt(1);
    }
    for (;;) {
        dos::write("New volume label (11 characters, Enter keeps it): ");
        ShortString<255> typed;
        // When no line can be read the program ends with the label unchanged, instead of asking
        // forever.
        if (!dos::readln(typed)) dos::halt(0);
        std::string answer(typed.view());
        while (!answer.empty() && answer.back() == ' ') answer.pop_back();
        while (!answer.empty() && answer[0] == ' ') answer.erase(0, 1);
        // Blanks were trimmed above, so a line of spaces counts as plain Enter.
        if (answer.empty()) dos::halt(0);  // the label stays
        std::string problem = LabelProblem(answer);
        if (problem.empty()) Keep(drive, answer);
        // Reached with a refused label; the loop then asks again.
        dos::writeln(problem);
    }
}
