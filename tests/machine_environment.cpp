// The tests that use the platform in their own process run on the machine a
// program gets at its start: the DOS services wait through the host, the
// mouse driver answers interrupt 33h, and the kit draws for the shell's desk.
#include <gtest/gtest.h>

#include "host/machine.h"
#include "kit/kitstate.h"
#include "shell/desktop.h"

namespace {

class MachineEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        MachineSetWindowModule("qeb-sdl.so");
        MachineInstallHost();
        kit = &desktop;
    }
};

const auto* const machineEnvironment = ::testing::AddGlobalTestEnvironment(new MachineEnvironment);

}  // namespace
