// Per-thread message queues and the Win32 calls that post, peek, wait for and dispatch messages.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/core/messages.h"
#include "platform/core/types.h"

namespace lumiro::platform {

// One queue per thread, created by that thread on first use and removed when it ends. Any thread
// may post into a queue (found by thread id); only the owning thread retrieves from it. All
// members are guarded by m_mutex; m_wake is signalled whenever something becomes retrievable.
//
// Retrieval order follows Windows: posted messages first, then WM_QUIT once nothing else is
// posted. Sources added later (sent messages, input, paint, timers) slot in ahead of or after
// the posted messages in Retrieve(), which is the single place that decides the order.
class ThreadQueue {
public:
    explicit ThreadQueue(DWORD thread_id);

    static ThreadQueue& Current();
    static std::shared_ptr<ThreadQueue> Find(DWORD thread_id);

    DWORD ThreadId() const { return m_threadId; }

    void Post(const MSG& msg);
    void PostQuit(int exit_code);

    // Takes (or, without remove, copies) the next message that passes the filter.
    bool Retrieve(MSG* out, HWND filter, UINT min_msg, UINT max_msg, bool remove);

    // Blocks until a message may be waiting or the time is up; true when woken by a message.
    bool Wait(DWORD timeout_ms);

private:
    bool Matches(const MSG& msg, HWND filter, UINT min_msg, UINT max_msg) const;

    const DWORD m_threadId;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<MSG> m_posted;
    bool m_quitPosted = false;
    int m_quitCode = 0;
    unsigned long m_generation = 0;  // bumped on every post, so a waiter sees new arrivals
};

}  // namespace lumiro::platform

DWORD GetCurrentThreadId();
DWORD GetTickCount();
void Sleep(DWORD milliseconds);

BOOL PostThreadMessageW(DWORD thread_id, UINT msg, WPARAM wparam, LPARAM lparam);
BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
void PostQuitMessage(int exit_code);
BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT min_msg, UINT max_msg, UINT remove);
// Blocks until a message arrives; returns 0 for WM_QUIT, -1 on a bad filter window, else non-zero.
BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT min_msg, UINT max_msg);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageW(const MSG* msg);
// With no handles: waits until the calling thread's queue has a message or the time is up.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD milliseconds,
                                DWORD wake_mask);
