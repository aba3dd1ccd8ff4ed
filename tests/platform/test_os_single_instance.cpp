// Named mutexes that refuse a second instance: across handles and processes, released by closing
// or by the holder's death, and only in a runtime folder that is safe to use.
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/os/single_instance.h"
#include "platform/os/sync.h"
#include "tests/platform/child_process.h"

namespace {

namespace fs = std::filesystem;

constexpr wchar_t WIZARD_MUTEX[] = L"Lumiro 네트워크 프린터";

// The result of CreateMutexW in a child process, as its exit code.
int CreateAndReport() {
    HANDLE mutex = CreateMutexW(nullptr, TRUE, WIZARD_MUTEX);
    if (mutex == nullptr) return 2;
    return GetLastError() == ERROR_ALREADY_EXISTS ? 1 : 0;
}

LUMIRO_CHILD_ROLE(create_mutex) { return CreateAndReport(); }

// Takes the name, tells the parent, and waits to be killed (or released).
LUMIRO_CHILD_ROLE(hold_mutex) {
    const int result = CreateAndReport();
    lumiro::test::SignalParent();
    lumiro::test::AwaitRelease();
    return result;
}

// Root's folder when XDG_RUNTIME_DIR (the parent's: another user's folder) may not be used, seen
// from a mount namespace of the child's own with an empty /run, so that the machine's /run never
// gets the folder. The exit code names the first check that failed.
LUMIRO_CHILD_ROLE(root_runtime_folder) {
    if (::unshare(CLONE_NEWNS) != 0) return 10;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 11;
    if (::mount("tmpfs", "/run", "tmpfs", 0, "mode=0755") != 0) return 12;
    const std::string others = std::getenv("XDG_RUNTIME_DIR") != nullptr ? std::getenv("XDG_RUNTIME_DIR") : "";
    if (lumiro::platform::RuntimeFolder() != "/run/lumiro-wizard") return 20;
    if (fs::exists(fs::path(others) / "lumiro-wizard")) return 21;
    ::setenv("XDG_RUNTIME_DIR", "relative/run", 1);
    if (lumiro::platform::RuntimeFolder() != "/run/lumiro-wizard") return 22;
    ::unsetenv("XDG_RUNTIME_DIR");
    if (lumiro::platform::RuntimeFolder() != "/run/lumiro-wizard") return 23;
    struct stat st {};
    if (::lstat("/run/lumiro-wizard", &st) != 0 || (st.st_mode & 07777) != 0700) return 24;
    return 0;
}

constexpr int CHILD_NEW = 0;
constexpr int CHILD_EXISTS = 1;

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_runtime = fs::temp_directory_path() / ("lumiro-mutex-" + std::to_string(::getpid()));
        fs::remove_all(m_runtime);
        fs::create_directories(m_runtime);
        const char* former = std::getenv("XDG_RUNTIME_DIR");
        m_hadFormer = former != nullptr;
        if (m_hadFormer) m_former = former;
        ::setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
    }
    void TearDown() override {
        if (m_hadFormer) {
            ::setenv("XDG_RUNTIME_DIR", m_former.c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
        fs::remove_all(m_runtime);
    }

    fs::path m_runtime;
    bool m_hadFormer = false;
    std::string m_former;
};

TEST_F(SingleInstanceTest, SecondCreatorGetsTheExistingMutex) {
    HANDLE first = CreateMutexW(nullptr, TRUE, WIZARD_MUTEX);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    HANDLE second = CreateMutexW(nullptr, TRUE, WIZARD_MUTEX);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);

    // Other names, also ones that differ only in case, are other mutexes.
    HANDLE other = CreateMutexW(nullptr, TRUE, L"lumiro 네트워크 프린터");
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);

    // The lock file's name is derived from the name's bytes; nothing else is in the folder.
    // "Lumiro " then "네" (EB 84 A4) ...
    const fs::path folder = m_runtime / "lumiro-wizard";
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    bool found = false;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(name.rfind("mutex-", 0), 0u) << name;
        found = found || name.rfind("mutex-4c756d69726f20eb84a4", 0) == 0;
    }
    EXPECT_TRUE(found);

    EXPECT_TRUE(CloseHandle(second));
    EXPECT_TRUE(CloseHandle(first));
    HANDLE third = CreateMutexW(nullptr, TRUE, WIZARD_MUTEX);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    CloseHandle(third);
    CloseHandle(other);
}

TEST_F(SingleInstanceTest, AnotherProcessSeesTheNameWhileItIsHeld) {
    HANDLE mutex = CreateMutexW(nullptr, TRUE, WIZARD_MUTEX);
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(lumiro::test::RunChildRole("create_mutex"), CHILD_EXISTS);
    CloseHandle(mutex);
    EXPECT_EQ(lumiro::test::RunChildRole("create_mutex"), CHILD_NEW);
}

TEST_F(SingleInstanceTest, KilledHolderLeavesNoLockBehind) {
    lumiro::test::Child holder = lumiro::test::SpawnChildRole("hold_mutex");
    ASSERT_TRUE(lumiro::test::AwaitChildSignal(holder));
    HANDLE mutex = CreateMutexW(nullptr, TRUE, WIZARD_MUTEX);
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(mutex);

    ::kill(holder.pid, SIGKILL);
    EXPECT_EQ(lumiro::test::FinishChild(holder), 128 + SIGKILL);
    mutex = CreateMutexW(nullptr, TRUE, WIZARD_MUTEX);
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    CloseHandle(mutex);
}

TEST_F(SingleInstanceTest, ARuntimeFolderOfAnotherUserIsNeverUsed) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: root under sudo -E keeps the person's XDG_RUNTIME_DIR";
    // The person's runtime folder, as root sees it under su or sudo -E.
    ASSERT_EQ(::chown(m_runtime.c_str(), 65534, 65534), 0);
    // 0 when every check passed; 10-12: the child could not hide the machine's /run.
    EXPECT_EQ(lumiro::test::RunChildRole("root_runtime_folder"), 0);
    EXPECT_FALSE(fs::exists(m_runtime / "lumiro-wizard"));
    ASSERT_EQ(::chown(m_runtime.c_str(), 0, 0), 0);
    ::setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
    EXPECT_EQ(lumiro::platform::RuntimeFolder(), (m_runtime / "lumiro-wizard").string());
}

TEST_F(SingleInstanceTest, UnsafeFoldersAndBadNamesAreRefused) {
    const fs::path folder = m_runtime / "lumiro-wizard";
    struct Case {
        const char* what;
        void (*prepare)(const fs::path& folder);
    } cases[] = {
        {"a link", [](const fs::path& f) { fs::create_directory_symlink(f.parent_path(), f); }},
        {"writable by others", [](const fs::path& f) {
             fs::create_directory(f);
             fs::permissions(f, fs::perms::all);
         }},
        {"a file", [](const fs::path& f) { std::ofstream(f) << "x"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare(folder);
        SetLastError(0);
        EXPECT_EQ(CreateMutexW(nullptr, TRUE, WIZARD_MUTEX), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
        fs::remove(folder);
    }
    if (::geteuid() == 0) {
        fs::create_directory(folder, m_runtime);
        ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
        EXPECT_EQ(CreateMutexW(nullptr, TRUE, WIZARD_MUTEX), nullptr);
        fs::remove(folder);
    }

    EXPECT_EQ(CreateMutexW(nullptr, TRUE, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    const std::wstring long_name(41, L'프');  // 123 bytes of UTF-8
    EXPECT_EQ(CreateMutexW(nullptr, TRUE, long_name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
    HANDLE longest = CreateMutexW(nullptr, TRUE, std::wstring(40, L'프').c_str());
    EXPECT_NE(longest, nullptr);
    CloseHandle(longest);
}

}  // namespace
