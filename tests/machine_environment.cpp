// The tests that use the platform in their own process run on the machine a
// program gets at its start: the DOS services wait through the host, the
// mouse driver answers interrupt 33h, and the kit draws for the shell's desk.
// Every test, and every program it starts, has a desktop trash of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "harness.h"
#include "host/machine.h"
#include "kit/kitstate.h"
#include "shell/desktop.h"

namespace {

class MachineEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Erasing moves files to the desktop trash: the tests' own, never the
        // user's. A test that looks into it names its own.
        const std::string data = MakeTempDir() + "/data";
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        MachineSetWindowModule("qeb-sdl.so");
        MachineInstallHost();
        kit = &desktop;
    }
};

const auto* const machineEnvironment = ::testing::AddGlobalTestEnvironment(new MachineEnvironment);

}  // namespace
