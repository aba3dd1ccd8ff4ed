// The main() of every test program: the lab-only catch goes on before any test runs, whether CTest,
// a person at a shell or a debugger starts the program, so that nothing a test does by mistake can
// send a link-protocol frame on this machine's own interfaces. A test that means otherwise unsets
// LUMIRO_LAB_ONLY for its own body and says why. A test program also takes its test settings
// (private state folders and the like) from the environment when it runs as root outside the lab,
// which the wizard would not (platform/os/test_settings.h).
#include <gtest/gtest.h>

#include <cstdlib>

#include "link/lab_guard.h"
#include "platform/os/test_settings.h"

int main(int argc, char** argv) {
    ::setenv(lumiro::link::LAB_ONLY_VARIABLE, "1", 1);
    lumiro::platform::AllowTestSettingsInThisProgram();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
