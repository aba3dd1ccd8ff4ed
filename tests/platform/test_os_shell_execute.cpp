// ShellExecuteW "open": which files start as programs, how they are started (arguments, folder,
// descriptors, permissions), and what is refused.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <memory>

#include "platform/os/shell_execute.h"
#include "tests/testkit/files.h"
#include "tests/testkit/state_folder.h"

namespace {

using testkit::ReadAll;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The started program runs on its own; wait for what it leaves.
bool WaitForFile(const fs::path& path) {
    for (int i = 0; i < 500; ++i) {
        if (fs::exists(path) && !ReadAll(path).empty()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

INT_PTR Code(HINSTANCE result) { return reinterpret_cast<INT_PTR>(result); }

class ShellExecuteTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = std::make_unique<testkit::StateFolder>("shellexec");
        m_base = m_folder->Base();
        fs::create_directories(Temp());
    }
    void TearDown() override {
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        m_folder.reset();
    }
    fs::path Temp() const { return m_base / "state" / "drive_c" / "Temp"; }
    // A downloaded file: owner read and write only.
    void Write(const fs::path& path, const std::string& text) const {
        std::ofstream(path, std::ios::binary) << text;
        fs::permissions(path, fs::perms(0600));
    }

    std::unique_ptr<testkit::StateFolder> m_folder;
    fs::path m_base;
};

TEST_F(ShellExecuteTest, AScriptRunsWithItsArgumentsFolderAndOnlyTheStandardDescriptors) {
    const fs::path marker = m_base / "marker";
    // The first argument names a descriptor the caller left inheritable: it must not reach the program.
    Write(Temp() / "setup.exe", "#!/bin/sh\nif [ -e /proc/$$/fd/$1 ]; then fd=passed; else fd=closed; fi\n"
                                "echo \"$0|$*|$(pwd)|$fd\" > " + marker.string() + ".tmp\nmv " + marker.string() +
                                    ".tmp " + marker.string() + "\n");
    fs::create_directories(m_base / "work");
    const int leaked = ::dup(STDERR_FILENO);
    ASSERT_GT(leaked, 2);
    const std::wstring parameters = std::to_wstring(leaked) + L"  /S\t/quiet";
    const HINSTANCE started = ShellExecuteW(nullptr, L"open", L"C:\\Temp\\setup.exe", parameters.c_str(),
                                            (m_base / "work").wstring().c_str(), 5);
    ::close(leaked);
    EXPECT_GT(Code(started), 32);
    ASSERT_TRUE(WaitForFile(marker));
    // The script is read through the descriptor that was checked, which its interpreter names as
    // /dev/fd/N; the descriptor the caller leaked is not passed on.
    const std::string seen = ReadAll(marker);
    EXPECT_EQ(0u, seen.rfind("/dev/fd/", 0)) << seen;
    EXPECT_EQ(seen.substr(seen.find('|')),
              "|" + std::to_string(leaked) + " /S /quiet|" + (m_base / "work").string() + "|closed\n");
    // Downloaded as 0600, now executable for its owner only.
    EXPECT_EQ(fs::perms(0700), fs::status(Temp() / "setup.exe").permissions());
}

TEST_F(ShellExecuteTest, AnElfProgramStartsAndTheDefaultVerbIsOpen) {
    // A copy of a system program, as a download would leave it: ours and 0600.
    fs::copy_file("/bin/true", Temp() / "tool");
    fs::permissions(Temp() / "tool", fs::perms(0600));
    EXPECT_GT(Code(ShellExecuteW(nullptr, nullptr, L"C:/Temp/tool", nullptr, nullptr, 5)), 32);
    EXPECT_EQ(fs::perms(0700), fs::status(Temp() / "tool").permissions());
}

TEST_F(ShellExecuteTest, FilesThatAreNotProgramsOrNotSafelyOursAreRefused) {
    const fs::path marker = m_base / "ran";
    const std::string script = "#!/bin/sh\necho ran > " + marker.string() + "\n";
    Write(Temp() / "script", script);
    Write(Temp() / "text.exe", "MZ this is not a program here\n");
    Write(Temp() / "empty.exe", "");
    Write(Temp() / "nointerp.exe", "#!/nonexistent/interpreter\n");
    Write(Temp() / "badelf.exe", std::string("\x7f" "ELF", 4) + std::string(60, '\0'));
    Write(Temp() / "shared.exe", script);
    fs::permissions(Temp() / "shared.exe", fs::perms(0620));
    fs::create_symlink(Temp() / "script", Temp() / "link.exe");
    ::mkfifo((Temp() / "fifo.exe").c_str(), 0600);
    fs::create_directories(Temp() / "folder.exe");
    const struct Case {
        const wchar_t* verb;
        const wchar_t* file;
        INT_PTR error;
    } cases[] = {
        {L"open", L"C:\\Temp\\text.exe", SE_ERR_NOASSOC},
        {L"open", L"C:\\Temp\\empty.exe", SE_ERR_NOASSOC},
        // Looks like a program, but the kernel cannot start it: an error, not a start.
        {L"open", L"C:\\Temp\\nointerp.exe", SE_ERR_FNF},
        {L"open", L"C:\\Temp\\badelf.exe", SE_ERR_NOASSOC},
        {L"open", L"C:\\Temp\\shared.exe", SE_ERR_ACCESSDENIED},  // others may change it
        {L"open", L"C:\\Temp\\link.exe", SE_ERR_ACCESSDENIED},    // a link is not followed
        {L"open", L"C:\\Temp\\fifo.exe", SE_ERR_NOASSOC},
        {L"open", L"C:\\Temp\\folder.exe", SE_ERR_NOASSOC},
        {L"open", L"C:\\Temp\\missing.exe", SE_ERR_FNF},
        {L"open", L"C:\\Missing\\setup.exe", SE_ERR_FNF},
        {L"open", L"", SE_ERR_FNF},
        {L"edit", L"C:\\Temp\\script", SE_ERR_NOASSOC},
        {L"print", L"C:\\Temp\\script", SE_ERR_NOASSOC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.verb << " " << c.file);
        EXPECT_EQ(c.error, Code(ShellExecuteW(nullptr, c.verb, c.file, nullptr, nullptr, 5)));
    }
    // A program that may run, started after all of them, has run and left its mark: a refused file
    // that had been started all the same would have had longer to leave its own.
    const fs::path after = m_base / "after";
    Write(Temp() / "after.exe", "#!/bin/sh\necho ran > " + after.string() + "\n");
    EXPECT_GT(Code(ShellExecuteW(nullptr, L"open", L"C:\\Temp\\after.exe", nullptr, nullptr, 5)), 32);
    ASSERT_TRUE(WaitForFile(after));
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_EQ(fs::perms(0600), fs::status(Temp() / "script").permissions());
}

TEST_F(ShellExecuteTest, Rundll32IsThePrinterInterfaceAndNoFileIsLookedFor) {
    // No file of that name exists anywhere here; a command line that is no PrintUIEntry does nothing.
    EXPECT_GT(Code(ShellExecuteW(nullptr, nullptr, L"rundll32", L"shell32.dll,Control_RunDLL", nullptr, 5)), 32);
    EXPECT_GT(Code(ShellExecuteW(nullptr, L"open", L"RUNDLL32.EXE", nullptr, nullptr, 5)), 32);
}

TEST_F(ShellExecuteTest, AFileOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the file to another user";
    Write(Temp() / "setup.exe", "#!/bin/sh\ntrue\n");
    ASSERT_EQ(0, ::chown((Temp() / "setup.exe").c_str(), 65534, 65534));
    EXPECT_EQ(SE_ERR_ACCESSDENIED, Code(ShellExecuteW(nullptr, L"open", L"C:\\Temp\\setup.exe", nullptr, nullptr, 5)));
}

}  // namespace
