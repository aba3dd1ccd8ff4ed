// The Win32 calls over the thread queues: last error, thread id, ticks and Sleep, posting, peeking,
// getting, dispatching and waiting.
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/core/message_queue.h"
#include "platform/core/window.h"
#include "platform/core/window_internal.h"

using lumiro::platform::ThreadQueue;

namespace {
// Wraps the Win32 call layer around the per-thread queues. The last error is kept per thread, the
// thread id comes from the kernel and ticks come from the monotonic clock. Posting finds the
// target's ThreadQueue by thread id and appends a MSG stamped with the current tick. Peeking and
// getting pass the calling thread's own queue to Retrieve, and each message they return goes
// through NoteRetrieved. GetMessageW alternates Retrieve with WaitForArrival on a generation count
// taken before each look. DispatchMessageW sends a message to its window procedure, or to a
// registered timer procedure.
thread_local DWORD t_lastError = 0;
}

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD code) { t_lastError = code; }

DWORD GetCurrentThreadId() {
    // Computed once per thread by the gettid system call, then served from the thread_local copy.
    static thread_local DWORD tid = static_cast<DWORD>(::syscall(SYS_gettid));
    return tid;
}

DWORD GetTickCount() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // Whole milliseconds: 5 s and 250,000,000 ns give 5250. The cast keeps only the low 32 bits,
    // so the count wraps after about 49.7 days, and the queue code compares ticks by unsigned or
    // signed difference.
    const unsigned long long ms =
        static_cast<unsigned long long>(ts.tv_sec) * 1000ULL + static_cast<unsigned long long>(ts.tv_nsec) / 1000000ULL;
    return static_cast<DWORD>(ms);
}

void Sleep(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

BOOL PostThreadMessageW(DWORD thread_id, UINT msg, WPARAM wparam, LPARAM lparam) {
    // Posting to oneself makes one's own queue; another thread must already have one.
    if (thread_id == GetCurrentThreadId()) ThreadQueue::Current();
    auto queue = ThreadQueue::Find(thread_id);
    if (!queue) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    // Thread messages carry a null hwnd, which is the only kind a filter of -1 accepts in Matches.
    queue->Post(MSG{nullptr, msg, wparam, lparam, GetTickCount(), {0, 0}});
    return TRUE;
}

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (hwnd == nullptr) return PostThreadMessageW(GetCurrentThreadId(), msg, wparam, lparam);
    const DWORD owner = GetWindowThreadProcessId(hwnd, nullptr);
    // An owner of 0 is taken to mean an unknown window.
    if (owner == 0) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    auto queue = ThreadQueue::Find(owner);
    if (!queue) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    queue->Post(MSG{hwnd, msg, wparam, lparam, GetTickCount(), {0, 0}});
    return TRUE;
}

void PostQuitMessage(int exit_code) { ThreadQueue::Current().PostQuit(exit_code); }

BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT min_msg, UINT max_msg, UINT remove) {
    if (msg == nullptr) return FALSE;
    if (!ThreadQueue::Current().Retrieve(msg, hwnd, min_msg, max_msg, remove)) return FALSE;
    lumiro::platform::detail::NoteRetrieved(*msg);
    return TRUE;
}

BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT min_msg, UINT max_msg) {
    if (msg == nullptr) return -1;
    // A filter of -1 asks for thread messages only, so it skips the window check.
    if (hwnd != nullptr && hwnd != reinterpret_cast<HWND>(-1) && !IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    ThreadQueue& queue = ThreadQueue::Current();
    for (;;) {
        // Taken before looking: whatever arrives after the look changes it.
        const unsigned long seen = queue.Generation();
        if (queue.Retrieve(msg, hwnd, min_msg, max_msg, PM_REMOVE)) break;
        queue.WaitForArrival(seen);
    }
    lumiro::platform::detail::NoteRetrieved(*msg);
    // A loop that runs while the result is non-zero stops at WM_QUIT; the error result -1 is
    // non-zero and does not stop it.
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

LRESULT DispatchMessageW(const MSG* msg) {
    if (msg == nullptr) return 0;
    if (msg->message == WM_TIMER && msg->lParam != 0) {
        // The procedure called is the one the timer was set with, never the lParam as such: a
        // WM_TIMER posted by anyone with a made-up lParam calls nothing.
        auto proc = ThreadQueue::Current().TimerProcFor(msg->hwnd, msg->wParam);
        if (proc != nullptr && reinterpret_cast<LPARAM>(proc) == msg->lParam) {
            proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
            return 0;
        }
        if (msg->hwnd == nullptr) return 0;
    }
    if (msg->hwnd == nullptr) return 0;
    return lumiro::platform::detail::CallProcedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD milliseconds,
                                DWORD wake_mask) {
    (void)handles;
    (void)wait_all;
    (void)wake_mask;
    if (count != 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return WAIT_FAILED;
    }
    // With count 0, a wake by a message returns WAIT_OBJECT_0 + 0, that is WAIT_OBJECT_0.
    return ThreadQueue::Current().Wait(milliseconds) ? WAIT_OBJECT_0 + count : WAIT_TIMEOUT;
}

BOOL GetInputState() { return ThreadQueue::Current().HasInput() ? TRUE : FALSE; }

DWORD GetQueueStatus(UINT flags) {
    return (flags & QS_SENDMESSAGE) != 0 && ThreadQueue::Current().HasSentMessages() ? QS_SENDMESSAGE : 0;
}
