// VERIFY stops the program with the file, line and condition, whatever the build type.
#include <gtest/gtest.h>

#include "platform/core/verify.h"

namespace {

// Lets the test tell that VERIFY evaluated its condition exactly once, not zero times or twice.
int g_evaluations = 0;

bool CountedTrue() {
    ++g_evaluations;
    return true;
}

TEST(Verify, AHeldConditionIsEvaluatedOnceAndTheProgramGoesOn) {
    g_evaluations = 0;
    VERIFY(CountedTrue());
    EXPECT_EQ(g_evaluations, 1);
}

TEST(VerifyDeathTest, ABrokenConditionStopsWithFileLineAndCondition) {
    // With the threadsafe style, the death-test child re-runs the test binary instead of forking
    // the current process state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const int* missing = nullptr;
    EXPECT_DEATH(VERIFY(missing != nullptr), "VERIFY failed at .*test_verify\\.cpp:[0-9]+: missing != nullptr");
}

TEST(VerifyDeathTest, NotReachedStops) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(VERIFY_NOT_REACHED(), "VERIFY failed at .*: not reached");
}

}  // namespace
