// Kernel objects: events (manual and automatic reset), threads started suspended, waits with
// time-outs, and handles that stay usable until closed.
#include <atomic>

#include <gtest/gtest.h>

#include "platform/os/sync.h"

namespace {

TEST(SyncTest, ManualResetEventStaysSignalledUntilReset) {
    // Manual reset (TRUE) and starting unsignalled (FALSE); a zero time-out only polls.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    // A second wait still succeeds because a wait does not consume a manual-reset event's signal.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ResetEvent(event));
    // A 10 ms wait checks that the reset holds through a real wait and not only through a poll.
    EXPECT_EQ(WaitForSingleObject(event, 10), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(event));
    // Once closed, the handle is dead: the wait gives WAIT_FAILED, and both SetEvent and a second
    // close fail.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
    EXPECT_FALSE(SetEvent(event));
    EXPECT_FALSE(CloseHandle(event));
}

TEST(SyncTest, AutoResetEventReleasesOneWait) {
    // Automatic reset and starting signalled: the first wait takes the signal and the second times
    // out.
    HANDLE event = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    CloseHandle(event);
}

// Written on Routine's thread and read on the test's thread, so it is atomic.
std::atomic<int> g_ran{0};

// Marks that it ran and then blocks on the gate passed as its parameter, so the test decides when
// it ends; 42 becomes its exit code.
DWORD Routine(LPVOID parameter) {
    HANDLE gate = static_cast<HANDLE>(parameter);
    g_ran = 1;
    WaitForSingleObject(gate, INFINITE);
    return 42;
}

TEST(SyncTest, SuspendedThreadRunsAfterResumeAndSignalsItsEnd) {
    g_ran = 0;
    HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, Routine, gate, CREATE_SUSPENDED, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    // A thread created suspended has not run: the wait times out, g_ran stays 0 and the exit code
    // is STILL_ACTIVE.
    EXPECT_EQ(WaitForSingleObject(thread, 50), WAIT_TIMEOUT);
    EXPECT_EQ(g_ran.load(), 0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    // ResumeThread returns the previous suspend count, which is 1 for a thread created suspended.
    EXPECT_EQ(ResumeThread(thread), 1u);
    EXPECT_EQ(WaitForSingleObject(thread, 50), WAIT_TIMEOUT);  // now held by the gate
    SetEvent(gate);
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(g_ran.load(), 1);
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 42u);
    CloseHandle(thread);
    CloseHandle(gate);
}

TEST(SyncTest, ClosingAThreadHandleLeavesTheThreadRunning) {
    g_ran = 0;
    HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, Routine, gate, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // Only the handle is closed; the thread must still run and set g_ran.
    EXPECT_TRUE(CloseHandle(thread));
    HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Uses waits on an event nobody signals as sleeps: up to 500 × 10 ms, about 5 s, stopping as
    // soon as the thread has run.
    for (int i = 0; i < 500 && g_ran.load() == 0; ++i) WaitForSingleObject(never, 10);
    EXPECT_EQ(g_ran.load(), 1);
    SetEvent(gate);  // the detached thread ends by itself; the gate outlives it in this test
    CloseHandle(never);
}

}  // namespace
