// Per-thread message queues: creation on first use, the registry by thread id, posting, sent
// messages, and retrieval in the Windows order (sent, posted, quit, input, paint, timer).
#include "platform/core/message_queue.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <unordered_map>

#include "platform/core/window.h"
#include "platform/core/window_internal.h"

namespace lumiro::platform {
namespace {

// Keeps one ThreadQueue per thread, created lazily by CurrentShared, held by a thread_local
// QueueHolder and listed by thread id in a registry of weak references. Other threads reach a
// queue through Post, PushSent and PushInput; each of these bumps m_nGeneration under m_mutex and
// then calls Wake. The owning thread's Retrieve serves the wait hook and runs pending sent
// messages. It then looks at posted messages, WM_QUIT, raw input, WM_PAINT and timers, in that
// order. Waits last until the generation changes, a timer falls due or time runs out. They block
// on the condition variable, or in poll() when a hook is installed.
std::mutex g_registryMutex;
std::unordered_map<DWORD, std::weak_ptr<ThreadQueue>>& Registry() {
    // Allocated once and never destroyed, so a QueueHolder destroyed late at thread or process
    // exit still finds it. The map holds weak references, so it never keeps a queue alive.
    static auto* registry = new std::unordered_map<DWORD, std::weak_ptr<ThreadQueue>>();
    return *registry;
}

// Owns the calling thread's queue; when the thread ends the queue leaves the registry and closes.
struct QueueHolder {
    std::shared_ptr<ThreadQueue> queue;
    ~QueueHolder() {
        if (!queue) return;
        // Windows are forgotten first. The registry entry goes next, so Find stops returning this
        // queue. Close comes last: it completes each sender still waiting with 0, and PushSent
        // fails after it.
        detail::ForgetThreadWindows(queue->ThreadId());
        {
            std::lock_guard lock(g_registryMutex);
            Registry().erase(queue->ThreadId());
        }
        queue->Close();
    }
};

thread_local QueueHolder t_holder;

}  // namespace

ThreadQueue::ThreadQueue(DWORD thread_id) : m_dwThreadId(thread_id) {}

ThreadQueue& ThreadQueue::Current() { return *CurrentShared(); }

std::shared_ptr<ThreadQueue> ThreadQueue::CurrentShared() {
    if (!t_holder.queue) {
        // Built before the registry lock is taken; only the owning thread touches its own
        // t_holder, so nothing races this check.
        t_holder.queue = std::make_shared<ThreadQueue>(GetCurrentThreadId());
        std::lock_guard lock(g_registryMutex);
        Registry()[t_holder.queue->ThreadId()] = t_holder.queue;
    }
    return t_holder.queue;
}

std::shared_ptr<ThreadQueue> ThreadQueue::Find(DWORD thread_id) {
    std::lock_guard lock(g_registryMutex);
    auto it = Registry().find(thread_id);
    // lock() yields null once the queue is gone, so a dead thread looks like an unknown one.
    return it == Registry().end() ? nullptr : it->second.lock();
}

void ThreadQueue::Post(const MSG& msg) {
    {
        std::lock_guard lock(m_mutex);
        m_posted.push_back(msg);
        ++m_nGeneration;
    }
    Wake();
}

void ThreadQueue::PostQuit(int exit_code) {
    {
        std::lock_guard lock(m_mutex);
        m_bQuitPosted = true;
        m_nQuitCode = exit_code;
        ++m_nGeneration;
    }
    Wake();
}

bool ThreadQueue::PushSent(const std::shared_ptr<SentItem>& item) {
    {
        std::lock_guard lock(m_mutex);
        if (m_bClosed) return false;
        m_sent.push_back(item);
        ++m_nGeneration;
    }
    Wake();
    return true;
}

void ThreadQueue::Wake() {
    m_wake.notify_all();
    const int fd = m_nWakeFd.load(std::memory_order_acquire);
    if (fd >= 0) {
        const uint64_t one = 1;
        // EFD_NONBLOCK keeps this write from blocking. Each write adds 1 to the counter, and one
        // read by the waiter clears them all.
        [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
    }
}

void ThreadQueue::SetWaitHook(WaitHook* hook) {
    m_pHook = hook;
    // The descriptor is made for the first hook only; removing the hook keeps it, and Wake goes on
    // writing to it.
    if (hook != nullptr && m_nWakeFd.load() < 0) m_nWakeFd.store(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    // The descriptor stays open with the queue: another thread may be about to write to it.
}

bool ThreadQueue::WaitWithHook(unsigned long seen, DWORD timeout_ms) {
    const DWORD start = GetTickCount();
    std::vector<pollfd> fds;
    for (;;) {
        int slice = -1;
        {
            std::lock_guard lock(m_mutex);
            if (m_nGeneration != seen) return true;
            const DWORD now = GetTickCount();
            const DWORD elapsed = now - start;
            if (timeout_ms != INFINITE) {
                if (elapsed >= timeout_ms) return false;
                // Remaining time is clipped to the int that poll() takes, and slice stays -1 (no
                // limit) for INFINITE. Example: timeout 100, elapsed 30, a timer due in 20 and a
                // hook limit of 50 give a slice of 20.
                slice = static_cast<int>(std::min<DWORD>(timeout_ms - elapsed, INT32_MAX));
            }
            const DWORD timer = MsUntilTimerLocked(now);
            // A due timer counts as an arrival, so the caller goes on to retrieve WM_TIMER.
            if (timer == 0) return true;
            if (timer != INFINITE) slice = slice < 0 ? static_cast<int>(timer) : std::min(slice, static_cast<int>(timer));
        }
        fds.clear();
        int hook_timeout = -1;
        // m_bInHook makes any wait started inside Prepare or Dispatch use the condition variable
        // instead of entering the hook again.
        m_bInHook = true;
        m_pHook->Prepare(&fds, &hook_timeout);
        m_bInHook = false;
        if (hook_timeout >= 0) slice = slice < 0 ? hook_timeout : std::min(slice, hook_timeout);
        // The wake descriptor goes last so it can be read and popped off before Dispatch, which
        // then sees exactly the descriptors Prepare gave.
        fds.push_back(pollfd{m_nWakeFd.load(), POLLIN, 0});
        const int ready = ::poll(fds.data(), fds.size(), slice);
        if (ready > 0 && (fds.back().revents & POLLIN) != 0) {
            uint64_t drained = 0;
            [[maybe_unused]] const ssize_t n = ::read(fds.back().fd, &drained, sizeof drained);
        }
        fds.pop_back();
        m_bInHook = true;
        m_pHook->Dispatch(fds);
        m_bInHook = false;
        m_dwLastHookServe = GetTickCount();
    }
}

void ThreadQueue::ServeHookBriefly() {
    constexpr DWORD HOOK_SERVE_INTERVAL_MS = 10;
    // Runs only with a hook installed, not already running, and 10 ms after the last serve: a
    // serve at tick 1000 skips calls until tick 1010.
    if (m_pHook == nullptr || m_bInHook || GetTickCount() - m_dwLastHookServe < HOOK_SERVE_INTERVAL_MS) return;
    std::vector<pollfd> fds;
    int ignored = -1;
    m_bInHook = true;
    m_pHook->Prepare(&fds, &ignored);
    // A zero timeout only reports what is ready; Dispatch still runs when Prepare asked for no
    // descriptors.
    if (!fds.empty()) ::poll(fds.data(), fds.size(), 0);
    m_pHook->Dispatch(fds);
    m_bInHook = false;
    m_dwLastHookServe = GetTickCount();
}

bool ThreadQueue::HasSentMessages() {
    std::lock_guard lock(m_mutex);
    return !m_sent.empty();
}

void ThreadQueue::PushInput(const RawInput& input) {
    {
        std::lock_guard lock(m_mutex);
        // Mouse moves coalesce, as on Windows: only the latest position of a run of moves counts.
        if (input.kind == RawInput::Kind::Mouse && input.action == 0 && !m_input.empty() &&
            m_input.back().kind == RawInput::Kind::Mouse && m_input.back().action == 0) {
            // Example: a move to (10,10) queued last is overwritten by a move to (12,12); with a
            // button press between them, both moves stay.
            m_input.back() = input;
        } else {
            m_input.push_back(input);
        }
        ++m_nGeneration;
    }
    Wake();
}

void ThreadQueue::NotePaint() {
    {
        std::lock_guard lock(m_mutex);
        m_bPaintHint = true;
        ++m_nGeneration;
    }
    Wake();
}

void ThreadQueue::CompleteSent(SentItem& item, LRESULT result) {
    {
        std::lock_guard lock(m_mutex);
        // Called on the sender's queue, whose mutex guards result and done; the generation bump
        // wakes the sender's WaitForReply.
        item.result = result;
        item.done = true;
        ++m_nGeneration;
    }
    Wake();
}

void ThreadQueue::Close() {
    std::deque<std::shared_ptr<SentItem>> pending;
    {
        std::lock_guard lock(m_mutex);
        m_bClosed = true;
        pending.swap(m_sent);
    }
    // Senders are completed outside this queue's lock, since CompleteSent takes each sender's own
    // lock.
    for (auto& item : pending) {
        if (item->sender) item->sender->CompleteSent(*item, 0);
    }
}

bool ThreadQueue::HandleSentMessages() {
    bool any = false;
    for (;;) {
        std::shared_ptr<SentItem> item;
        {
            std::lock_guard lock(m_mutex);
            // One item is taken at a time and run without the lock, so the procedure may post or
            // send, and sends that arrive meanwhile are handled in the same call.
            if (m_sent.empty()) return any;
            item = m_sent.front();
            m_sent.pop_front();
        }
        any = true;
        LRESULT result = 0;
        try {
            result = item->call ? item->call() : detail::CallProcedure(item->hwnd, item->msg, item->wparam, item->lparam);
        } catch (...) {
            // Exceptions never cross a window procedure; the sender gets 0.
        }
        // An item without a sender has nobody waiting for its result.
        if (item->sender) item->sender->CompleteSent(*item, result);
    }
}

bool ThreadQueue::Matches(const MSG& msg, HWND filter, UINT min_msg, UINT max_msg) const {
    if (filter == reinterpret_cast<HWND>(-1)) {
        if (msg.hwnd != nullptr) return false;
    } else if (filter != nullptr && !detail::FilterCovers(filter, msg.hwnd)) {
        return false;
    }
    // A range of 0 and 0 accepts every message; any other range is inclusive, so WM_KEYDOWN to
    // WM_CHAR takes 0x0100 through 0x0102.
    if (min_msg == 0 && max_msg == 0) return true;
    return msg.message >= min_msg && msg.message <= max_msg;
}

bool ThreadQueue::RetrieveInput(MSG* out, HWND filter, UINT min_msg, UINT max_msg, bool remove) {
    for (;;) {
        RawInput input;
        {
            std::lock_guard lock(m_mutex);
            if (m_input.empty()) return false;
            // Copied under the lock and translated without it; the item is popped only after
            // translation has decided.
            input = m_input.front();
        }
        // Characters typed by a key that the key filter consumed go with it.
        if (remove && input.kind == RawInput::Kind::Char && m_bDropChars) {
            std::lock_guard lock(m_mutex);
            if (!m_input.empty()) m_input.pop_front();
            continue;
        }
        MSG msg{};
        const bool made = detail::TranslateRawInput(input, remove, &msg);
        // Input that fails the filter stays at the front and nothing behind it is examined, so
        // input is never taken out of order.
        if (made && !Matches(msg, filter, min_msg, max_msg)) return false;
        // Input that translates to no message is dropped when removing, and ends a non-removing
        // peek.
        if (!made && !remove) return false;
        if (remove) {
            std::lock_guard lock(m_mutex);
            if (!m_input.empty()) m_input.pop_front();
        }
        if (remove && input.kind == RawInput::Kind::Key) {
            // Taken off the queue first: the filter may serve other work while it waits.
            const bool consumed = made && detail::FilterKey(input);
            // A consumed key press starts dropping characters; the next key event that is not a
            // consumed press stops it.
            m_bDropChars = consumed && input.down;
            if (consumed) continue;
        }
        if (made) {
            *out = msg;
            return true;
        }
    }
}

bool ThreadQueue::Retrieve(MSG* out, HWND filter, UINT min_msg, UINT max_msg, UINT remove_flags) {
    const bool remove = (remove_flags & PM_REMOVE) != 0;
    ServeHookBriefly();
    HandleSentMessages();
    {
        std::lock_guard lock(m_mutex);
        // The first matching posted message in arrival order wins; with PM_NOREMOVE it is only
        // copied.
        for (auto it = m_posted.begin(); it != m_posted.end(); ++it) {
            if (!Matches(*it, filter, min_msg, max_msg)) continue;
            *out = *it;
            if (remove) m_posted.erase(it);
            return true;
        }
        // WM_QUIT comes once nothing else is posted, whatever the window filter asks for.
        if (m_bQuitPosted && ((min_msg == 0 && max_msg == 0) || (WM_QUIT >= min_msg && WM_QUIT <= max_msg))) {
            *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(m_nQuitCode), 0, GetTickCount(), {0, 0}};
            if (remove) m_bQuitPosted = false;
            return true;
        }
        // Cleared before looking, so that an invalidation during the look is seen next time.
        m_bPaintHint = false;
    }
    if (RetrieveInput(out, filter, min_msg, max_msg, remove)) return true;
    if ((min_msg == 0 && max_msg == 0) || (WM_PAINT >= min_msg && WM_PAINT <= max_msg)) {
        // WM_PAINT stays until the window is validated, whether removed or not.
        HWND paint = detail::FindPaintableWindow(m_dwThreadId, filter == reinterpret_cast<HWND>(-1) ? nullptr : filter);
        if (paint != nullptr && filter != reinterpret_cast<HWND>(-1)) {
            *out = MSG{paint, WM_PAINT, 0, 0, GetTickCount(), {0, 0}};
            return true;
        }
    }
    return RetrieveTimer(out, filter, min_msg, max_msg, remove);
}

bool ThreadQueue::SomethingWaitingLocked(DWORD now) const {
    if (!m_sent.empty() || !m_posted.empty() || m_bQuitPosted || !m_input.empty() || m_bPaintHint) return true;
    // The signed difference keeps the due test right across tick wrap: now 5 and due 0xFFFFFFFB
    // give 10, so the timer is due.
    return std::any_of(m_timers.begin(), m_timers.end(),
                       [now](const QueueTimer& t) { return static_cast<int32_t>(now - t.due) >= 0; });
}

DWORD ThreadQueue::MsUntilTimerLocked(DWORD now) const {
    DWORD best = INFINITE;
    for (const QueueTimer& t : m_timers) {
        const int32_t left = static_cast<int32_t>(t.due - now);
        // Overdue timers count as 0; with no timers the result stays INFINITE.
        const DWORD wait = left <= 0 ? 0 : static_cast<DWORD>(left);
        best = std::min(best, wait);
    }
    return best;
}

bool ThreadQueue::Wait(DWORD timeout_ms) {
    std::unique_lock lock(m_mutex);
    const DWORD start = GetTickCount();
    // Anything already queued returns at once, not only what arrives after this call.
    if (SomethingWaitingLocked(start)) return true;
    const unsigned long seen = m_nGeneration;
    if (m_pHook != nullptr && !m_bInHook) {
        lock.unlock();
        return WaitWithHook(seen, timeout_ms);
    }
    for (;;) {
        const DWORD now = GetTickCount();
        const DWORD elapsed = now - start;
        if (timeout_ms != INFINITE && elapsed >= timeout_ms) return false;
        // Each pass waits at most until the timeout or the next timer; when a timer falls due, the
        // next check returns true.
        DWORD slice = timeout_ms == INFINITE ? INFINITE : timeout_ms - elapsed;
        const DWORD timer = MsUntilTimerLocked(now);
        if (timer != INFINITE) {
            if (timer == 0) return true;
            slice = std::min(slice, timer);
        }
        auto arrived = [&] { return m_nGeneration != seen; };
        if (slice == INFINITE) {
            m_wake.wait(lock, arrived);
            return true;
        }
        if (m_wake.wait_for(lock, std::chrono::milliseconds(slice), arrived)) return true;
    }
}

unsigned long ThreadQueue::Generation() {
    std::lock_guard lock(m_mutex);
    return m_nGeneration;
}

void ThreadQueue::WaitForArrival(unsigned long seen) {
    if (m_pHook != nullptr && !m_bInHook) {
        WaitWithHook(seen, INFINITE);
        return;
    }
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_nGeneration != seen) return;
        const DWORD timer = MsUntilTimerLocked(GetTickCount());
        // A due timer ends the wait so that GetMessageW's next Retrieve can produce WM_TIMER.
        if (timer == 0) return;
        auto arrived = [&] { return m_nGeneration != seen; };
        if (timer == INFINITE) {
            m_wake.wait(lock, arrived);
            return;
        }
        if (m_wake.wait_for(lock, std::chrono::milliseconds(timer), arrived)) return;
    }
}

void ThreadQueue::WaitForReply(const SentItem& item) {
    for (;;) {
        // Sent messages are handled before each check of done, so a thread whose target sends back
        // to it is still served while it waits.
        HandleSentMessages();
        std::unique_lock lock(m_mutex);
        if (item.done) return;
        // A send that arrived after HandleSentMessages returned is handled before sleeping.
        if (!m_sent.empty()) continue;
        const unsigned long seen = m_nGeneration;
        m_wake.wait(lock, [&] { return m_nGeneration != seen; });
    }
}

}  // namespace lumiro::platform

