// The main() of every test program: the lab-only catch goes on before any test runs, whether CTest,
// a person at a shell or a debugger starts the program, so that nothing a test does by mistake can
// send a link-protocol frame on this machine's own interfaces. A test that means otherwise unsets
// LUMIRO_LAB_ONLY for its own body and says why.
#include <gtest/gtest.h>

#include <cstdlib>

#include "link/lab_guard.h"

int main(int argc, char** argv) {
    ::setenv(lumiro::link::LAB_ONLY_VARIABLE, "1", 1);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
