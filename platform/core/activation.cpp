// Activation, keyboard focus, enabled state and mouse capture.
#include <algorithm>

#include "platform/core/input.h"
#include "platform/core/win_event.h"
#include "platform/core/window.h"
#include "platform/core/window_internal.h"
#include "platform/core/window_pos.h"

using namespace lumiro::platform::detail;

namespace lumiro::platform::detail {

// Callers must hold TableMutex. A handle that is not in the top-level list is ignored. The list
// runs from bottom to top, so its end is the top. For example, with [A, O, B, P] where P is owned
// by O, raising O gives [A, B, O, P].
void BringToTopLocked(HWND hwnd) {
    auto& tops = TopLevelsLocked();
    if (std::find(tops.begin(), tops.end(), hwnd) == tops.end()) return;
    // The window goes to the top, then the windows it owns (recursively) above it, keeping
    // their relative order.
    std::vector<HWND> group{hwnd};
    // An index is used, not an iterator, because push_back grows `group` while it is walked. Each
    // pass adds the windows owned by group[i]. The duplicate check keeps an ownership cycle from
    // adding a window twice.
    for (size_t i = 0; i < group.size(); ++i) {
        for (HWND h : tops) {
            const Window* w = FindLocked(h);
            if (w != nullptr && w->owner == group[i] && std::find(group.begin(), group.end(), h) == group.end()) {
                group.push_back(h);
            }
        }
    }
    std::vector<HWND> rest;
    std::vector<HWND> raised;
    for (HWND h : tops) {
        if (std::find(group.begin(), group.end(), h) == group.end()) rest.push_back(h);
        else raised.push_back(h);
    }
    // `raised` keeps z-order among the owned windows; the window itself goes below its owned ones.
    raised.erase(std::remove(raised.begin(), raised.end(), hwnd), raised.end());
    rest.push_back(hwnd);
    rest.insert(rest.end(), raised.begin(), raised.end());
    tops = std::move(rest);
}

// Only a window of the calling thread can be activated; a child handle is replaced by its root.
// The function returns the previously active window. A null hwnd deactivates. Messages are sent
// only after the lock is released, because window procedures re-enter the table.
HWND Activate(HWND hwnd, bool click) {
    const DWORD self = GetCurrentThreadId();
    HWND old = nullptr;
    bool minimized = false;
    {
        std::lock_guard lock(TableMutex());
        Window* w = FindLocked(hwnd);
        if (hwnd != nullptr) {
            // An unknown window, or one owned by another thread, returns null and changes nothing.
            if (w == nullptr || w->thread_id != self) return nullptr;
            w = RootLocked(w);
            hwnd = w->handle;
            minimized = w->minimized;
            BringToTopLocked(hwnd);
        }
        ThreadUi& ui = ThreadUiLocked(self);
        old = ui.active;
        // Re-activating the active window sends no messages, although it has already been raised.
        if (old == hwnd) return old;
        ui.active = hwnd;
        // Deactivation clears the foreground only when the departing window held it.
        if (hwnd != nullptr) InputLocked().foreground = hwnd;
        else if (InputLocked().foreground == old) InputLocked().foreground = nullptr;
    }
    // The old window may have been destroyed in the meantime. HIWORD of wParam carries its
    // minimized flag.
    if (old != nullptr && IsWindow(old)) {
        SendMessageW(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(old) ? 1 : 0), reinterpret_cast<LPARAM>(hwnd));
    }
    // With nothing active, the thread keeps no keyboard focus either.
    if (hwnd == nullptr) {
        HWND focus = GetFocus();
        if (focus != nullptr) SetFocus(nullptr);
    } else if (IsWindow(hwnd)) {
        SendMessageW(hwnd, WM_ACTIVATE, MAKEWPARAM(click ? WA_CLICKACTIVE : WA_ACTIVE, minimized ? 1 : 0),
                     reinterpret_cast<LPARAM>(old));
    }
    if (old != nullptr) NotifyTopLevelChanged(old);
    if (hwnd != nullptr) NotifyTopLevelChanged(hwnd);
    if (hwnd != nullptr && IsWindow(hwnd)) NotifyWinEvent(EVENT_SYSTEM_FOREGROUND, hwnd, OBJID_WINDOW, CHILDID_SELF);
    return old;
}

// A usable target is visible, not minimized, enabled, not being destroyed, and on the calling
// thread. If none is found, `next` stays null and activation is dropped.
void ActivateAnother(HWND leaving) {
    // As on Windows: a popup hands the activation to its owner, any other window to the next one
    // below it in the z-order that can take it (the windows it owns lie above it).
    HWND next = nullptr;
    {
        std::lock_guard lock(TableMutex());
        const Window* w = FindLocked(leaving);
        auto usable = [](const Window* c) {
            return c != nullptr && (c->style & WS_VISIBLE) != 0 && !c->minimized && (c->style & WS_DISABLED) == 0 &&
                   !c->destroying && c->thread_id == GetCurrentThreadId();
        };
        if (w != nullptr && (w->style & WS_POPUP) != 0 && usable(FindLocked(w->owner))) {
            next = w->owner;
        } else {
            const auto& tops = TopLevelsLocked();
            // make_reverse_iterator(at) starts at the element just below `leaving`, so `leaving`
            // itself is skipped. With [A, B, L], leaving L tries B, then A. If `leaving` is not in
            // the list, the scan covers every top-level window from the top.
            auto at = std::find(tops.begin(), tops.end(), leaving);
            for (auto it = std::make_reverse_iterator(at); it != tops.rend(); ++it) {
                if (usable(FindLocked(*it))) {
                    next = *it;
                    break;
                }
            }
        }
    }
    // A null `next` makes Activate deactivate the thread.
    Activate(next, false);
}

}  // namespace lumiro::platform::detail

HWND SetActiveWindow(HWND hwnd) {
    // A window of another thread gives null without a change.
    if (hwnd != nullptr && !IsOwnThread(hwnd)) return nullptr;
    return Activate(hwnd, false);
}

HWND GetActiveWindow() {
    std::lock_guard lock(TableMutex());
    return ThreadUiLocked(GetCurrentThreadId()).active;
}

HWND GetForegroundWindow() {
    std::lock_guard lock(TableMutex());
    return InputLocked().foreground;
}

// Activate refuses windows of other threads, so the call runs on the thread that owns the root.
// Any live window yields TRUE, whatever happens there.
BOOL SetForegroundWindow(HWND hwnd) {
    if (!IsWindow(hwnd)) return FALSE;
    HWND root = GetAncestor(hwnd, GA_ROOT);
    RunOnOwnerThread(root, [root] {
        Activate(root, false);
        return LRESULT{0};
    });
    return TRUE;
}

// Focusing a window first activates its root. The window is checked again afterwards because the
// activation messages can destroy it.
HWND SetFocus(HWND hwnd) {
    const DWORD self = GetCurrentThreadId();
    if (hwnd != nullptr) {
        if (!IsWindow(hwnd)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        if (!IsOwnThread(hwnd)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        HWND root = GetAncestor(hwnd, GA_ROOT);
        if (GetActiveWindow() != root) Activate(root, false);
        if (!IsWindow(hwnd)) return nullptr;
    }
    HWND old;
    {
        std::lock_guard lock(TableMutex());
        old = ThreadUiLocked(self).focus;
    }
    // Setting the current focus again sends no messages.
    if (old == hwnd) return old;
    if (old != nullptr && IsWindow(old)) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    {
        std::lock_guard lock(TableMutex());
        // The focus may have moved while WM_KILLFOCUS ran; the last word is this call's.
        ThreadUiLocked(self).focus = (hwnd != nullptr && FindLocked(hwnd) != nullptr) ? hwnd : nullptr;
    }
    if (hwnd != nullptr && IsWindow(hwnd)) SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    // The focus event fires only if hwnd still holds the focus after its WM_SETFOCUS handler has
    // run.
    if (hwnd != nullptr && GetFocus() == hwnd) NotifyWinEvent(EVENT_OBJECT_FOCUS, hwnd, OBJID_CLIENT, CHILDID_SELF);
    return old;
}

HWND GetFocus() {
    std::lock_guard lock(TableMutex());
    return ThreadUiLocked(GetCurrentThreadId()).focus;
}

// Returns TRUE when the window was disabled before the call. `changed` is true when the old
// disabled flag equals the request: a disabled window asked to enable counts as a change.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return static_cast<BOOL>(RunOnOwnerThread(hwnd, [hwnd, enable]() -> LRESULT {
        bool was_disabled = false;
        bool changed = false;
        WithWindow(hwnd, 0, [&](Window& w) {
            was_disabled = (w.style & WS_DISABLED) != 0;
            changed = was_disabled == (enable != FALSE);
            if (enable) w.style &= ~WS_DISABLED;
            else w.style |= WS_DISABLED;
            return 0;
        });
        if (changed && !enable) {
            HWND focus = GetFocus();
            // As on Windows the window hears WM_CANCELMODE first: a dialog remembers its focus
            // there, so that a modal box over it gives the focus back to the same control.
            if (focus != nullptr && (focus == hwnd || IsChild(hwnd, focus))) {
                SendMessageW(hwnd, WM_CANCELMODE, 0, 0);
                SetFocus(nullptr);
            }
            // A window that is being disabled also loses the mouse capture.
            if (GetCapture() == hwnd) ReleaseCapture();
        }
        // WM_ENABLE and the state event are sent only on a real change.
        if (changed) SendMessageW(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
        if (changed) NotifyWinEvent(EVENT_OBJECT_STATECHANGE, hwnd, OBJID_WINDOW, CHILDID_SELF);
        return was_disabled ? TRUE : FALSE;
    }));
}

BOOL IsWindowEnabled(HWND hwnd) {
    return WithWindow(hwnd, FALSE, [](Window& w) { return (w.style & WS_DISABLED) ? FALSE : TRUE; });
}

HWND SetCapture(HWND hwnd) {
    // Only the calling thread's own live windows can take the capture.
    if (!IsWindow(hwnd) || !IsOwnThread(hwnd)) return nullptr;
    HWND old;
    {
        std::lock_guard lock(TableMutex());
        old = InputLocked().capture;
        InputLocked().capture = hwnd;
    }
    if (old != nullptr && old != hwnd && IsWindow(old)) {
        SendMessageW(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    }
    // A previous capture held by another thread's window is reported as null.
    return old != nullptr && OwnerThread(old) == GetCurrentThreadId() ? old : nullptr;
}

BOOL ReleaseCapture() {
    HWND old;
    {
        std::lock_guard lock(TableMutex());
        old = InputLocked().capture;
        const Window* w = FindLocked(old);
        // Only the thread that holds the capture releases it.
        if (w != nullptr && w->thread_id != GetCurrentThreadId()) return TRUE;
        InputLocked().capture = nullptr;
    }
    if (old != nullptr && IsWindow(old)) SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture() {
    std::lock_guard lock(TableMutex());
    HWND capture = InputLocked().capture;
    const Window* w = FindLocked(capture);
    // A capture held by another thread's window reads as null here.
    return (w != nullptr && w->thread_id == GetCurrentThreadId()) ? capture : nullptr;
}
