// The process snapshot over /proc and the tokens of other processes: this test program and a child
// of another user are found by image name, and impersonating the child's user changes the calling
// thread's effective ids only, until RevertToSelf.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <future>
#include <thread>

#include "platform/os/processes.h"
#include "platform/os/security.h"
#include "platform/os/sync.h"

namespace {

// Walks a fresh process snapshot and returns the pid of the last entry whose image name matches
// exactly and, when pid_wanted is nonzero, whose pid also equals it; 0 when nothing matches.
DWORD FindProcess(const std::wstring& image, DWORD pid_wanted = 0) {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    EXPECT_NE(snap, INVALID_HANDLE_VALUE);
    PROCESSENTRY32W e{};
    // The size must be set before the first call; a size one byte short makes Process32FirstW
    // refuse the entry.
    e.dwSize = sizeof e;
    DWORD found = 0;
    for (BOOL more = Process32FirstW(snap, &e); more; more = Process32NextW(snap, &e)) {
        if (image == e.szExeFile && (pid_wanted == 0 || e.th32ProcessID == pid_wanted)) found = e.th32ProcessID;
    }
    // Checks that the walk ended because the list ran out, not because a call failed partway.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    CloseHandle(snap);
    return found;
}

TEST(Processes, TheSnapshotListsThisProgramByItsFileName) {
    // The pid filter keeps any other running copy of this program from matching in place of this
    // one.
    EXPECT_EQ(FindProcess(lumiro::platform::ProcessImageName(getpid()), getpid()), static_cast<DWORD>(getpid()));
    // No process of that name runs here, so the lookup yields 0.
    EXPECT_EQ(FindProcess(L"explorer.exe"), 0u);
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W e{};
    e.dwSize = sizeof e - 1;
    EXPECT_FALSE(Process32FirstW(snap, &e));
    CloseHandle(snap);
    // A null snapshot handle fails, and pid 0 cannot be opened.
    EXPECT_FALSE(Process32FirstW(nullptr, &e));
    EXPECT_EQ(OpenProcess(MAXIMUM_ALLOWED, FALSE, 0), nullptr);
}

TEST(Processes, ImpersonatingAnotherProcessUserChangesOnlyThisThread) {
    // setuid and setgid to another user need root, so other users skip the test.
    if (geteuid() != 0) GTEST_SKIP() << "becoming another user needs root";
    constexpr uid_t NOBODY = 65534;
    const pid_t child = fork();
    if (child == 0) {
        // setgid comes first because after setuid drops root the process may no longer change its
        // group; _exit leaves without running the parent's exit handlers or flushing its copied
        // buffers.
        if (setgid(NOBODY) != 0 || setuid(NOBODY) != 0) _exit(1);
        execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
        _exit(1);
    }
    ASSERT_GT(child, 0);
    // The child is "sleep" once it has exec'd.
    DWORD pid = 0;
    // Polls up to 500 times at 10 ms, about 5 s, because before exec the child still carries this
    // program's image name.
    for (int i = 0; i < 500 && pid == 0; ++i) {
        pid = FindProcess(L"sleep", static_cast<DWORD>(child));
        if (pid == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(pid, static_cast<DWORD>(child));
    HANDLE process = OpenProcess(MAXIMUM_ALLOWED, FALSE, pid);
    ASSERT_NE(process, nullptr);
    HANDLE token = nullptr, duplicate = nullptr, weak = nullptr;
    ASSERT_TRUE(OpenProcessToken(process, TOKEN_ASSIGN_PRIMARY | TOKEN_DUPLICATE | TOKEN_IMPERSONATE | TOKEN_QUERY, &token));
    ASSERT_TRUE(DuplicateTokenEx(token, TOKEN_ALL_ACCESS, nullptr, SecurityIdentification, TokenPrimary, &duplicate));
    // This token lacks TOKEN_DUPLICATE, so duplicating it below must fail.
    ASSERT_TRUE(OpenProcessToken(process, TOKEN_QUERY, &weak));
    HANDLE refused = nullptr;
    EXPECT_FALSE(DuplicateTokenEx(weak, TOKEN_ALL_ACCESS, nullptr, SecurityIdentification, TokenPrimary, &refused));

    // A thread that exists already keeps its ids (a thread made later copies its maker's).
    std::promise<void> impersonating;
    // The thread exists before the impersonation and blocks on the promise, so its effective uid
    // is read only after the main thread has impersonated.
    std::future<long> other = std::async(std::launch::async, [&] {
        impersonating.get_future().wait();
        // The raw syscall asks the kernel for this thread's own effective uid.
        return syscall(SYS_geteuid);
    });
    ASSERT_TRUE(ImpersonateLoggedOnUser(duplicate));
    EXPECT_EQ(syscall(SYS_geteuid), static_cast<long>(NOBODY));
    impersonating.set_value();
    EXPECT_EQ(other.get(), 0) << "only the impersonating thread changes";
    // Reverting restores both uid and gid to root; a second RevertToSelf with nothing to undo
    // still succeeds.
    EXPECT_TRUE(RevertToSelf());
    EXPECT_EQ(syscall(SYS_geteuid), 0);
    EXPECT_EQ(syscall(SYS_getegid), 0);
    EXPECT_TRUE(RevertToSelf());

    // The child is killed and reaped so no sleeping process outlives the test.
    for (HANDLE h : {weak, duplicate, token, process}) CloseHandle(h);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

}  // namespace
