// Drive-letter path mapping under the state root, and the mapped fopen-style call.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/os/files.h"
#include "platform/os/paths.h"

namespace {

class PathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = std::filesystem::temp_directory_path() / ("lumiro-paths-" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_root);
        ::setenv("LUMIRO_STATE_DIR", m_root.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("LUMIRO_STATE_DIR");
        std::filesystem::remove_all(m_root);
    }
    std::filesystem::path m_root;
};

TEST_F(PathsTest, MapsDriveLetterPathsAndLeavesOthers) {
    const std::string root = m_root.string();
    struct Case {
        const char* in;
        std::string out;
    } cases[] = {
        {"C:\\mac_list.txt", root + "/drive_c/mac_list.txt"},
        {"c:/Windows/system32\\drivers\\x.sys", root + "/drive_c/Windows/system32/drivers/x.sys"},
        {"D:\\", root + "/drive_d/"},
        {"C:", root + "/drive_c/"},
        {"/etc/hostname", "/etc/hostname"},
        {"relative\\name.txt", "relative\\name.txt"},
        {"1:\\x", "1:\\x"},
    };
    for (const auto& c : cases) EXPECT_EQ(lumiro::platform::MapPath(c.in), c.out) << c.in;
}

TEST_F(PathsTest, AppendThroughFopenSCreatesTheDriveTree) {
    FILE* f = nullptr;
    ASSERT_EQ(fopen_s(&f, "C:\\mac_list.txt", "a+b"), 0);
    std::fputs("ab", f);
    std::fclose(f);
    ASSERT_EQ(fopen_s(&f, "C:\\mac_list.txt", "a+b"), 0);
    std::fputs("cd", f);
    std::fclose(f);
    std::ifstream in(m_root / "drive_c" / "mac_list.txt");
    std::string content;
    in >> content;
    EXPECT_EQ(content, "abcd");
}

TEST_F(PathsTest, ReadingAMissingFileFails) {
    FILE* f = reinterpret_cast<FILE*>(1);
    EXPECT_NE(fopen_s(&f, "C:\\nothing\\here.txt", "rb"), 0);
    EXPECT_EQ(f, nullptr);
    EXPECT_FALSE(std::filesystem::exists(m_root / "drive_c" / "nothing"));
}

}  // namespace
