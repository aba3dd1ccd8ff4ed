// The window table and its shared helpers: lookup under the table lock, per-thread focus state,
// the top-level z-order, calling procedures, and carrying operations over to a window's thread.
#include <algorithm>
#include <unordered_map>

#include "platform/core/message_queue.h"
#include "platform/core/window_internal.h"

namespace lumiro::platform::detail {
namespace {

// The map is keyed by the handle's integer value. It is allocated once and never deleted, so its
// destructor does not run at exit and lookups made during static destruction still find it. It is
// read only under TableMutex.
std::unordered_map<ULONG_PTR, std::shared_ptr<Window>>& Windows() {
    static auto* windows = new std::unordered_map<ULONG_PTR, std::shared_ptr<Window>>();
    return *windows;
}

// Entries are made on demand: ThreadUiLocked's operator[] default-constructs a ThreadUi the first
// time a thread id is asked for.
std::unordered_map<DWORD, ThreadUi>& ThreadUis() {
    static auto* uis = new std::unordered_map<DWORD, ThreadUi>();
    return *uis;
}

}  // namespace

std::mutex& TableMutex() {
    static auto* mutex = new std::mutex();
    return *mutex;
}

std::unordered_map<ULONG_PTR, std::shared_ptr<Window>>& WindowMapLocked() { return Windows(); }

Window* FindLocked(HWND hwnd) {
    auto it = Windows().find(reinterpret_cast<ULONG_PTR>(hwnd));
    return it == Windows().end() ? nullptr : it->second.get();
}

ThreadUi& ThreadUiLocked(DWORD thread_id) { return ThreadUis()[thread_id]; }

std::vector<HWND>& TopLevelsLocked() {
    static auto* list = new std::vector<HWND>();
    return *list;
}

// This climbs WS_CHILD parent links up to the first window that is not a child. If a parent handle
// no longer resolves, it stops at the last window it found. A null input returns null.
Window* RootLocked(Window* w) {
    while (w != nullptr && (w->style & WS_CHILD) != 0 && w->parent != nullptr) {
        Window* parent = FindLocked(w->parent);
        if (parent == nullptr) break;
        w = parent;
    }
    return w;
}

// Every window from this one up to the first non-child must have WS_VISIBLE. A parent handle that
// no longer resolves makes the loop end with false.
bool IsVisibleLocked(const Window* w) {
    while (w != nullptr) {
        if ((w->style & WS_VISIBLE) == 0) return false;
        if ((w->style & WS_CHILD) == 0 || w->parent == nullptr) return true;
        w = FindLocked(w->parent);
    }
    return false;
}

// Child rectangles are relative to the parent's client area, which here is the whole window, so
// summing each left and top up to the top-level window gives screen coordinates. Example: a child
// at (10, 5) inside a top-level window at (100, 200) has its client origin at (110, 205).
POINT ClientOriginOnScreenLocked(const Window* w) {
    POINT p{0, 0};
    while (w != nullptr) {
        p.x += w->rect.left;
        p.y += w->rect.top;
        if ((w->style & WS_CHILD) == 0 || w->parent == nullptr) break;
        w = FindLocked(w->parent);
    }
    return p;
}

int WidthOf(const RECT& r) { return r.right - r.left; }
int HeightOf(const RECT& r) { return r.bottom - r.top; }

// This takes TableMutex itself, so it must not be called with the lock held. It is true for the
// filter window itself or for any window that reaches the filter through WS_CHILD parent links.
bool FilterCovers(HWND filter, HWND hwnd) {
    if (filter == hwnd) return true;
    std::lock_guard lock(TableMutex());
    const Window* w = FindLocked(hwnd);
    while (w != nullptr && (w->style & WS_CHILD) != 0 && w->parent != nullptr) {
        if (w->parent == filter) return true;
        w = FindLocked(w->parent);
    }
    return false;
}

// Returns 0 for a handle that is not in the table.
DWORD OwnerThread(HWND hwnd) {
    return WithWindow(hwnd, DWORD{0}, [](Window& w) { return w.thread_id; });
}

bool IsOwnThread(HWND hwnd) { return OwnerThread(hwnd) == GetCurrentThreadId(); }

// With no owner, no queue or a failed push, this returns 0 without running fn. Otherwise the
// caller blocks in WaitForReply until the owner thread has run fn and stored the result.
LRESULT RunOnOwnerThread(HWND hwnd, const std::function<LRESULT()>& fn) {
    const DWORD owner = OwnerThread(hwnd);
    if (owner == 0) return 0;
    if (owner == GetCurrentThreadId()) return fn();
    auto queue = ThreadQueue::Find(owner);
    if (!queue) return 0;
    auto item = std::make_shared<SentItem>();
    item->hwnd = hwnd;
    item->call = fn;
    item->sender = ThreadQueue::CurrentShared();
    if (!queue->PushSent(item)) return 0;
    item->sender->WaitForReply(*item);
    return item->result;
}

// The procedure pointer is read through WithWindow and called after it returns. A window with no
// procedure answers 0.
LRESULT CallProcedure(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    WNDPROC proc = WithWindow(hwnd, WNDPROC{nullptr}, [](Window& w) { return w.proc; });
    if (proc == nullptr) return 0;
    return proc(hwnd, msg, wparam, lparam);
}

// This rounds half away from zero. Example: (7, 1, 2) gives (7 + 1) / 2 = 4, and (-7, 1, 2) gives
// -4. A zero divisor returns -1.
int MulDivRound(int a, int b, int c) {
    if (c == 0) return -1;
    long long product = static_cast<long long>(a) * b;
    const bool negative = (product < 0) != (c < 0);
    long long num = product < 0 ? -product : product;
    long long den = c < 0 ? -static_cast<long long>(c) : c;
    long long q = (num + den / 2) / den;
    return static_cast<int>(negative ? -q : q);
}

}  // namespace lumiro::platform::detail
