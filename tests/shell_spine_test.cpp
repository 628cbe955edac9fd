// The shell's start-up, main loop and close box, through the real qeb in
// headless scripted runs: banner lines, start-up failures, the close box
// on the press, the buttons the loop answers, and the script's end.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"

namespace {

RunResult RunQeb(const std::vector<std::string>& options, const std::string& script) {
    ProgramRun run;
    run.options.insert(run.options.end(), options.begin(), options.end());
    run.script = script;
    return RunProgram(run);
}

std::string FirstLines(const std::string& text, int count) {
    size_t end = 0;
    for (int i = 0; i < count && end != std::string::npos; ++i) {
        end = text.find('\n', end);
        if (end != std::string::npos) ++end;
    }
    return text.substr(0, end);
}

}  // namespace

TEST(ShellStart, BannerComesFirstThenInitializing) {
    RunResult r = RunQeb({}, "close\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(FirstLines(r.out, 1), "QEB DOS Shell ver 2.0\n");
    // The notice line with year and authors, then the start-up's own lines.
    std::string lines = FirstLines(r.out, 4);
    EXPECT_NE(lines.find("\ninitializing\nnot selected\n"), std::string::npos) << r.out;
}

TEST(ShellStart, FailuresPrintOneLineAndExitOne) {
    struct Case {
        std::vector<std::string> options;
        const char* line;
    } cases[] = {
        {{"--no-mouse"}, "Mouse Driver not installed\n"},
        {{"--adapter", "none"}, "Graphic init error: Graphics hardware not detected\n"},
    };
    for (const Case& c : cases) {
        RunResult r = RunQeb(c.options, "close\n");
        EXPECT_EQ(r.exitCode, 1) << c.line;
        EXPECT_EQ(FirstLines(r.out, 1), "QEB DOS Shell ver 2.0\n") << c.line;
        ASSERT_GE(r.out.size(), std::string(c.line).size()) << c.line;
        EXPECT_EQ(r.out.substr(r.out.size() - std::string(c.line).size()), c.line) << c.line;
    }
}

// The close box acts on the press: a run that holds the button there ends
// with 0 long before its script runs out (which would give 3).
TEST(ShellLoop, CloseBoxAndItsButtons) {
    struct Case {
        const char* script;
        int exitCode;
        const char* why;
    } cases[] = {
        {"move 596 7\npress left\nwait 5000\n", 0, "left press, held, top-left corner"},
        {"move 613 24\npress right\nwait 5000\n", 0, "right press, bottom-right corner"},
        {"click 605 15\nwait 2000\n", 0, "a click"},
        {"move 605 15\npress middle\nwait 500\nrelease middle\nwait 500\n", 3, "middle alone"},
        {"click 595 15\nclick 614 15\nclick 605 6\nclick 605 25\nwait 1000\n", 3, "just outside"},
        {"wait 1000\n", 3, "the script ends while the shell waits"},
        {"wait 500\nclose\nwait 5000\n", 0, "a window close"},
    };
    for (const Case& c : cases) {
        RunResult r = RunQeb({}, c.script);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.why << "\n" << r.err;
    }
}

// --- the save-under buffers ----------------------------------------------

#include "graphics/graph.h"
#include "graphics/graph_internal.h"
#include "shell/desktop.h"

// The boxes saved into the shell's two buffers fit in every mode, the
// 256-colour one at 1024x768 included.
TEST(ShellSaveUnder, BuffersHoldTheirLargestBoxesInEveryMode) {
    const Adapter adapters[] = {Adapter::vga, Adapter::ega, Adapter::ega64, Adapter::ibm8514,
                                Adapter::cga, Adapter::herc};
    for (Adapter a : adapters) {
        GraphOverrideAdapter(&a);
        int driver = DETECT, mode = 0;
        initgraph(&driver, &mode, "");
        ASSERT_EQ(graphresult(), grOk) << "adapter " << int(a);
        EXPECT_LE(imagesize(170, 18, 390, 160), sizeof desktop.saveUnder) << "adapter " << int(a);
        EXPECT_LE(imagesize(170, 40, 390, 90), sizeof desktop.saveUnder2) << "adapter " << int(a);
        EXPECT_LE(imagesize(170, 65, 390, 115), sizeof desktop.saveUnder2) << "adapter " << int(a);
        closegraph();
    }
    GraphOverrideAdapter(nullptr);
}
