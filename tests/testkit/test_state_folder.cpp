// The test kit's private state folder: what it points the program at while it lives, and that it
// gives back the environment it found, set or unset, so that one test's folder never leaks into the
// next test of the same program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/testkit/state_folder.h"

namespace {

std::optional<std::string> Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

TEST(TestkitStateFolder, GivesBackTheVariablesItChangedWhetherTheyWereSetOrNot) {
    const std::optional<std::string> before[] = {std::string("/former/state"), std::nullopt};
    for (const std::optional<std::string>& former : before) {
        SCOPED_TRACE(former.value_or("(unset)"));
        if (former) {
            ::setenv("LUMIRO_STATE_DIR", former->c_str(), 1);
            ::setenv("XDG_RUNTIME_DIR", "/former/run", 1);
        } else {
            ::unsetenv("LUMIRO_STATE_DIR");
            ::unsetenv("XDG_RUNTIME_DIR");
        }
        std::filesystem::path base;
        {
            testkit::StateFolder folder("testkit");
            folder.UseRuntimeFolder();
            base = folder.Base();
            EXPECT_EQ(Variable("LUMIRO_STATE_DIR"), folder.State().string());
            EXPECT_EQ(Variable("XDG_RUNTIME_DIR"), (base / "run").string());
        }
        EXPECT_EQ(Variable("LUMIRO_STATE_DIR"), former);
        EXPECT_EQ(Variable("XDG_RUNTIME_DIR"), former ? std::optional<std::string>("/former/run") : std::nullopt);
        EXPECT_FALSE(std::filesystem::exists(base));
    }
}

}  // namespace
