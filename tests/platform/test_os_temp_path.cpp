// The temporary folder: its buffer contract, and that it is made and kept private to this user.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <memory>

#include "platform/os/file_ops.h"
#include "platform/os/temp_path.h"
#include "tests/testkit/state_folder.h"

namespace {

namespace fs = std::filesystem;

class TempPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = std::make_unique<testkit::StateFolder>("temppath");
        m_base = m_folder->Base();
    }
    void TearDown() override {
        m_folder.reset();
    }
    fs::path Temp() const { return m_base / "state" / "drive_c" / "Temp"; }
    // lstat reports a link's own mode and not its target's; a missing path gives 0, which no 0700
    // check accepts.
    static mode_t Mode(const fs::path& path) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }

    std::unique_ptr<testkit::StateFolder> m_folder;
    fs::path m_base;
};

TEST_F(TempPathTest, WritesThePathOnlyWhenItFitsAndMakesTheFolderOwnerOnly) {
    const struct Case {
        DWORD size;
        DWORD result;
        bool written;
    } cases[] = {{0, 9, false}, {8, 9, false}, {9, 8, true}, {512, 8, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        wchar_t buffer[512];
        // The '#' fill tells an untouched buffer from a written one.
        std::fill(std::begin(buffer), std::end(buffer), L'#');
        // A size of 0 goes with a null buffer, which the call must accept.
        EXPECT_EQ(c.result, GetTempPathW(c.size, c.size == 0 ? nullptr : buffer));
        if (c.written)
            EXPECT_EQ(std::wstring(L"C:\\Temp\\"), buffer);
        else
            EXPECT_EQ(L'#', buffer[0]);
    }
    EXPECT_TRUE(fs::is_directory(Temp()));
    // Every level from state down is owner-only, not only Temp.
    for (const fs::path& folder : {m_base / "state", m_base / "state" / "drive_c", Temp()})
        EXPECT_EQ(0700u, Mode(folder)) << folder;
    EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY, GetFileAttributesW(L"C:\\Temp\\"));
}

TEST_F(TempPathTest, AnOpenFolderIsClosedAndAPlantedLinkIsRefused) {
    fs::create_directories(Temp());
    // A folder open to everyone is tightened to 0700 rather than refused.
    fs::permissions(Temp(), fs::perms(0777));
    wchar_t buffer[512] = {};
    EXPECT_EQ(8u, GetTempPathW(512, buffer));
    EXPECT_EQ(0700u, Mode(Temp()));

    // A link in place of the folder, or of a folder above it, would send the download elsewhere.
    fs::create_directories(m_base / "elsewhere");
    fs::remove(Temp());
    fs::create_directory_symlink(m_base / "elsewhere", Temp());
    // A link in place of Temp makes the call fail with 0.
    EXPECT_EQ(0u, GetTempPathW(512, buffer));
    fs::remove(Temp());
    fs::rename(m_base / "state" / "drive_c", m_base / "drive_c_moved");
    fs::create_directory_symlink(m_base / "drive_c_moved", m_base / "state" / "drive_c");
    // A link in place of drive_c, a folder above Temp, is refused too.
    EXPECT_EQ(0u, GetTempPathW(512, buffer));
    // Neither refusal created a Temp folder where a link pointed.
    EXPECT_FALSE(fs::exists(m_base / "elsewhere" / "Temp"));
    EXPECT_FALSE(fs::exists(m_base / "drive_c_moved" / "Temp"));
}

TEST_F(TempPathTest, AFolderOfAnotherUserIsRefused) {
    // Only root can give the folder to another user.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the folder to another user";
    fs::create_directories(Temp());
    // Gives Temp to another user and group, so the folder is no longer this process's own.
    ASSERT_EQ(0, ::chown(Temp().c_str(), 65534, 65534));
    wchar_t buffer[512] = {};
    EXPECT_EQ(0u, GetTempPathW(512, buffer));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
}

}  // namespace
