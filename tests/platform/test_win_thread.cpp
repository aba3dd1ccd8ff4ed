// CWinThread: start-up, run routines, the default message loop, suspended start, joining, auto-deletion.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/core/message_queue.h"
#include "platform/mfc/win_thread.h"

namespace {

// The test chooses InitInstance's result. Run returns 11 and ExitInstance returns 22, so the exit
// code shows which path ended the thread. m_bAutoDelete is off so the object outlives its thread
// and can be inspected after Join.
class RecordingThread : public CWinThread {
public:
    explicit RecordingThread(BOOL init_result, int run_result = 11)
        : m_initResult(init_result), m_runResult(run_result) {
        m_bAutoDelete = FALSE;
    }
    BOOL InitInstance() override {
        m_initThread = GetCurrentThreadId();
        return m_initResult;
    }
    int Run() override {
        m_ran = true;
        return m_runResult;
    }
    int ExitInstance() override {
        m_exited = true;
        return 22;
    }

    BOOL m_initResult;
    int m_runResult;
    DWORD m_initThread = 0;
    // Atomic because the flags are written on the new thread and read on the test thread.
    std::atomic<bool> m_ran{false};
    std::atomic<bool> m_exited{false};
};

TEST(WinThreadTest, RoutinesRunOnTheNewThreadAndGiveTheExitCode) {
    struct Case {
        BOOL init;
        bool ran;
        bool exited;
        DWORD code;
    };
    const Case cases[] = {
        {TRUE, true, false, 11},   // Run's result is the exit code; an overriding Run skips ExitInstance
        {FALSE, false, true, 22},  // a failed InitInstance ends through ExitInstance
    };
    for (const Case& c : cases) {
        // A new object for each case, destroyed at the end of the iteration after Join has
        // returned.
        RecordingThread thread(c.init);
        ASSERT_TRUE(thread.CreateThread(0, 0, nullptr));
        EXPECT_NE(thread.m_hThread, nullptr);
        EXPECT_NE(thread.m_nThreadID, 0u);
        EXPECT_NE(thread.m_nThreadID, GetCurrentThreadId());
        ASSERT_TRUE(thread.Join());
        // Shows that InitInstance ran on the created thread, not on the caller.
        EXPECT_EQ(thread.m_initThread, thread.m_nThreadID);
        EXPECT_EQ(thread.m_ran.load(), c.ran);
        EXPECT_EQ(thread.m_exited.load(), c.exited);
        EXPECT_EQ(thread.GetExitCode(), c.code);
    }
}

TEST(WinThreadTest, DefaultRunPumpsPostedMessagesUntilQuit) {
    class Pumping : public CWinThread {
    public:
        Pumping() { m_bAutoDelete = FALSE; }
    } thread;
    ASSERT_TRUE(thread.CreateThread());
    // The queue exists as soon as CreateThread returns: posting cannot fail or be lost.
    ASSERT_TRUE(PostThreadMessageW(thread.m_nThreadID, WM_USER + 1, 0, 0));
    // Join(50) fails because the thread is still pumping after WM_USER + 1; an ordinary message
    // does not end it.
    EXPECT_FALSE(thread.Join(50));
    ASSERT_TRUE(PostThreadMessageW(thread.m_nThreadID, WM_QUIT, 5, 0));
    ASSERT_TRUE(thread.Join(5000));
    // The wParam of WM_QUIT, 5, becomes the thread's exit code.
    EXPECT_EQ(thread.GetExitCode(), 5u);
}

TEST(WinThreadTest, SuspendedThreadWaitsForResume) {
    RecordingThread thread(TRUE);
    ASSERT_TRUE(thread.CreateThread(CREATE_SUSPENDED));
    // A thread started after it without suspension has run to its end: the suspended one has had
    // as long to run and has not.
    RecordingThread companion(TRUE);
    ASSERT_TRUE(companion.CreateThread());
    ASSERT_TRUE(companion.Join(5000));
    ASSERT_TRUE(companion.m_ran.load());
    EXPECT_FALSE(thread.m_ran.load());
    // ResumeThread returns the previous suspend count: 1 for the suspended thread here, 0 later
    // once it has ended.
    EXPECT_EQ(thread.ResumeThread(), 1u);
    ASSERT_TRUE(thread.Join(5000));
    EXPECT_TRUE(thread.m_ran.load());
    EXPECT_EQ(thread.ResumeThread(), 0u);
}

TEST(WinThreadTest, AutoDeletedThreadDeletesItsObjectOnItsOwnThread) {
    // Static, so the local class's destructor can reach it without a capture; 0 means not yet
    // deleted.
    static std::atomic<DWORD> deletedOn{0};
    class SelfDeleting : public CWinThread {
    public:
        ~SelfDeleting() override { deletedOn = GetCurrentThreadId(); }
        int Run() override { return 0; }
    };
    // The test never deletes this object. The auto-delete flag, on by default, has it destroyed
    // when its thread ends, and the loop polls up to 5 s for the destructor.
    auto* thread = new SelfDeleting;
    ASSERT_TRUE(thread->m_bAutoDelete);
    ASSERT_TRUE(thread->CreateThread());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (deletedOn == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_NE(deletedOn.load(), 0u);
    // The destructor ran on another thread, not the test's.
    EXPECT_NE(deletedOn.load(), GetCurrentThreadId());
}

TEST(WinThreadTest, ObjectNeverStartedJoinsAtOnce) {
    RecordingThread thread(TRUE);
    // With no thread created, Join(0) succeeds at once and m_hThread stays null.
    EXPECT_TRUE(thread.Join(0));
    EXPECT_EQ(thread.m_hThread, nullptr);
}

}  // namespace
