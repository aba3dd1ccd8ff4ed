// The link context and its owner CWpcap, and the message-pumping wait.
#include <gtest/gtest.h>

#include <time.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "link/link_context.h"
#include "link/reply_parser.h"
#include "platform/core/message_queue.h"
#include "platform/core/window.h"
#include "tests/testkit/probe_window.h"

namespace {

// This is a private message number in the WM_USER range, so the only thing that counts it is
// ProbeProc on the probe window.
constexpr UINT WM_PROBE = WM_USER + 42;

// It is a global because a window procedure cannot capture state. SetUp empties it after draining
// the queue, so counts never carry over between tests.
std::vector<DWORD> g_dispatchedAt;  // tick of each WM_PROBE dispatched on this thread

// The procedure records when the probe was dispatched, then hands every message on to default
// processing so the window behaves normally.
LRESULT CALLBACK ProbeProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_PROBE) g_dispatchedAt.push_back(GetTickCount());
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

class PumpTest : public testing::Test {
protected:
    // Messages left over from earlier tests on this thread are drained first, so each test's
    // dispatch count starts at zero.
    void SetUp() override {
        m_hwnd = testkit::MakeMessageWindow(L"PumpProbe", ProbeProc);
        ASSERT_NE(m_hwnd, nullptr);
        MSG drain{};
        while (PeekMessageW(&drain, nullptr, 0, 0, PM_REMOVE)) {
        }
        g_dispatchedAt.clear();
    }
    void TearDown() override { DestroyWindow(m_hwnd); }

    HWND m_hwnd = nullptr;
};

// A zero wait returns without dispatching anything. The probe posted beforehand must still be in
// the queue afterwards.
TEST_F(PumpTest, ZeroReturnsAtOnceWithoutDispatching) {
    PostMessageW(m_hwnd, WM_PROBE, 0, 0);
    PumpMessagesFor(0);
    EXPECT_TRUE(g_dispatchedAt.empty());
    MSG msg{};
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_PROBE, WM_PROBE, PM_REMOVE));  // still queued
}

// One probe is queued before the wait starts. Another thread posts two more, at about 100 ms and
// 200 ms. All three must be dispatched inside a 1000 ms wait.
TEST_F(PumpTest, MessagesPostedDuringTheWaitAreDispatchedDuringIt) {
    const HWND hwnd = m_hwnd;
    PostMessageW(hwnd, WM_PROBE, 0, 0);  // already waiting when the pump starts
    const DWORD start = GetTickCount();
    std::thread poster([hwnd] {
        Sleep(100);
        PostMessageW(hwnd, WM_PROBE, 0, 0);
        Sleep(100);
        PostMessageW(hwnd, WM_PROBE, 0, 0);
    });
    PumpMessagesFor(1000);
    const DWORD end = GetTickCount();
    poster.join();
    // The pump has to hold for the whole requested time, even once the queue is empty.
    EXPECT_GE(end - start, 1000u);
    ASSERT_EQ(g_dispatchedAt.size(), 3u);
    // Dispatched while waiting: well before the wait ended, not collected at its end.
    EXPECT_LT(g_dispatchedAt[1] - start, 600u);
    EXPECT_LT(g_dispatchedAt[2] - start, 700u);
}

// PostQuitMessage sets the thread's quit state. The pump still dispatches the probe, but it must
// leave WM_QUIT, with its exit code 5, for the caller's own loop to see.
TEST_F(PumpTest, AQuitRequestOutlivesTheWait) {
    PostQuitMessage(5);
    PostMessageW(m_hwnd, WM_PROBE, 0, 0);
    PumpMessagesFor(50);
    EXPECT_EQ(g_dispatchedAt.size(), 1u);
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 5u);
}

// This counts processor time used by the calling thread only, in milliseconds, so sleeping and
// other threads add nothing to it.
double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

TEST_F(PumpTest, WaitingDoesNotKeepAProcessorBusy) {
    const double before = ThreadCpuMs();
    PumpMessagesFor(400);
    // A spinning wait would burn about 400 ms of processor time; a sleeping one nearly none.
    EXPECT_LT(ThreadCpuMs() - before, 150.0);
}

// Every byte of the context is checked, so any member a constructor sets to something nonzero
// fails the test. A new CWpcap also starts with m_bAnswerSeen false and reports CObject as a base
// through its runtime class.
TEST(CWpcapTest, CreatesAZeroedContextAndRemembersNoAnswerYet) {
    CWpcap link;
    const LinkContext& context = link.Context();
    EXPECT_EQ(context.entry_count, 0);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&context);
    std::size_t nonzero = 0;
    for (std::size_t i = 0; i < sizeof(LinkContext); ++i) nonzero += bytes[i] != 0;
    EXPECT_EQ(nonzero, 0u);
    EXPECT_FALSE(link.m_bAnswerSeen);
    EXPECT_TRUE(link.IsKindOf(RUNTIME_CLASS(CObject)));
}

}  // namespace
