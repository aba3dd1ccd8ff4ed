// What a run takes from its environment: the settings for tests that name files or folders count for
// a person's run, and for a root run only inside the lab or in a test program; the files written
// where they point are never reached through a link nor someone else's; the test page is CUPS's own.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/os/ip_helper.h"
#include "platform/os/lab_namespace.h"
#include "platform/os/output_files.h"
#include "platform/os/paths.h"
#include "platform/os/test_settings.h"
#include "tests/testkit/files.h"

namespace {

using testkit::ReadAll;

namespace fs = std::filesystem;
using lumiro::platform::RunPrivileges;

constexpr const char* FILE_SETTINGS[] = {"LUMIRO_STATE_DIR", "LUMIRO_PAGE_SHOTS", "LUMIRO_STARTUP_REPORT",
                                         "LUMIRO_SYSFS_NET"};

TEST(TestSettingsTest, TheyCountForAPersonAndForAPrivilegedRunOnlyInTheLabOrInATestProgram) {
    const struct Case {
        const char* name;
        RunPrivileges privileges;
        bool in_lab;
        bool test_program;
        bool count;
    } cases[] = {
        {"a person", {false, false}, false, false, true},
        {"a person in the lab", {false, false}, true, false, true},
        {"root (su, sudo -E)", {true, false}, false, false, false},
        {"root in the lab", {true, false}, true, false, true},
        {"root in a test program", {true, false}, false, true, true},
        {"a program with raised file capabilities", {false, true}, false, false, false},
        {"the same in the lab", {false, true}, true, false, true},
        {"set-user-ID root", {true, true}, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.count, lumiro::platform::TestSettingsCount(c.privileges, c.in_lab, c.test_program));
    }
}

// The wizard's own view, in a child that is not a test program (the allowance off), outside the lab:
// as root every file setting is ignored and the state root is root's own; as a person they count.
TEST(TestSettingsTest, ARootRunOutsideTheLabIgnoresEveryFileSetting) {
    ASSERT_FALSE(lumiro::platform::InLabNamespace()) << "this test runs outside the lab";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        lumiro::platform::AllowTestSettingsInThisProgram(false);
        for (const char* name : FILE_SETTINGS) ::setenv(name, "/tmp/lumiro-chosen-by-the-person", 1);
        const bool root = ::geteuid() == 0;
        int wrong = 0;
        for (const char* name : FILE_SETTINGS) {
            const char* value = lumiro::platform::TestSetting(name);
            if ((value == nullptr) != root) ++wrong;
        }
        if (root && lumiro::platform::StateRoot() != "/var/lib/lumiro-wizard") ++wrong;
        if (root && lumiro::platform::SysClassNetFolder() != "/sys/class/net") ++wrong;
        if (!root && lumiro::platform::StateRoot() != "/tmp/lumiro-chosen-by-the-person") ++wrong;
        ::_exit(wrong);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "settings judged wrongly for " << (::geteuid() == 0 ? "root" : "a person");
    // This test program itself takes them (it said so in its main()).
    ::setenv("LUMIRO_SYSFS_NET", "/tmp/lumiro-chosen-by-the-test", 1);
    EXPECT_EQ("/tmp/lumiro-chosen-by-the-test", lumiro::platform::SysClassNetFolder());
    ::unsetenv("LUMIRO_SYSFS_NET");
}

class OutputFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/lumiro-output-XXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(pattern));
        m_dir = pattern;
        fs::create_directory(m_dir / "out");
        std::ofstream(Target()) << "precious";
    }
    void TearDown() override { fs::remove_all(m_dir); }
    fs::path Target() const { return m_dir / "target"; }

    fs::path m_dir;
};

// A link planted at the name is never written through: not for a fresh file (it is replaced by a
// file of our own), not for an appended one (refused).
TEST_F(OutputFilesTest, ALinkAtTheNameIsNotFollowed) {
    fs::create_symlink(Target(), m_dir / "out" / "01-intro.png");
    fs::create_symlink(Target(), m_dir / "out" / "pages.log");
    fs::create_symlink(Target(), m_dir / "report");
    const int folder = lumiro::platform::OpenOwnFolder((m_dir / "out").string());
    ASSERT_GE(folder, 0);
    const int fresh = lumiro::platform::CreateFreshFile(folder, "01-intro.png", 0644);
    ASSERT_GE(fresh, 0);
    ASSERT_EQ(3, ::write(fresh, "png", 3));
    ::close(fresh);
    EXPECT_FALSE(fs::is_symlink(m_dir / "out" / "01-intro.png"));
    EXPECT_EQ("png", ReadAll(m_dir / "out" / "01-intro.png"));
    EXPECT_EQ(-1, lumiro::platform::OpenOwnAppendFile(folder, "pages.log", 0644));
    ::close(folder);
    EXPECT_EQ(-1, lumiro::platform::OpenOwnAppendFile(AT_FDCWD, (m_dir / "report").string(), 0644));
    EXPECT_EQ("precious", ReadAll(Target()));

    // Nor is a folder that is a link, nor a file with a second name.
    fs::create_directory_symlink(m_dir / "out", m_dir / "out-link");
    EXPECT_EQ(-1, lumiro::platform::OpenOwnFolder((m_dir / "out-link").string()));
    fs::create_hard_link(Target(), m_dir / "hard");
    EXPECT_EQ(-1, lumiro::platform::OpenOwnAppendFile(AT_FDCWD, (m_dir / "hard").string(), 0644));
    EXPECT_EQ("precious", ReadAll(Target()));
    // A plain file of our own is appended to, and a missing one made.
    for (const fs::path& file : {m_dir / "out" / "new.log", m_dir / "out" / "new.log"}) {
        const int fd = lumiro::platform::OpenOwnAppendFile(AT_FDCWD, file.string(), 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(2, ::write(fd, "x\n", 2));
        ::close(fd);
    }
    EXPECT_EQ("x\nx\n", ReadAll(m_dir / "out" / "new.log"));
}

TEST_F(OutputFilesTest, AFolderOthersMayWriteOrSomeoneElsesIsNotWrittenInto) {
    fs::permissions(m_dir / "out", fs::perms(0777));
    EXPECT_EQ(-1, lumiro::platform::OpenOwnFolder((m_dir / "out").string()));
    fs::permissions(m_dir / "out", fs::perms(0755));
    const int own = lumiro::platform::OpenOwnFolder((m_dir / "out").string());
    EXPECT_GE(own, 0);
    if (own >= 0) ::close(own);
    if (::geteuid() != 0) GTEST_SKIP() << "someone else's folder needs root to make";
    ASSERT_EQ(0, ::chown((m_dir / "out").c_str(), 65534, 65534));
    EXPECT_EQ(-1, lumiro::platform::OpenOwnFolder((m_dir / "out").string()));
    // Root appending to a person's file: refused too.
    ASSERT_EQ(0, ::chown(Target().c_str(), 65534, 65534));
    EXPECT_EQ(-1, lumiro::platform::OpenOwnAppendFile(AT_FDCWD, Target().string(), 0644));
}

}  // namespace
