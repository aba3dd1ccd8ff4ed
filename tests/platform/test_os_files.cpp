// File calls over mapped paths: the Windows directory and its buffer contract, file attributes,
// and copies that land whole or not at all.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <memory>

#include "platform/os/file_ops.h"
#include "tests/testkit/files.h"
#include "tests/testkit/state_folder.h"

namespace {

using testkit::ReadAll;
using testkit::WriteAll;

namespace fs = std::filesystem;

// Each test works in its own state root, with the current directory moved into a scratch folder
// so that relative names are relative to it, as they are for the wizard.
class FileOpsTest : public ::testing::Test {
protected:
    // Each test gets a fresh state folder. Relative names such as "local.txt" and "qrv-npf.sys"
    // then resolve inside m_base/cwd, which lies outside Drive(), so a copy from there goes from
    // an unmapped path into C:.
    void SetUp() override {
        m_folder = std::make_unique<testkit::StateFolder>("fileops");
        m_base = m_folder->Base();
        fs::create_directories(m_base / "cwd");
        m_formerCwd = fs::current_path();
        fs::current_path(m_base / "cwd");
    }
    // The former directory is restored before the state folder is released, so later tests do not
    // run with the current directory inside this scratch folder.
    void TearDown() override {
        fs::current_path(m_formerCwd);
        m_folder.reset();
    }
    // Every "C:\\..." path in these tests is expected under this folder: for example, C:\\dest.bin
    // is checked at Drive()/dest.bin.
    fs::path Drive() const { return m_base / "state" / "drive_c"; }

    std::unique_ptr<testkit::StateFolder> m_folder;
    fs::path m_base;
    fs::path m_formerCwd;
};

// GetWindowsDirectoryW writes only when the buffer holds the path and its NUL. "C:\\Windows" is 10
// characters, so a size of 10 or less returns 11, the size needed with the NUL, and writes
// nothing. From 11 up it writes and returns 10, the length without the NUL.
TEST(WindowsDirectoryTest, WritesOnlyWhenTheWholePathFits) {
    struct Case {
        UINT size;
        UINT result;
        bool written;
    } cases[] = {
        {0, 11, false}, {1, 11, false}, {10, 11, false}, {11, 10, true}, {12, 10, true}, {260, 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        wchar_t buffer[260];
        // Filling with '#' shows whether any character, even a lone NUL, was written.
        std::fill(std::begin(buffer), std::end(buffer), L'#');
        EXPECT_EQ(GetWindowsDirectoryW(buffer, c.size), c.result);
        if (c.written) {
            EXPECT_EQ(std::wstring(buffer), L"C:\\Windows");
        } else {
            EXPECT_EQ(buffer[0], L'#');  // nothing written, not even a NUL
        }
    }
    // A null buffer with a nonzero size is answered with the needed size, with no write.
    EXPECT_EQ(GetWindowsDirectoryW(nullptr, 12), 11u);
}

TEST_F(FileOpsTest, AttributesOfFoldersFilesAndMissingPaths) {
    WriteAll(Drive() / "Windows" / "a.txt", "x");
    WriteAll(Drive() / "Windows" / "ro.txt", "x");
    // Without the owner write bit the file is reported as FILE_ATTRIBUTE_READONLY, while a.txt
    // keeps its default mode and reads as NORMAL.
    fs::permissions(Drive() / "Windows" / "ro.txt", fs::perms::owner_read | fs::perms::group_read);
    WriteAll("local.txt", "x");

    // Drive letter case and slash direction do not matter, and a relative name resolves against
    // the current directory. A missing last name gives ERROR_FILE_NOT_FOUND, a missing folder on
    // the way gives ERROR_PATH_NOT_FOUND, and the empty path counts as a missing file.
    struct Case {
        const wchar_t* path;
        DWORD attributes;
        DWORD error;  // when INVALID_FILE_ATTRIBUTES
    } cases[] = {
        {L"C:\\Windows", FILE_ATTRIBUTE_DIRECTORY, 0},
        {L"c:/Windows/a.txt", FILE_ATTRIBUTE_NORMAL, 0},
        {L"C:\\Windows\\ro.txt", FILE_ATTRIBUTE_READONLY, 0},
        {L"local.txt", FILE_ATTRIBUTE_NORMAL, 0},
        {L"C:\\Windows\\missing.sys", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
        {L"C:\\Windows\\system32\\drivers\\missing.sys", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
        {L"", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(c.path)));
        // Clearing the error first makes the later GetLastError check show what this call set, not
        // a value left by an earlier case.
        SetLastError(0);
        EXPECT_EQ(GetFileAttributesW(c.path), c.attributes);
        if (c.attributes == INVALID_FILE_ATTRIBUTES) {
            EXPECT_EQ(GetLastError(), c.error);
        }
    }
}

TEST_F(FileOpsTest, CopiesFromTheCurrentFolderIntoMissingSystemFolders) {
    WriteAll("qrv-npf.sys", "driver bytes\n");
    // Mode 0640 is expected again on the installed file, so the copy carries the source
    // permissions over.
    fs::permissions("qrv-npf.sys", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const wchar_t* target = L"C:\\Windows\\system32\\drivers\\qrv-npf.sys";
    // Neither system32 nor drivers exists beforehand, so the copy has to create the folders on the
    // way.
    ASSERT_TRUE(CopyFileW(L"qrv-npf.sys", target, FALSE));

    const fs::path installed = Drive() / "Windows" / "system32" / "drivers" / "qrv-npf.sys";
    EXPECT_EQ(ReadAll(installed), "driver bytes\n");
    EXPECT_EQ(fs::status(installed).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(GetFileAttributesW(target), FILE_ATTRIBUTE_NORMAL);
    // Only the file itself is left behind, no temporary copy.
    EXPECT_EQ(std::distance(fs::directory_iterator(installed.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(FileOpsTest, AnExistingDestinationIsKeptOrReplacedAsAsked) {
    WriteAll("new.bin", "new");
    const fs::path dest = Drive() / "dest.bin";
    WriteAll(dest, "old");

    SetLastError(0);
    // With the fail-if-exists flag TRUE the copy refuses with ERROR_FILE_EXISTS and the old bytes
    // stay.
    EXPECT_FALSE(CopyFileW(L"new.bin", L"C:\\dest.bin", TRUE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_EQ(ReadAll(dest), "old");

    EXPECT_TRUE(CopyFileW(L"new.bin", L"C:\\dest.bin", FALSE));
    EXPECT_EQ(ReadAll(dest), "new");
    // Only dest.bin is left in the drive folder after the replacement, so no temporary file
    // remains.
    EXPECT_EQ(std::distance(fs::directory_iterator(Drive()), fs::directory_iterator()), 1);
}

TEST_F(FileOpsTest, FailedCopiesLeaveNothingBehind) {
    fs::create_directories("folder");
    fs::create_directories(Drive() / "taken");
    WriteAll("file.bin", "bytes");
    // Each case fails before anything is written: a missing source, a folder as source, a folder
    // as destination, and an empty name on either side. The checks after the loop show that
    // neither out.sys nor anything inside taken was made.
    struct Case {
        const wchar_t* from;
        const wchar_t* to;
        DWORD error;
    } cases[] = {
        {L"absent.sys", L"C:\\out.sys", ERROR_FILE_NOT_FOUND},
        {L"folder", L"C:\\out.sys", ERROR_ACCESS_DENIED},
        {L"file.bin", L"C:\\taken", ERROR_ACCESS_DENIED},
        {L"", L"C:\\out.sys", ERROR_INVALID_PARAMETER},
        {L"file.bin", L"", ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(c.from)));
        SetLastError(0);
        EXPECT_FALSE(CopyFileW(c.from, c.to, FALSE));
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_FALSE(fs::exists(Drive() / "out.sys"));
    EXPECT_TRUE(fs::is_empty(Drive() / "taken"));
}

}  // namespace

namespace {

// As root the driver copy runs at every start: a link planted inside the state root, on the way to
// the destination or at its name, must not carry the copy to a file outside it.
TEST_F(FileOpsTest, ALinkPlantedInTheStateRootDoesNotCarryACopyOutside) {
    WriteAll("qrv-npf.sys", "driver");
    const fs::path outside = m_base / "outside";
    fs::create_directories(outside);
    fs::create_directories(Drive() / "Windows" / "system32");
    // First case: drivers is a link to a folder outside the state root, so the copy must fail and
    // write nothing there.
    fs::create_directory_symlink(outside, Drive() / "Windows" / "system32" / "drivers");
    EXPECT_FALSE(CopyFileW(L"qrv-npf.sys", L"C:\\Windows\\system32\\drivers\\qrv-npf.sys", FALSE));
    EXPECT_TRUE(fs::is_empty(outside)) << "the copy went through the planted folder link";

    fs::remove(Drive() / "Windows" / "system32" / "drivers");
    fs::create_directories(Drive() / "Windows" / "system32" / "drivers");
    WriteAll(outside / "victim", "keep");
    // Second case: the destination name itself is a link to a file outside. The copy succeeds but
    // replaces the link with a regular file, and the linked file keeps its content.
    fs::create_symlink(outside / "victim", Drive() / "Windows" / "system32" / "drivers" / "qrv-npf.sys");
    EXPECT_TRUE(CopyFileW(L"qrv-npf.sys", L"C:\\Windows\\system32\\drivers\\qrv-npf.sys", FALSE));
    EXPECT_EQ(ReadAll(outside / "victim"), "keep");
    EXPECT_FALSE(fs::is_symlink(Drive() / "Windows" / "system32" / "drivers" / "qrv-npf.sys"));
    EXPECT_EQ(ReadAll(Drive() / "Windows" / "system32" / "drivers" / "qrv-npf.sys"), "driver");
}

}  // namespace
