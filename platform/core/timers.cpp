// SetTimer/KillTimer and the timer part of each thread's queue.
#include "platform/core/timers.h"

#include <algorithm>
#include <mutex>

#include "platform/core/message_queue.h"
#include "platform/core/window.h"
#include "platform/core/window_internal.h"

namespace lumiro::platform {

void ThreadQueue::SetTimer(const QueueTimer& timer) {
    {
        std::lock_guard lock(m_mutex);
        // SetTimer keeps each (hwnd, id) pair unique: an existing entry is overwritten, which
        // restarts its due time.
        auto it = std::find_if(m_timers.begin(), m_timers.end(),
                               [&](const QueueTimer& t) { return t.hwnd == timer.hwnd && t.id == timer.id; });
        if (it != m_timers.end()) *it = timer;
        else m_timers.push_back(timer);
        // The generation bump and the wake-up let a thread already waiting on m_wake take the new
        // timer into account. Waiters are notified after the lock is released.
        ++m_nGeneration;
    }
    m_wake.notify_all();
}

bool ThreadQueue::KillTimer(HWND hwnd, UINT_PTR id) {
    std::lock_guard lock(m_mutex);
    auto it = std::find_if(m_timers.begin(), m_timers.end(),
                           [&](const QueueTimer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == m_timers.end()) return false;
    m_timers.erase(it);
    return true;
}

void ThreadQueue::KillWindowTimers(HWND hwnd) {
    std::lock_guard lock(m_mutex);
    m_timers.erase(std::remove_if(m_timers.begin(), m_timers.end(), [&](const QueueTimer& t) { return t.hwnd == hwnd; }),
                   m_timers.end());
}

// Returns null both when no such timer exists and when the timer has no procedure.
void (*ThreadQueue::TimerProcFor(HWND hwnd, UINT_PTR id))(HWND, UINT, UINT_PTR, DWORD) {
    std::lock_guard lock(m_mutex);
    for (const QueueTimer& t : m_timers) {
        if (t.hwnd == hwnd && t.id == id) return t.proc;
    }
    return nullptr;
}

bool ThreadQueue::HasTimer(HWND hwnd, UINT_PTR id) {
    std::lock_guard lock(m_mutex);
    return std::any_of(m_timers.begin(), m_timers.end(), [&](const QueueTimer& t) { return t.hwnd == hwnd && t.id == id; });
}

bool ThreadQueue::HasInput() {
    std::lock_guard lock(m_mutex);
    return !m_input.empty();
}

bool ThreadQueue::RetrieveTimer(MSG* out, HWND filter, UINT min_msg, UINT max_msg, bool remove) {
    // A filter of -1 counts as no window filter. A range of 0..0 accepts every message; any other
    // range must include WM_TIMER.
    if (filter == reinterpret_cast<HWND>(-1)) filter = nullptr;
    if (!(min_msg == 0 && max_msg == 0) && !(WM_TIMER >= min_msg && WM_TIMER <= max_msg)) return false;
    std::vector<QueueTimer> due;
    const DWORD now = GetTickCount();
    {
        std::lock_guard lock(m_mutex);
        for (const QueueTimer& t : m_timers) {
            // The signed difference survives tick wrap-around. For example, with due = 0xFFFFFFF0
            // and now = 0x10, now - due is 0x20, which is not negative, so the timer is due.
            if (static_cast<int32_t>(now - t.due) >= 0) due.push_back(t);
        }
    }
    for (const QueueTimer& t : due) {
        // Due timers are copied and filtered after m_mutex is released, so FilterCovers runs
        // without that lock. The first due timer in list order that passes the filter wins.
        if (filter != nullptr && !detail::FilterCovers(filter, t.hwnd)) continue;
        *out = MSG{t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), now, {0, 0}};
        if (remove) {
            std::lock_guard lock(m_mutex);
            for (QueueTimer& live : m_timers) {
                // The live entry is looked up again by key because it may have been killed or
                // reset since the copy. Rescheduling from now means periods that were missed
                // collapse into one message.
                if (live.hwnd == t.hwnd && live.id == t.id) live.due = now + live.period;
            }
        }
        return true;
    }
    return false;
}

}  // namespace lumiro::platform

namespace lumiro::platform::detail {

void ForgetWindowTimers(HWND hwnd) {
    // Nothing happens when the owning thread has no queue.
    if (auto queue = ThreadQueue::Find(OwnerThread(hwnd))) queue->KillWindowTimers(hwnd);
}

}  // namespace lumiro::platform::detail

using lumiro::platform::QueueTimer;
using lumiro::platform::ThreadQueue;

namespace {
// The counter is kept per thread, so the first thread timer on each thread gets id 0x8000.
thread_local UINT_PTR t_nextThreadTimer = 0x7FFF;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms, TIMERPROC proc) {
    if (hwnd != nullptr) {
        const DWORD owner = lumiro::platform::detail::OwnerThread(hwnd);
        if (owner == 0) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        if (owner != GetCurrentThreadId()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return 0;
        }
    } else {
        // Thread timers get an id of their own, never 0.
        if (id == 0 || !ThreadQueue::Current().HasTimer(nullptr, id)) id = ++t_nextThreadTimer;
    }
    // A period below 10 ms, such as SetTimer(h, 1, 0, nullptr), fires every 10 ms.
    const UINT period = std::max<UINT>(elapse_ms, 10);
    ThreadQueue::Current().SetTimer(QueueTimer{hwnd, id, period, GetTickCount() + period, proc});
    return hwnd != nullptr ? (id != 0 ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    return ThreadQueue::Current().KillTimer(hwnd, id) ? TRUE : FALSE;
}
