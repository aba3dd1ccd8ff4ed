// Window classes, creation and destruction, SendMessageW, and the values GetWindowLongW reads.
#include "platform/core/window.h"

#include <algorithm>
#include <cstring>
#include <cwctype>

#include <unistd.h>

#include "platform/core/dialog_internal.h"
#include "platform/core/input.h"
#include "platform/core/message_queue.h"
#include "platform/core/win_event.h"
#include "platform/core/window_internal.h"
#include "platform/core/window_pos.h"

using namespace lumiro::platform::detail;

namespace lumiro::platform::detail {

std::map<std::wstring, std::shared_ptr<const WindowClass>>& ClassesLocked() {
    // The map is allocated and never freed, so it outlives static destructors. Callers hold
    // TableMutex.
    static auto* classes = new std::map<std::wstring, std::shared_ptr<const WindowClass>>();
    return *classes;
}

}  // namespace lumiro::platform::detail

namespace {

// Handles step by 4 from 0x10000: 0x10000, 0x10004, 0x10008, and so on.
ULONG_PTR g_nextHandle = 0x10000;  // guarded by TableMutex(); handles are never reused

struct CreationHook {
    lumiro::platform::WindowCreationHook hook = nullptr;
    void* context = nullptr;
};
// This hook is used by the next CreateWindowExW on this thread only.
thread_local CreationHook t_creationHook;

std::mutex g_registrarMutex;
std::vector<void (*)()>& PendingRegistrars() {
    static auto* list = new std::vector<void (*)()>();
    return *list;
}

std::wstring Lower(LPCWSTR name) {
    std::wstring out(name);
    // Class names are keyed case-insensitively, so "Button" and "BUTTON" name the same class.
    for (auto& c : out) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return out;
}

std::shared_ptr<const WindowClass> FindClass(LPCWSTR name) {
    std::lock_guard lock(TableMutex());
    auto it = ClassesLocked().find(Lower(name));
    return it == ClassesLocked().end() ? nullptr : it->second;
}

// Runs the registrars that have not run yet.
void RunPendingRegistrars() {
    std::vector<void (*)()> pending;
    {
        std::lock_guard lock(g_registrarMutex);
        // The list is swapped out under the lock and run outside it. A registrar can therefore
        // call AddClassRegistrar without deadlock, and any registrar it adds waits for the next
        // call. Each registrar runs once.
        pending.swap(PendingRegistrars());
    }
    for (auto* registrar : pending) registrar();
}

// Every descendant, parents before children, children in creation order.
void CollectDescendantsLocked(const Window* w, std::vector<HWND>* out) {
    // This walks depth-first. A listed child that no longer exists contributes no descendants.
    for (HWND child : w->children) {
        out->push_back(child);
        if (const Window* c = FindLocked(child)) CollectDescendantsLocked(c, out);
    }
}

// The caller holds TableMutex. Erasing the map entry may drop the last shared_ptr to the window,
// which is why callers keep a copy and release it after the lock.
void UnlinkLocked(Window* w) {
    if (w->parent != nullptr) {
        if (Window* parent = FindLocked(w->parent)) {
            auto& list = parent->children;
            list.erase(std::remove(list.begin(), list.end(), w->handle), list.end());
        }
    }
    auto& tops = TopLevelsLocked();
    tops.erase(std::remove(tops.begin(), tops.end(), w->handle), tops.end());
    ThreadUi& ui = ThreadUiLocked(w->thread_id);
    if (ui.focus == w->handle) ui.focus = nullptr;
    if (ui.active == w->handle) ui.active = nullptr;
    WindowMapLocked().erase(reinterpret_cast<ULONG_PTR>(w->handle));
}

}  // namespace

ATOM RegisterClassW(const WNDCLASSW* wc) {
    // The extra window bytes must be between 0 and 4096.
    if (wc == nullptr || wc->lpszClassName == nullptr || wc->lpszClassName[0] == 0 || wc->cbWndExtra < 0 ||
        wc->cbWndExtra > 4096) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto entry = std::make_shared<WindowClass>();
    entry->wc = *wc;
    entry->name = wc->lpszClassName;
    // The copy drops the caller's string pointers; the name lives on in entry->name.
    entry->wc.lpszClassName = nullptr;
    entry->wc.lpszMenuName = nullptr;
    std::lock_guard lock(TableMutex());
    auto& classes = ClassesLocked();
    const std::wstring key = Lower(wc->lpszClassName);
    if (classes.count(key) != 0) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    classes.emplace(key, std::move(entry));
    // The atom comes from the number of classes after insertion, so the first class registered
    // gets 0xC001.
    return static_cast<ATOM>(0xC000 + classes.size());
}

BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE) {
    if (class_name == nullptr) return FALSE;
    std::lock_guard lock(TableMutex());
    // Windows already created keep their own shared_ptr to the class, so they still work after it
    // is unregistered.
    return ClassesLocked().erase(Lower(class_name)) != 0 ? TRUE : FALSE;
}

BOOL GetClassInfoW(HINSTANCE, LPCWSTR class_name, WNDCLASSW* wc) {
    if (class_name == nullptr || wc == nullptr) return FALSE;
    // Unlike CreateWindowExW, this does not run pending registrars, so a class not yet registered
    // lazily is reported as not found.
    auto cls = FindClass(class_name);
    if (!cls) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return FALSE;
    }
    *wc = cls->wc;
    return TRUE;
}

ULONG_PTR GetClassLongPtrW(HWND hwnd, int index) {
    return WithWindow(hwnd, ULONG_PTR{0}, [index](Window& w) -> ULONG_PTR {
        switch (index) {
            case GCLP_HBRBACKGROUND: return reinterpret_cast<ULONG_PTR>(w.cls->wc.hbrBackground);
            case GCLP_WNDPROC: return reinterpret_cast<ULONG_PTR>(w.cls->wc.lpfnWndProc);
            case GCL_STYLE: return w.cls->wc.style;
            // An unknown index or an unknown window gives 0.
            default: return 0;
        }
    });
}

namespace lumiro::platform {

void SetNextWindowCreationHook(WindowCreationHook hook, void* context) { t_creationHook = {hook, context}; }

void AddClassRegistrar(void (*registrar)()) {
    std::lock_guard lock(g_registrarMutex);
    PendingRegistrars().push_back(registrar);
}

}  // namespace lumiro::platform

HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    if (class_name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto cls = FindClass(class_name);
    // The dialog class and the pending registrars are made only when a lookup fails, and then the
    // lookup is tried once more.
    if (!cls) {
        EnsureDialogClass();
        RunPendingRegistrars();
        cls = FindClass(class_name);
    }
    if (!cls) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    // A window with the HWND_MESSAGE parent is neither a child nor a top-level window, and is kept
    // out of both lists.
    const bool message_only = parent == HWND_MESSAGE;
    const bool child = !message_only && (style & WS_CHILD) != 0;
    if (child && parent == nullptr) {
        SetLastError(1406);  // ERROR_TLW_WITH_WSCHILD
        return nullptr;
    }
    if (!message_only && parent != nullptr && !IsWindow(parent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // CW_USEDEFAULT in x zeroes both x and y. A default size is 640x480 for a top-level window and
    // 0x0 for a child; negative sizes become 0.
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) {
        width = child ? 0 : 640;
        height = child ? 0 : 480;
    }
    width = std::max(width, 0);
    height = std::max(height, 0);
    const bool visible = (style & WS_VISIBLE) != 0;

    auto window = std::make_shared<Window>();
    HWND hwnd;
    {
        std::lock_guard lock(TableMutex());
        // The parent was checked above without the lock; another thread may have destroyed it since.
        Window* parent_window = !message_only && parent != nullptr ? FindLocked(parent) : nullptr;
        if (!message_only && parent != nullptr && parent_window == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        hwnd = reinterpret_cast<HWND>(g_nextHandle);
        g_nextHandle += 4;
        window->handle = hwnd;
        window->thread_id = GetCurrentThreadId();
        window->cls = cls;
        window->text = window_name != nullptr ? window_name : L"";
        window->proc = cls->wc.lpfnWndProc;
        window->message_only = message_only;
        // The window starts hidden and not minimised or maximised, so the ShowWindow at the end
        // makes the visible transition with its usual messages.
        window->style = style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
        window->ex_style = ex_style;
        window->instance = instance;
        window->extra.assign(static_cast<size_t>(cls->wc.cbWndExtra), 0);
        window->rect = RECT{x, y, x + width, y + height};
        // The surface starts white, and the whole area is invalid.
        window->surface.Resize(width, height, 0x00FFFFFF);
        window->has_update = true;
        window->erase = true;
        window->update = RECT{0, 0, width, height};
        if (child) {
            window->parent = parent;
            window->id = reinterpret_cast<LONG_PTR>(menu);
            parent_window->children.push_back(hwnd);
        } else if (!message_only) {
            // The owner is the root of the given parent, so a popup created with a child as its
            // parent is owned by that child's top-level window.
            if (parent_window != nullptr) window->owner = RootLocked(parent_window)->handle;
            TopLevelsLocked().push_back(hwnd);
        }
        WindowMapLocked()[reinterpret_cast<ULONG_PTR>(hwnd)] = window;
    }
    // This makes sure the creating thread has a queue, so messages sent from other threads can
    // reach the window.
    lumiro::platform::ThreadQueue::Current();  // the creating thread owns the window's messages

    CreationHook hook = t_creationHook;
    // The hook is cleared before it runs, so a window created inside the hook does not run it
    // again.
    t_creationHook = {};
    if (hook.hook != nullptr) hook.hook(hwnd, hook.context);

    // The fields follow the Win32 layout, with cy before cx and y before x.
    CREATESTRUCTW cs{param,  instance, menu,   parent, height, width, y,
                     x,      static_cast<LONG>(style), window_name, class_name, ex_style};
    // WM_GETMINMAXINFO is sent only to top-level windows that have a thick frame or are not
    // popups. The reply is not read afterwards.
    if (!child && !message_only && ((style & WS_THICKFRAME) != 0 || (style & WS_POPUP) == 0)) {
        MINMAXINFO mmi{{0, 0}, {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}, {0, 0}, {0, 0},
                       {0x7FFF, 0x7FFF}};
        SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    }
    // Creation fails if an earlier handler destroyed the window, if WM_NCCREATE returns 0, or if
    // WM_CREATE returns -1. WM_CREATE is not sent when WM_NCCREATE fails.
    if (!IsWindow(hwnd) || !SendMessageW(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
        SendMessageW(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        if (IsWindow(hwnd)) DestroyWindow(hwnd);
        SetLastError(1400);
        return nullptr;
    }
    if (!IsWindow(hwnd)) return nullptr;
    // The requested values go out through WORD casts, so x = -10 arrives as 0xFFF6.
    SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(width), static_cast<WORD>(height)));
    SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
    if (visible && IsWindow(hwnd)) ShowWindow(hwnd, SW_SHOW);
    return IsWindow(hwnd) ? hwnd : nullptr;
}

BOOL DestroyWindow(HWND hwnd) {
    bool child = false;
    HWND parent = nullptr;
    bool visible = false;
    const DWORD self = GetCurrentThreadId();
    // The result codes are: 0 for an unknown handle, 1 for another thread's window, 2 for a window
    // already being destroyed (re-entry), and 3 to proceed.
    const int state = WithWindow(hwnd, 0, [&](Window& w) {
        if (w.thread_id != self) return 1;
        if (w.destroying) return 2;
        w.destroying = true;
        child = (w.style & WS_CHILD) != 0;
        parent = w.parent;
        visible = (w.style & WS_VISIBLE) != 0;
        return 3;
    });
    if (state != 3) {
        SetLastError(state == 1 ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (visible) {
        if (child) {
            ShowWindow(hwnd, SW_HIDE);
        } else {
            // A top-level window is hidden through SetWindowPos, which handles its visibility
            // bookkeeping; a child is hidden through ShowWindow.
            SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                         SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    // The windows it owns go first, each wholly.
    std::vector<HWND> owned;
    {
        std::lock_guard lock(TableMutex());
        for (HWND top : TopLevelsLocked()) {
            const Window* w = FindLocked(top);
            if (w != nullptr && w->owner == hwnd && w->thread_id == self) owned.push_back(top);
        }
    }
    // Owned windows of this thread are destroyed in reverse creation order, each together with its
    // own tree.
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) DestroyWindow(*it);

    // The focus leaves the dying window for its parent.
    HWND focus = GetFocus();
    // The focus and the capture leave the tree before any WM_DESTROY is sent.
    if (focus != nullptr && (focus == hwnd || IsChild(hwnd, focus))) SetFocus(child ? parent : nullptr);
    if (GetCapture() == hwnd || (GetCapture() != nullptr && IsChild(hwnd, GetCapture()))) ReleaseCapture();

    std::vector<HWND> tree{hwnd};
    {
        std::lock_guard lock(TableMutex());
        if (const Window* w = FindLocked(hwnd)) CollectDescendantsLocked(w, &tree);
    }
    for (HWND h : tree) {
        // WM_DESTROY goes to parents before children, and WM_NCDESTROY to children before parents.
        // IsWindow skips windows a handler has already destroyed.
        if (IsWindow(h)) SendMessageW(h, WM_DESTROY, 0, 0);
    }
    for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
        HWND h = *it;
        if (!IsWindow(h)) continue;
        SendMessageW(h, WM_NCDESTROY, 0, 0);
        ForgetWindowTimers(h);
        ForgetWindowInput(h);
        // The last reference is released after the lock, so the window object is freed outside
        // TableMutex.
        std::shared_ptr<Window> keep;  // released after the lock
        {
            std::lock_guard lock(TableMutex());
            if (Window* w = FindLocked(h)) {
                keep = WindowMapLocked()[reinterpret_cast<ULONG_PTR>(h)];
                UnlinkLocked(w);
            }
        }
        NotifyWinEvent(EVENT_OBJECT_DESTROY, h, OBJID_WINDOW, CHILDID_SELF);
    }
    // The change is reported once for the whole tree.
    if (!child) NotifyTopLevelChanged(hwnd);
    else if (parent != nullptr) NotifyPixelsChanged(parent);
    return TRUE;
}

namespace lumiro::platform::detail {

// This removes every window of a thread without sending any message. Handles are collected first
// and unlinked in a second pass, because UnlinkLocked erases from the map being iterated.
void ForgetThreadWindows(DWORD thread_id) {
    std::vector<HWND> gone;
    std::vector<HWND> shown_tops;
    std::vector<std::shared_ptr<Window>> keep;  // released after the lock
    {
        std::lock_guard lock(TableMutex());
        for (const auto& [handle, w] : WindowMapLocked()) {
            if (w->thread_id != thread_id) continue;
            gone.push_back(w->handle);
            if ((w->style & WS_CHILD) == 0 && !w->message_only && (w->style & WS_VISIBLE) != 0)
                shown_tops.push_back(w->handle);
        }
        for (HWND h : gone) {
            auto it = WindowMapLocked().find(reinterpret_cast<ULONG_PTR>(h));
            if (it == WindowMapLocked().end()) continue;
            keep.push_back(it->second);
            UnlinkLocked(it->second.get());
        }
        // The thread's focus and active window are reset along with its windows.
        ThreadUiLocked(thread_id) = ThreadUi{};
    }
    for (HWND h : gone) ForgetWindowInput(h);
    for (HWND h : shown_tops) NotifyTopLevelChanged(h);
    for (HWND h : gone) NotifyWinEvent(EVENT_OBJECT_DESTROY, h, OBJID_WINDOW, CHILDID_SELF);
}

}  // namespace lumiro::platform::detail

BOOL IsWindow(HWND hwnd) {
    // This is TRUE for any handle still in the table, including a window in the middle of
    // DestroyWindow.
    return WithWindow(hwnd, FALSE, [](Window&) { return TRUE; });
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* process_id) {
    const DWORD tid = OwnerThread(hwnd);
    if (tid != 0 && process_id != nullptr) *process_id = static_cast<DWORD>(::getpid());
    return tid;
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    return proc != nullptr ? proc(hwnd, msg, wparam, lparam) : 0;
}

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    const DWORD owner = OwnerThread(hwnd);
    if (owner == 0) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // A window of the calling thread gets a direct call.
    if (owner == GetCurrentThreadId()) return CallProcedure(hwnd, msg, wparam, lparam);
    auto queue = lumiro::platform::ThreadQueue::Find(owner);
    // A missing queue or a refused push returns 0, the same value a handler can return.
    if (!queue) return 0;
    auto item = std::make_shared<lumiro::platform::SentItem>();
    item->hwnd = hwnd;
    item->msg = msg;
    item->wparam = wparam;
    item->lparam = lparam;
    item->sender = lumiro::platform::ThreadQueue::CurrentShared();
    if (!queue->PushSent(item)) return 0;
    // The sender blocks until the owning thread replies to the item.
    item->sender->WaitForReply(*item);
    return item->result;
}
