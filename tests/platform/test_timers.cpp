// Timers: WM_TIMER when due and after everything else, no piling up, restart and kill, timer
// procedures, thread timers, and what other threads and forged messages cannot do.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/core/timers.h"
#include "tests/platform/message_log.h"

namespace {

using namespace lumiro::test;

// Each test starts with a drained queue, an empty log and one popup of the recording class.
// Teardown destroys the window and drains again, so no timer message leaks into the next test.
class TimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        DrainQueue();
        m_hwnd = CreateWindowExW(0, RecordingClass(), L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        MessageLog::Get().Clear();
    }
    void TearDown() override {
        DestroyWindow(m_hwnd);
        DrainQueue();
        MessageLog::Get().Clear();
    }
    // Counts logged WM_TIMER messages whose wparam equals id, so timers with other ids are not
    // counted.
    size_t Timers(UINT_PTR id) {
        size_t n = 0;
        for (const LoggedMsg& m : MessageLog::Get().Filtered({WM_TIMER})) n += m.wparam == id ? 1 : 0;
        return n;
    }
    HWND m_hwnd = nullptr;
};

TEST_F(TimerTest, FiresWhenDueOncePerRetrievalAndStopsWhenKilled) {
    // For a window timer, SetTimer returns the id it was given, here 5.
    ASSERT_EQ(SetTimer(m_hwnd, 5, 30, nullptr), 5u);
    Pump();
    EXPECT_EQ(Timers(5), 0u) << "not due yet";
    // A blocked GetMessageW wakes for the timer alone.
    MSG msg{};
    const DWORD start = GetTickCount();
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.wParam, 5u);
    // The lower bound is 20 rather than 30, which leaves room for tick granularity.
    EXPECT_GE(GetTickCount() - start, 20u);
    // Periods that pass unnoticed do not pile up.
    Sleep(100);
    Pump();
    EXPECT_EQ(Timers(5), 1u);
    EXPECT_TRUE(KillTimer(m_hwnd, 5));
    // The second kill fails because the timer no longer exists.
    EXPECT_FALSE(KillTimer(m_hwnd, 5));
    Sleep(40);
    MessageLog::Get().Clear();
    Pump();
    EXPECT_EQ(Timers(5), 0u);
}

TEST_F(TimerTest, SettingTheSameIdAgainRestartsIt) {
    SetTimer(m_hwnd, 1, 20, nullptr);
    // Setting id 1 again with 10000 ms replaces the 20 ms due time, so nothing is due after 40 ms.
    SetTimer(m_hwnd, 1, 10000, nullptr);
    Sleep(40);
    Pump();
    EXPECT_EQ(Timers(1), 0u);
    KillTimer(m_hwnd, 1);
}

std::atomic<int> g_procCalls{0};
void CALLBACK CountingTimerProc(HWND, UINT msg, UINT_PTR, DWORD) {
    if (msg == WM_TIMER) ++g_procCalls;
}

TEST_F(TimerTest, TimerProceduresAndThreadTimers) {
    g_procCalls = 0;
    SetTimer(m_hwnd, 3, 10, CountingTimerProc);
    // A null window with id 0 makes a thread timer; SetTimer picks its id, which must be nonzero.
    const UINT_PTR thread_timer = SetTimer(nullptr, 0, 10, CountingTimerProc);
    EXPECT_NE(thread_timer, 0u);
    Sleep(25);
    Pump();
    // Each timer, the window's and the thread's, calls the procedure exactly once after 25 ms of a
    // 10 ms period.
    EXPECT_EQ(g_procCalls.load(), 2);
    EXPECT_EQ(Timers(3), 0u) << "the procedure is called instead of the window's";
    KillTimer(m_hwnd, 3);
    KillTimer(nullptr, thread_timer);
}

void CALLBACK MustNotRun(HWND, UINT, UINT_PTR, DWORD) { ADD_FAILURE() << "a forged WM_TIMER called a function"; }

TEST_F(TimerTest, ForgedTimerMessagesCallNothing) {
    // Any thread may post WM_TIMER with any lParam; only a live timer's own procedure is ever called.
    PostMessageW(m_hwnd, WM_TIMER, 99, reinterpret_cast<LPARAM>(MustNotRun));
    // A thread message with no window, carrying MustNotRun as its lParam.
    PostThreadMessageW(GetCurrentThreadId(), WM_TIMER, 98, reinterpret_cast<LPARAM>(MustNotRun));
    Pump();
    EXPECT_EQ(Timers(99), 1u) << "the window still gets the message";
}

TEST_F(TimerTest, OtherThreadsCannotSetTimersOnOurWindowsAndDestroyingKillsThem) {
    UINT_PTR set = 1;
    DWORD error = 0;
    // set starts at 1, so a 0 afterwards can only come from the call made on the other thread.
    std::thread([&] {
        set = SetTimer(m_hwnd, 4, 10, nullptr);
        error = GetLastError();
    }).join();
    EXPECT_EQ(set, 0u);
    EXPECT_EQ(error, ERROR_ACCESS_DENIED);
    HWND doomed = CreateWindowExW(0, RecordingClass(), L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // Destroying the window must kill timer 8. No WM_TIMER arrives after it would have been due,
    // and KillTimer on the dead handle fails.
    SetTimer(doomed, 8, 10, nullptr);
    DestroyWindow(doomed);
    Sleep(25);
    MessageLog::Get().Clear();
    Pump();
    EXPECT_EQ(Timers(8), 0u);
    EXPECT_FALSE(KillTimer(doomed, 8));
}

}  // namespace
