// Per-thread queues: posting across threads, retrieval order and filters, dispatch, waiting.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/core/message_queue.h"
#include "platform/core/window.h"
#include "tests/platform/message_log.h"
#include "tests/testkit/probe_window.h"

namespace {

// Filled by RecordingProc on whichever thread owns the window and read here only after that thread
// has been joined. Only messages at or above WM_USER are kept, so the system messages sent while a
// window is created and destroyed stay out of the comparison.
std::vector<UINT> g_seen;

// Recorded messages still go on to default processing, so creating and destroying the window
// behave as usual.
LRESULT CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg >= WM_USER) g_seen.push_back(msg);
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

HWND MakeMessageWindow() {
    return testkit::MakeMessageWindow(L"QueueTestWindow", RecordingProc);
}

TEST(MessageQueueTest, PostedMessagesComeOutInOrderAndQuitLast) {
    // The quit is requested before the two posts yet must come out last. GetMessageW returns both
    // posted messages first, then returns FALSE for WM_QUIT with the exit code 7 in wParam.
    PostQuitMessage(7);
    PostThreadMessageW(GetCurrentThreadId(), WM_USER + 1, 1, 2);
    PostThreadMessageW(GetCurrentThreadId(), WM_USER + 2, 3, 4);
    MSG msg{};
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_USER + 1u);
    EXPECT_EQ(msg.wParam, 1u);
    EXPECT_EQ(msg.lParam, 2);
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_USER + 2u);
    EXPECT_FALSE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 7u);
    // Taking WM_QUIT consumed the quit request, so the queue is empty.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST(MessageQueueTest, PeekFiltersByRangeAndKeepsWithoutRemove) {
    PostThreadMessageW(GetCurrentThreadId(), WM_USER + 5, 0, 0);
    PostThreadMessageW(GetCurrentThreadId(), WM_USER + 9, 0, 0);
    MSG msg{};
    // The one-message range skips WM_USER + 5 although it was posted first. PM_NOREMOVE leaves
    // WM_USER + 9 queued, so the next peek can still remove it.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_USER + 9, WM_USER + 9, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 9u);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_USER + 9, WM_USER + 9, PM_REMOVE));
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 5u);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST(MessageQueueTest, PostToWindowOfAnotherThreadIsDispatchedThere) {
    g_seen.clear();
    // Atomic because the owner thread stores the handle while this thread polls for it.
    std::atomic<HWND> hwnd{nullptr};
    std::thread owner([&] {
        hwnd = MakeMessageWindow();
        MSG msg{};
        while (GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
        // The window is destroyed on the thread that created it, after its loop has ended.
        DestroyWindow(hwnd);
    });
    const bool made = lumiro::test::WaitFor([&] { return hwnd.load() != nullptr; });
    EXPECT_TRUE(made) << "the owner never made its window";
    const DWORD owner_id = GetWindowThreadProcessId(hwnd, nullptr);
    EXPECT_NE(owner_id, GetCurrentThreadId());
    EXPECT_TRUE(PostMessageW(hwnd, WM_USER + 3, 0, 0));
    EXPECT_TRUE(PostMessageW(hwnd, WM_USER + 4, 0, 0));
    // WM_QUIT through PostThreadMessageW is an ordinary posted message; GetMessageW still ends on it.
    const BOOL quit_posted = PostThreadMessageW(owner_id, WM_QUIT, 0, 0);
    EXPECT_TRUE(quit_posted);
    if (!quit_posted) PostMessageW(hwnd, WM_QUIT, 0, 0);  // the owner must end either way
    owner.join();
    // Both posts were dispatched on the owner thread, in posting order, before the quit ended its
    // loop.
    EXPECT_EQ(g_seen, (std::vector<UINT>{WM_USER + 3, WM_USER + 4}));
    EXPECT_FALSE(IsWindow(hwnd));
    // The handle is stale once the owner has destroyed the window, so posting to it fails.
    EXPECT_FALSE(PostMessageW(hwnd, WM_USER, 0, 0));
}

TEST(MessageQueueTest, PostToThreadWithoutQueueFails) {
    // An id with no thread queue behind it: the post fails and the last error names the thread id
    // as the cause.
    EXPECT_FALSE(PostThreadMessageW(0x7FFFFFF0u, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
}

TEST(MessageQueueTest, WaitReturnsOnPostOrTimeout) {
    MSG drain{};
    // Earlier tests may leave messages behind, and any queued message would make the wait below
    // return at once.
    while (PeekMessageW(&drain, nullptr, 0, 0, PM_REMOVE)) {
    }
    const DWORD start = GetTickCount();
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT), WAIT_TIMEOUT);
    // The check uses 45 instead of 50 to allow for the tick counter's coarse resolution.
    EXPECT_GE(GetTickCount() - start, 45u);

    const DWORD self = GetCurrentThreadId();
    std::thread poster([self] {
        // This gives the main thread time to enter the wait. Either way, the wait returns once the
        // message is queued.
        Sleep(20);
        PostThreadMessageW(self, WM_USER + 11, 0, 0);
    });
    // With no handles, WAIT_OBJECT_0 + 0 means queue input arrived; 5000 ms is only an upper
    // bound.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 5000, QS_ALLINPUT), WAIT_OBJECT_0);
    poster.join();
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 11u);
}

}  // namespace
