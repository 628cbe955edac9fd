// The script language: each line's steps and their timing, lines that are
// refused (by the real program, which names the line and ends with code 2).
#include <gtest/gtest.h>

#include "host/script.h"
#include "tests/harness.h"

// One word per step: kind, its values, then "@gap" for a step with a time
// of its own (ms after the step before).
static std::string Describe(const std::vector<ScriptStep>& steps) {
    static const char* const kButtons[] = {"left", "right", "middle"};
    std::string out;
    for (const ScriptStep& s : steps) {
        if (!out.empty()) out += " | ";
        switch (s.kind) {
        case StepKind::move: out += "move " + std::to_string(s.x) + "," + std::to_string(s.y); break;
        case StepKind::press: out += std::string("press ") + kButtons[s.button]; break;
        case StepKind::release: out += std::string("release ") + kButtons[s.button]; break;
        case StepKind::wheel: out += "wheel " + std::to_string(s.notches); break;
        case StepKind::key:
            out += (s.key & kExtendedKey) ? "ext " + std::to_string(s.key & 0xFF) : "key " + std::to_string(s.key);
            break;
        case StepKind::screenshot: out += "shot " + s.file + (s.withCursor ? " cursor" : ""); break;
        case StepKind::close: out += "close"; break;
        case StepKind::pause: out += "pause"; break;
        }
        if (s.gapMs >= 0) out += " @" + std::to_string(s.gapMs);
    }
    return out;
}

TEST(Script, EachCommandBecomesItsSteps) {
    struct Case {
        const char* text;
        const char* steps;
    };
    const Case cases[] = {
        {"move 10 20", "move 10,20"},
        {"press left\nrelease right\npress middle", "press left | release right | press middle"},
        {"click 5 6", "move 5,6 | press left @0 | release left @50"},
        {"click 5 6 right", "move 5,6 | press right @0 | release right @50"},
        // The second press comes 100 ms after the first.
        {"dblclick 7 8", "move 7,8 | press left @0 | release left @50 | press left @50 | release left @50"},
        {"type a#B 1", "key 97 | key 35 | key 66 | key 32 | key 49"},
        {"key enter\nkey esc\nkey backspace", "key 13 | key 27 | key 8"},
        {"key up\nkey down\nkey left\nkey right", "ext 72 | ext 80 | ext 75 | ext 77"},
        {"key f1\nkey F10", "ext 59 | ext 68"},
        {"key tab\nkey ctrl-a\nkey Ctrl-Z\nkey ctrl-c", "key 9 | key 1 | key 26 | key 3"},
        {"key home\nkey end\nkey pgup\nkey pgdn\nkey insert\nkey delete\nkey f11\nkey f12",
         "ext 71 | ext 79 | ext 73 | ext 81 | ext 82 | ext 83 | ext 133 | ext 134"},
        // A wait gives the next step its time; waits add up; a wait at the
        // end still has to pass.
        {"wait 300\nmove 1 1", "move 1,1 @300"},
        {"wait 100\nwait 20\nclick 1 2", "move 1,2 @120 | press left @0 | release left @50"},
        {"click 1 2\nwait 30", "move 1,2 | press left @0 | release left @50 | pause @30"},
        {"screenshot a.png\nscreenshot dir/b.png cursor", "shot a.png | shot dir/b.png cursor"},
        {"close", "close"},
        // Up is away from the user, counted negative; N notches at once.
        {"wheel up\nwheel down\nwheel DOWN 3\nwait 20\nwheel up 127", "wheel -1 | wheel 1 | wheel 3 | wheel -127 @20"},
        {"# a comment\n\n   \nmove 1 2   # trailing\r\n  MOVE 3 4", "move 1,2 | move 3,4"},
        {"", ""},
    };
    for (const Case& c : cases) {
        std::vector<ScriptStep> steps;
        int badLine = 0;
        std::string badText;
        ASSERT_TRUE(ScriptParse(c.text, steps, badLine, badText)) << c.text << ": line " << badLine;
        EXPECT_EQ(Describe(steps), c.steps) << "script: " << c.text;
    }
}

TEST(Script, StepsRememberTheirLine) {
    std::vector<ScriptStep> steps;
    int badLine = 0;
    std::string badText;
    ASSERT_TRUE(ScriptParse("# x\nmove 1 1\n\nclick 2 2", steps, badLine, badText));
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0].line, 2);
    EXPECT_EQ(steps[3].line, 4);
}

// Long waits add up past the range of an int: the step after them gets
// their whole sum, and a script that would run longer than the host keeps
// time for is refused at the wait that takes it there.
TEST(Script, WaitsAddUpPastAnIntExactly) {
    std::string text;
    for (int i = 0; i < 300; i++) text += "wait 9999999\n";
    text += "move 1 1\nwait 9999999\nwait 1\nclick 2 2\n";
    std::vector<ScriptStep> steps;
    int badLine = 0;
    std::string badText;
    ASSERT_TRUE(ScriptParse(text, steps, badLine, badText)) << "line " << badLine;
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0].gapMs, int64_t(300) * 9999999) << "past 2^31";
    EXPECT_EQ(steps[1].gapMs, 10000000);

    std::string tooLong;
    const int64_t fit = kMaxScriptMs / 9999999;  // waits that still fit
    for (int64_t i = 0; i < fit; i++) tooLong += "wait 9999999\n";
    ASSERT_TRUE(ScriptParse(tooLong + "move 1 1\n", steps, badLine, badText));
    std::string why;
    EXPECT_FALSE(ScriptParse(tooLong + "move 1 1\nwait 9999999\nmove 2 2\n", steps, badLine, badText, &why));
    EXPECT_EQ(badLine, fit + 2);
    EXPECT_EQ(badText, "wait 9999999");
    EXPECT_EQ(why, "the script would run longer than 1000000000000 ms");

    // The program names the line and says why before anything starts.
    ProgramRun run;
    run.script = tooLong + "move 1 1\nwait 9999999\n";
    RunResult r = RunProgram(run);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("line " + std::to_string(fit + 2) + ": cannot read \"wait 9999999\": the script would run "
                         "longer than"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "") << "nothing started";
}

// Lines that cannot be read, each given as line 2 after a good line 1.
static const char* const kBadLines[] = {
    "move 10",            "move 10 20 30",     "move -1 5",         "move x 5",
    "press",              "press both",        "release left right", "click 1",
    "click 1 2 middle",   "click 1 2 left x",  "dblclick 1 2 right", "type",
    "type caf\xc3\xa9",   "key",               "key space",         "key f13",
    "key ctrl-1",         "key ctrl-ab",
    "wait",               "wait -5",           "wait 1.5",          "screenshot",
    "screenshot a.png b", "close now",         "jump 1 2",          "movee 1 2",
    "wheel",              "wheel left",        "wheel up 0",        "wheel down 2 3",
    "wheel up 128",
};

TEST(Script, UnreadableLinesAreNamed) {
    for (const char* bad : kBadLines) {
        std::vector<ScriptStep> steps;
        int badLine = 0;
        std::string badText;
        std::string text = std::string("move 1 1\n") + bad + "\nmove 2 2\n";
        EXPECT_FALSE(ScriptParse(text, steps, badLine, badText)) << bad;
        EXPECT_EQ(badLine, 2) << bad;
        EXPECT_EQ(badText, bad);
    }
}

TEST(Script, TheProgramRefusesAnUnreadableScriptBeforeStarting) {
    for (const char* bad : {"press both", "wait soon"}) {
        ProgramRun run;
        run.script = std::string("# first\nmove 1 1\n") + bad + "\n";
        RunResult r = RunProgram(run);
        EXPECT_EQ(r.exitCode, 2) << bad;
        EXPECT_NE(r.err.find("line 3"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(bad), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << "nothing started";
    }
}
