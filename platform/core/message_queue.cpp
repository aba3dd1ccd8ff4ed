// Per-thread message queues: creation on first use, the registry by thread id, post and retrieve.
#include "platform/core/message_queue.h"

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <unordered_map>

#include "platform/core/window.h"

namespace lumiro::platform {
namespace {

std::mutex g_registryMutex;
std::unordered_map<DWORD, std::weak_ptr<ThreadQueue>>& Registry() {
    static auto* registry = new std::unordered_map<DWORD, std::weak_ptr<ThreadQueue>>();
    return *registry;
}

// Owns the calling thread's queue and takes it out of the registry when the thread ends.
struct QueueHolder {
    std::shared_ptr<ThreadQueue> queue;
    ~QueueHolder() {
        if (!queue) return;
        std::lock_guard lock(g_registryMutex);
        Registry().erase(queue->ThreadId());
    }
};

thread_local QueueHolder t_holder;

}  // namespace

ThreadQueue::ThreadQueue(DWORD thread_id) : m_threadId(thread_id) {}

ThreadQueue& ThreadQueue::Current() {
    if (!t_holder.queue) {
        t_holder.queue = std::make_shared<ThreadQueue>(GetCurrentThreadId());
        std::lock_guard lock(g_registryMutex);
        Registry()[t_holder.queue->ThreadId()] = t_holder.queue;
    }
    return *t_holder.queue;
}

std::shared_ptr<ThreadQueue> ThreadQueue::Find(DWORD thread_id) {
    std::lock_guard lock(g_registryMutex);
    auto it = Registry().find(thread_id);
    return it == Registry().end() ? nullptr : it->second.lock();
}

void ThreadQueue::Post(const MSG& msg) {
    {
        std::lock_guard lock(m_mutex);
        m_posted.push_back(msg);
        ++m_generation;
    }
    m_wake.notify_all();
}

void ThreadQueue::PostQuit(int exit_code) {
    {
        std::lock_guard lock(m_mutex);
        m_quitPosted = true;
        m_quitCode = exit_code;
        ++m_generation;
    }
    m_wake.notify_all();
}

bool ThreadQueue::Matches(const MSG& msg, HWND filter, UINT min_msg, UINT max_msg) const {
    if (filter == reinterpret_cast<HWND>(-1)) {
        if (msg.hwnd != nullptr) return false;
    } else if (filter != nullptr && msg.hwnd != filter) {
        return false;
    }
    if (min_msg == 0 && max_msg == 0) return true;
    return msg.message >= min_msg && msg.message <= max_msg;
}

bool ThreadQueue::Retrieve(MSG* out, HWND filter, UINT min_msg, UINT max_msg, bool remove) {
    std::lock_guard lock(m_mutex);
    for (auto it = m_posted.begin(); it != m_posted.end(); ++it) {
        if (!Matches(*it, filter, min_msg, max_msg)) continue;
        *out = *it;
        if (remove) m_posted.erase(it);
        return true;
    }
    // WM_QUIT comes once nothing else is posted, whatever the window filter asks for.
    if (m_quitPosted && ((min_msg == 0 && max_msg == 0) || (WM_QUIT >= min_msg && WM_QUIT <= max_msg))) {
        *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(m_quitCode), 0, GetTickCount(), {0, 0}};
        if (remove) m_quitPosted = false;
        return true;
    }
    return false;
}

bool ThreadQueue::Wait(DWORD timeout_ms) {
    std::unique_lock lock(m_mutex);
    if (!m_posted.empty() || m_quitPosted) return true;
    const unsigned long seen = m_generation;
    auto arrived = [&] { return m_generation != seen; };
    if (timeout_ms == INFINITE) {
        m_wake.wait(lock, arrived);
        return true;
    }
    return m_wake.wait_for(lock, std::chrono::milliseconds(timeout_ms), arrived);
}

}  // namespace lumiro::platform

using lumiro::platform::ThreadQueue;

namespace {
thread_local DWORD t_lastError = 0;
}

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD code) { t_lastError = code; }

DWORD GetCurrentThreadId() {
    static thread_local DWORD tid = static_cast<DWORD>(::syscall(SYS_gettid));
    return tid;
}

DWORD GetTickCount() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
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
    queue->Post(MSG{nullptr, msg, wparam, lparam, GetTickCount(), {0, 0}});
    return TRUE;
}

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (hwnd == nullptr) return PostThreadMessageW(GetCurrentThreadId(), msg, wparam, lparam);
    const DWORD owner = GetWindowThreadProcessId(hwnd, nullptr);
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
    return ThreadQueue::Current().Retrieve(msg, hwnd, min_msg, max_msg, (remove & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT min_msg, UINT max_msg) {
    if (hwnd != nullptr && hwnd != reinterpret_cast<HWND>(-1) && !IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    ThreadQueue& queue = ThreadQueue::Current();
    while (!queue.Retrieve(msg, hwnd, min_msg, max_msg, true)) queue.Wait(INFINITE);
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL TranslateMessage(const MSG* msg) {
    // Key-to-character translation arrives with keyboard input; until then nothing is produced.
    (void)msg;
    return FALSE;
}

LRESULT DispatchMessageW(const MSG* msg) {
    if (msg == nullptr || msg->hwnd == nullptr) return 0;
    return lumiro::platform::CallWindowProcedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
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
    return ThreadQueue::Current().Wait(milliseconds) ? WAIT_OBJECT_0 + count : WAIT_TIMEOUT;
}
