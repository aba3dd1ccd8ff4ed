// Per-thread message queues and the Win32 calls that post, peek, wait for and dispatch messages.
#pragma once

#include <poll.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/core/display_bridge.h"
#include "platform/core/messages.h"
#include "platform/core/types.h"

namespace lumiro::platform {

class ThreadQueue;

// A message sent from another thread (or an operation carried out for it, `call`). The sender
// waits on its own queue until `done`; `result` and `done` are guarded by the sender's queue.
struct SentItem {
    HWND hwnd = nullptr;
    UINT msg = 0;
    WPARAM wparam = 0;
    LPARAM lparam = 0;
    std::function<LRESULT()> call;
    std::shared_ptr<ThreadQueue> sender;
    LRESULT result = 0;
    bool done = false;
};

// Input as a display backend reports it, before hit-testing (which the retrieving thread does).
struct RawInput {
    enum class Kind { Mouse, Key, Char };
    Kind kind = Kind::Mouse;
    int action = 0;  // mouse: 0 move, 1 down, 2 up, 3 wheel
    int wheel = 0;   // mouse wheel: distance turned, 120 a notch, positive away from the user
    int button = 0;  // mouse: 0 none, 1 left, 2 right
    POINT pt{};      // mouse: screen position
    UINT vk = 0;     // key
    bool down = false;
    KeyDetail key;   // key: what the display server said about it
    WCHAR ch = 0;    // character
    DWORD time = 0;
};

struct QueueTimer {
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    UINT period = 0;
    DWORD due = 0;  // tick count
    void (*proc)(HWND, UINT, UINT_PTR, DWORD) = nullptr;
};

// Work outside the window system that one thread also serves while it waits for messages (the
// accessibility bridge's GLib main context). Its methods run on that thread only, never with the
// queue's lock held.
class WaitHook {
public:
    virtual ~WaitHook() = default;
    // Before the thread blocks: the descriptors to watch, and the longest wait allowed (-1: none).
    virtual void Prepare(std::vector<pollfd>* fds, int* timeout_ms) = 0;
    // After the wait, with what poll() reported for those descriptors: does whatever is ready.
    virtual void Dispatch(std::vector<pollfd>& fds) = 0;
};

// One queue per thread, created by that thread on first use and closed when it ends (messages
// sent to a closed queue return at once with 0). Any thread may post, send or inject into a queue
// (found by thread id); only the owning thread retrieves from it. All members are guarded by
// m_mutex, which is never held while a window procedure runs; m_wake is signalled whenever
// something becomes retrievable or a reply to this thread's sent message arrives.
//
// Retrieval order follows Windows: sent messages (handled inside the retrieving call, never
// returned), posted messages, WM_QUIT, input, WM_PAINT, WM_TIMER. Retrieve() is the one place
// that decides the order.
class ThreadQueue {
public:
    explicit ThreadQueue(DWORD thread_id);

    static ThreadQueue& Current();
    static std::shared_ptr<ThreadQueue> CurrentShared();
    static std::shared_ptr<ThreadQueue> Find(DWORD thread_id);

    DWORD ThreadId() const { return m_dwThreadId; }

    void Post(const MSG& msg);
    void PostQuit(int exit_code);
    // False when the queue has closed (its thread ended).
    bool PushSent(const std::shared_ptr<SentItem>& item);
    void PushInput(const RawInput& input);
    // Something may need painting: look again at the next retrieval.
    void NotePaint();
    // Called by the thread that handled `item` (sent by this queue's thread).
    void CompleteSent(SentItem& item, LRESULT result);

    // Handles every sent message waiting now; true when there was at least one.
    bool HandleSentMessages();
    // Takes (or with PM_NOREMOVE copies) the next message that passes the filter.
    bool Retrieve(MSG* out, HWND filter, UINT min_msg, UINT max_msg, UINT remove_flags);
    // Blocks until a message may be waiting or the time is up; true when woken by a message.
    bool Wait(DWORD timeout_ms);
    // A count that changes with every arrival; WaitForArrival blocks until it differs from `seen`
    // or a timer is due, so that a retrieval that found nothing it wanted waits for news.
    unsigned long Generation();
    void WaitForArrival(unsigned long seen);
    // Blocks until `item` has been handled, handling messages sent to this thread meanwhile.
    void WaitForReply(const SentItem& item);
    // Ends the queue: later sends fail, waiting senders get 0.
    void Close();

    // Timers of this thread's windows (timers.cpp).
    void SetTimer(const QueueTimer& timer);
    bool KillTimer(HWND hwnd, UINT_PTR id);
    void KillWindowTimers(HWND hwnd);
    // The procedure of a live timer, or null.
    void (*TimerProcFor(HWND hwnd, UINT_PTR id))(HWND, UINT, UINT_PTR, DWORD);
    bool HasTimer(HWND hwnd, UINT_PTR id);
    bool HasInput();
    // A message sent from another thread waits to be handled.
    bool HasSentMessages();

    // Installs (or, with null, removes) the hook this thread's waits serve; on the queue's own
    // thread. With a hook, waits block in poll() on its descriptors and a descriptor of the
    // queue's own that every arrival signals; without one they wait on the condition variable.
    void SetWaitHook(WaitHook* hook);

private:
    bool Matches(const MSG& msg, HWND filter, UINT min_msg, UINT max_msg) const;
    bool RetrieveInput(MSG* out, HWND filter, UINT min_msg, UINT max_msg, bool remove);
    bool RetrieveTimer(MSG* out, HWND filter, UINT min_msg, UINT max_msg, bool remove);
    bool SomethingWaitingLocked(DWORD now) const;
    // Signals a waiter: the condition variable, and the wake-up descriptor when a hook is set.
    void Wake();
    // The wait with a hook: until `seen` changes, a timer is due or the time is up (true unless
    // the time ran out).
    bool WaitWithHook(unsigned long seen, DWORD timeout_ms);
    // Lets the hook do what is ready without blocking, at most every few milliseconds, so that a
    // thread busy with messages still serves it.
    void ServeHookBriefly();
    DWORD MsUntilTimerLocked(DWORD now) const;

    const DWORD m_dwThreadId;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<SentItem>> m_sent;
    std::deque<MSG> m_posted;
    std::deque<RawInput> m_input;
    std::vector<QueueTimer> m_timers;
    bool m_bQuitPosted = false;
    int m_nQuitCode = 0;
    bool m_bPaintHint = false;
    bool m_bClosed = false;
    unsigned long m_nGeneration = 0;  // bumped on every arrival, so a waiter sees it
    // Set and read on the owning thread only; the descriptor is written from any thread.
    WaitHook* m_pHook = nullptr;
    bool m_bInHook = false;  // the hook is running: a wait inside it does not call it again
    bool m_bDropChars = false;  // the key filter consumed a key press: its characters go too
    DWORD m_dwLastHookServe = 0;
    std::atomic<int> m_nWakeFd{-1};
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
// A key press of Enter, Escape, Tab or Backspace posts the matching WM_CHAR; other characters
// arrive as their own input (the display reports typed text as characters).
BOOL TranslateMessage(const MSG* msg);
// Calls the window's procedure; WM_TIMER with a timer procedure in lParam calls that instead.
LRESULT DispatchMessageW(const MSG* msg);
// With no handles: waits until the calling thread's queue has a message or the time is up.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD milliseconds,
                                DWORD wake_mask);
// True when the calling thread has input (mouse or keys) waiting.
BOOL GetInputState();
// QS_SENDMESSAGE when a message sent from another thread waits for the calling thread (the only
// bit answered; tests use it to know that a send has arrived before they pump).
DWORD GetQueueStatus(UINT flags);
