// Long random runs by hand: qeb_monkey [qeb|twik] [EVENTS] [SEED] [RUNS]
// [TIMEOUT_S] runs the program RUNS times (seeds SEED, SEED + 1, ...) over a
// fresh fixture with EVENTS random events each, and says for each run
// whether it ended through the close box with the tree as it was. Exit
// code 1 when any run did not.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/monkey.h"

int main(int argc, char** argv) {
    const std::string which = argc > 1 ? argv[1] : "qeb";
    if (which != "qeb" && which != "twik") {
        std::fprintf(stderr, "usage: qeb_monkey [qeb|twik] [EVENTS] [SEED] [RUNS] [TIMEOUT_S]\n");
        return 2;
    }
    const int events = argc > 2 ? std::atoi(argv[2]) : 100000;
    const unsigned seed = argc > 3 ? unsigned(std::strtoul(argv[3], nullptr, 10)) : 1;
    const int runs = argc > 4 ? std::atoi(argv[4]) : 1;
    const int timeout = argc > 5 ? std::atoi(argv[5]) : 600;
    int failed = 0;
    for (int i = 0; i < runs; i++) {
        MonkeyResult r = RunMonkey(which == "qeb" ? MonkeyProgram::shell : MonkeyProgram::controller,
                                   seed + unsigned(i), events, timeout);
        std::printf("%s %s: %s\n", which.c_str(), r.ok ? "ok" : "FAILED", r.report.c_str());
        std::fflush(stdout);
        failed += !r.ok;
    }
    return failed ? 1 : 0;
}
