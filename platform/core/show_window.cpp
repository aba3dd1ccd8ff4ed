// ShowWindow: showing, hiding, minimising and restoring, with the owned popups that follow their
// owner, and the bookkeeping that visibility changes share with SetWindowPos.
#include <algorithm>

#include "platform/core/input.h"
#include "platform/core/messages.h"
#include "platform/core/win_event.h"
#include "platform/core/window.h"
#include "platform/core/window_internal.h"
#include "platform/core/window_pos.h"

using namespace lumiro::platform::detail;

namespace lumiro::platform::detail {

// Picks the notification by window kind: a top-level window reports through NotifyTopLevelChanged,
// a child through NotifyPixelsChanged. DestroyWindow makes the same split for the window it
// removes.
void NotifyChange(HWND hwnd, bool top_level) {
    if (top_level) NotifyTopLevelChanged(hwnd);
    else NotifyPixelsChanged(hwnd);
}

// Showing also marks the whole client area invalid with erase set, so WM_PAINT follows. For
// example, a rect of {10, 20, 110, 70} gives an update area of {0, 0, 100, 50}. Hiding touches
// only the style bit.
void SetVisibleFlag(HWND hwnd, bool visible) {
    DWORD thread = WithWindow(hwnd, DWORD{0}, [visible](Window& w) {
        if (visible) {
            w.style |= WS_VISIBLE;
            w.has_update = true;
            w.erase = true;
            w.update = RECT{0, 0, WidthOf(w.rect), HeightOf(w.rect)};
        } else {
            w.style &= ~WS_VISIBLE;
        }
        return w.thread_id;
    });
    // Thread 0 means the handle was unknown, so no paint note and no event are raised. The note
    // goes to the window's own thread, which need not be the caller's.
    if (thread != 0 && visible) NotePaintPending(thread);
    if (thread != 0) NotifyWinEvent(visible ? EVENT_OBJECT_SHOW : EVENT_OBJECT_HIDE, hwnd, OBJID_WINDOW, CHILDID_SELF);
}

// The order matters: activation moves before the focus does. Otherwise the focus could be left on
// a window that is no longer active.
void AfterHide(HWND hwnd, bool top_level) {
    // A hidden active window hands the activation on first (WM_ACTIVATE, then the focus moves).
    if (top_level && GetActiveWindow() == hwnd) ActivateAnother(hwnd);
    HWND focus = GetFocus();
    // The focus is moved only when it sits in the hidden window or one of its descendants. A child
    // passes it to its parent; a top-level window clears it.
    if (focus != nullptr && (focus == hwnd || IsChild(hwnd, focus))) SetFocus(top_level ? nullptr : GetParent(hwnd));
}

}  // namespace lumiro::platform::detail

namespace {

// SW_HIDE and the minimise commands are not in this set. Any command in neither set is refused by
// ShowOwnThread.
bool IsShowCommand(int cmd) {
    return cmd == SW_SHOWNORMAL || cmd == SW_SHOW || cmd == SW_SHOWNA || cmd == SW_SHOWNOACTIVATE ||
           cmd == SW_RESTORE || cmd == SW_SHOWDEFAULT || cmd == SW_SHOWMAXIMIZED;
}

bool IsMinimizeCommand(int cmd) {
    return cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED || cmd == SW_SHOWMINNOACTIVE;
}

// The result is a copy taken under TableMutex, so the caller can send messages to each window
// without holding the lock.
std::vector<HWND> OwnedTopLevels(HWND owner) {
    std::lock_guard lock(TableMutex());
    std::vector<HWND> out;
    for (HWND h : TopLevelsLocked()) {
        const Window* w = FindLocked(h);
        if (w != nullptr && w->owner == owner) out.push_back(h);
    }
    return out;
}

// Owned popups hide while their owner is minimised and come back with it, as on Windows.
void ShowOwnedPopups(HWND owner, bool show) {
    for (HWND h : OwnedTopLevels(owner)) {
        // Showing brings back only the popups this owner hid. A popup the program hid itself stays
        // hidden when its owner is restored. Hiding acts only on popups that are visible.
        const bool act = WithWindow(h, false, [show](Window& w) {
            return show ? w.hidden_by_owner : (w.style & WS_VISIBLE) != 0;
        });
        if (!act) continue;
        // WM_SHOWWINDOW goes out before the flag changes. Its lParam tells the popup that the
        // owner caused the change.
        SendMessageW(h, WM_SHOWWINDOW, show ? TRUE : FALSE, show ? SW_PARENTOPENING : SW_PARENTCLOSING);
        SetVisibleFlag(h, show);
        WithWindow(h, 0, [show](Window& w) {
            // The mark is written after the flag, so the next show of the owner finds exactly the
            // popups hidden here.
            w.hidden_by_owner = !show;
            return 0;
        });
        if (!show) AfterHide(h, true);
        NotifyTopLevelChanged(h);
    }
}

// This runs on the window's own thread. The state is copied once at the start, and the return
// value is the visibility from before the call.
BOOL ShowOwnThread(HWND hwnd, int cmd) {
    bool visible = false, minimized = false, top_level = false, message_only = false;
    int width = 0, height = 0;
    if (!WithWindow(hwnd, false, [&](Window& w) {
            visible = (w.style & WS_VISIBLE) != 0;
            minimized = w.minimized;
            top_level = (w.style & WS_CHILD) == 0;
            message_only = w.message_only;
            width = WidthOf(w.rect);
            height = HeightOf(w.rect);
            return true;
        })) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (cmd == SW_HIDE) {
        // Hiding a window that is already hidden sends nothing and returns FALSE.
        if (!visible) return FALSE;
        SendMessageW(hwnd, WM_SHOWWINDOW, FALSE, 0);
        SetVisibleFlag(hwnd, false);
        AfterHide(hwnd, top_level);
        NotifyChange(hwnd, top_level);
        return TRUE;
    }
    if (!IsShowCommand(cmd) && !IsMinimizeCommand(cmd)) {
        // An unknown command sets the error but changes nothing, and still reports the previous
        // visibility.
        SetLastError(ERROR_INVALID_PARAMETER);
        return visible ? TRUE : FALSE;
    }
    // A hidden window is shown first for every command, so SW_MINIMIZE on a hidden window leaves
    // it visible and minimised.
    if (!visible) {
        SendMessageW(hwnd, WM_SHOWWINDOW, TRUE, 0);
        SetVisibleFlag(hwnd, true);
    }
    if (IsMinimizeCommand(cmd)) {
        if (!minimized) {
            // The flag and style are set before WM_SIZE, so the window procedure already sees
            // IsIconic return TRUE.
            WithWindow(hwnd, 0, [](Window& w) {
                w.minimized = true;
                w.style |= WS_MINIMIZE;
                return 0;
            });
            SendMessageW(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
            if (top_level) {
                ShowOwnedPopups(hwnd, false);
                // An active window that is minimised hands activation on, just as hiding does.
                if (GetActiveWindow() == hwnd) ActivateAnother(hwnd);
            }
        }
    } else {
        // SW_SHOW and SW_SHOWNA are left out, so they keep a minimised window minimised.
        const bool restore = cmd == SW_RESTORE || cmd == SW_SHOWNORMAL || cmd == SW_SHOWDEFAULT ||
                             cmd == SW_SHOWNOACTIVATE || cmd == SW_SHOWMAXIMIZED;
        if (minimized && restore) {
            WithWindow(hwnd, 0, [](Window& w) {
                w.minimized = false;
                w.style &= ~WS_MINIMIZE;
                w.has_update = true;
                w.erase = true;
                // Restoring invalidates the whole client area. The WM_SIZE sent next uses the size
                // copied at the start, truncated to 16 bits by the WORD casts.
                w.update = RECT{0, 0, WidthOf(w.rect), HeightOf(w.rect)};
                return 0;
            });
            NotePaintPending(GetCurrentThreadId());
            SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED,
                         MAKELPARAM(static_cast<WORD>(width), static_cast<WORD>(height)));
            if (top_level) ShowOwnedPopups(hwnd, true);
        }
        const bool activate = cmd == SW_SHOWNORMAL || cmd == SW_SHOW || cmd == SW_RESTORE ||
                              cmd == SW_SHOWDEFAULT || cmd == SW_SHOWMAXIMIZED;
        // This is read after any restore, so a window that is still minimised is never activated.
        const bool can_activate = WithWindow(hwnd, false, [](Window& w) {
            return (w.ex_style & WS_EX_NOACTIVATE) == 0 && !w.minimized;
        });
        // IsWindow is checked again because a handler of WM_SHOWWINDOW or WM_SIZE may have
        // destroyed the window.
        if (top_level && !message_only && activate && can_activate && IsWindow(hwnd)) Activate(hwnd, false);
    }
    if (IsWindow(hwnd)) NotifyChange(hwnd, top_level);
    return visible ? TRUE : FALSE;
}

}  // namespace

BOOL ShowWindow(HWND hwnd, int cmd) {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The handle is checked on the calling thread; the work itself runs on the thread that owns
    // the window.
    return static_cast<BOOL>(RunOnOwnerThread(hwnd, [hwnd, cmd] { return static_cast<LRESULT>(ShowOwnThread(hwnd, cmd)); }));
}

BOOL IsWindowVisible(HWND hwnd) {
    std::lock_guard lock(TableMutex());
    return IsVisibleLocked(FindLocked(hwnd)) ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd) {
    return WithWindow(hwnd, FALSE, [](Window& w) { return w.minimized ? TRUE : FALSE; });
}

BOOL CloseWindow(HWND hwnd) {
    if (!IsWindow(hwnd)) return FALSE;
    // This minimises the window rather than destroying it. It returns TRUE whatever ShowWindow
    // returned.
    ShowWindow(hwnd, SW_MINIMIZE);
    return TRUE;
}

