// GetWindowLongW/SetWindowLongW, window text through WM_SETTEXT/WM_GETTEXT, and class names.
#include <algorithm>
#include <cstring>
#include <cwchar>

#include "platform/core/window.h"
#include "platform/core/window_internal.h"

using namespace lumiro::platform::detail;

namespace {

// This error is set when an index is neither a GWL_ value nor an offset with a whole LONG_PTR
// inside the extra bytes.
inline constexpr DWORD ERROR_INVALID_INDEX = 1413;

// The offset needs room for a whole pointer-wide value. memcpy is used for the access, so an
// offset need not be aligned.
bool ExtraSlot(const Window& w, int index) {
    return index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w.extra.size();
}

}  // namespace

// The GWL_ cases are tried first; any other index is read from the extra bytes. Both a bad index
// and an unknown handle return 0, and the invalid-handle error is set last.
LONG_PTR GetWindowLongW(HWND hwnd, int index) {
    bool bad_index = false;
    const LONG_PTR value = WithWindow(hwnd, LONG_PTR{0}, [&](Window& w) -> LONG_PTR {
        switch (index) {
            case GWL_WNDPROC: return reinterpret_cast<LONG_PTR>(w.proc);
            case GWL_HINSTANCE: return reinterpret_cast<LONG_PTR>(w.instance);
            // This gives the parent for a child and the owner for any other window, the same
            // answer GetParent gives for a popup.
            case GWL_HWNDPARENT: return reinterpret_cast<LONG_PTR>((w.style & WS_CHILD) ? w.parent : w.owner);
            case GWL_ID: return w.id;
            // The style goes through LONG so that high bits such as WS_POPUP sign-extend into the
            // pointer-wide result.
            case GWL_STYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w.style));
            case GWL_EXSTYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w.ex_style));
            case GWL_USERDATA: return w.user_data;
            default: break;
        }
        if (!ExtraSlot(w, index)) {
            bad_index = true;
            return 0;
        }
        LONG_PTR v = 0;
        std::memcpy(&v, w.extra.data() + index, sizeof(v));
        return v;
    });
    if (bad_index) SetLastError(ERROR_INVALID_INDEX);
    if (!IsWindow(hwnd)) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return value;
}

// This returns the previous value. Flags are gathered under WithWindow, and the notifications are
// sent only after it returns.
LONG_PTR SetWindowLongW(HWND hwnd, int index, LONG_PTR value) {
    bool bad_index = false;
    bool visibility_changed = false;
    bool top_level = false;
    bool layered_changed = false;
    DWORD thread = 0;
    const LONG_PTR old = WithWindow(hwnd, LONG_PTR{0}, [&](Window& w) -> LONG_PTR {
        LONG_PTR previous = 0;
        // thread stays 0 only when WithWindow found no window, and that is how an invalid handle
        // is detected below.
        thread = w.thread_id;
        top_level = (w.style & WS_CHILD) == 0;
        switch (index) {
            case GWL_WNDPROC:
                previous = reinterpret_cast<LONG_PTR>(w.proc);
                w.proc = reinterpret_cast<WNDPROC>(value);
                return previous;
            case GWL_HINSTANCE:
                previous = reinterpret_cast<LONG_PTR>(w.instance);
                w.instance = reinterpret_cast<HINSTANCE>(value);
                return previous;
            case GWL_HWNDPARENT:
                // Changes the owner of a top-level window; a child keeps its parent.
                if (w.style & WS_CHILD) return reinterpret_cast<LONG_PTR>(w.parent);
                previous = reinterpret_cast<LONG_PTR>(w.owner);
                {
                    Window* owner = FindLocked(reinterpret_cast<HWND>(value));
                    // The owner becomes the root of the given window, so naming a child as owner
                    // makes its top-level window the owner. A handle that does not resolve clears
                    // the owner.
                    w.owner = owner != nullptr ? RootLocked(owner)->handle : nullptr;
                }
                return previous;
            case GWL_ID:
                previous = w.id;
                w.id = value;
                return previous;
            case GWL_STYLE: {
                previous = static_cast<LONG_PTR>(static_cast<LONG>(w.style));
                // Whether a window is a child is fixed when it is made.
                const DWORD fixed = w.style & WS_CHILD;
                // The WS_CHILD bit in value is ignored. Example: setting WS_CHILD on a top-level
                // window leaves it top-level, while clearing it on a child keeps the child.
                const DWORD style = (static_cast<DWORD>(value) & ~WS_CHILD) | fixed;
                // Only a change of WS_VISIBLE is recorded for notification; other style bits
                // change without any notification.
                visibility_changed = ((style ^ w.style) & WS_VISIBLE) != 0;
                w.style = style;
                return previous;
            }
            case GWL_EXSTYLE:
                previous = static_cast<LONG_PTR>(static_cast<LONG>(w.ex_style));
                layered_changed = ((static_cast<DWORD>(value) ^ w.ex_style) & WS_EX_LAYERED) != 0;
                w.ex_style = static_cast<DWORD>(value);
                // Turning WS_EX_LAYERED off makes the window opaque again and forgets earlier
                // SetLayeredWindowAttributes values; turning it on leaves them as they were.
                if (layered_changed && (w.ex_style & WS_EX_LAYERED) == 0) {
                    w.layered_set = false;
                    w.alpha = 255;
                }
                return previous;
            case GWL_USERDATA:
                previous = w.user_data;
                w.user_data = value;
                return previous;
            default: break;
        }
        if (!ExtraSlot(w, index)) {
            bad_index = true;
            return 0;
        }
        // This reads the old value before writing the new one, so the caller gets back what the
        // slot held.
        std::memcpy(&previous, w.extra.data() + index, sizeof(previous));
        std::memcpy(w.extra.data() + index, &value, sizeof(value));
        return previous;
    });
    if (thread == 0) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (bad_index) SetLastError(ERROR_INVALID_INDEX);
    // A top-level window changes what the display composes; a child only changes its top-level
    // window's pixels.
    if (visibility_changed) {
        NotePaintPending(thread);
        if (top_level) NotifyTopLevelChanged(hwnd);
        else NotifyPixelsChanged(hwnd);
    } else if (layered_changed && top_level) {
        NotifyTopLevelChanged(hwnd);
    }
    return old;
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // A null text is sent as an empty string. The return value is whatever the procedure answers
    // to WM_SETTEXT.
    return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text != nullptr ? text : L"")) ? TRUE
                                                                                                      : FALSE;
}

// This copies the stored text directly instead of sending WM_GETTEXT, so the procedure is never
// involved. It truncates to max_count - 1 characters and always terminates. Example: "hello" with
// max_count 4 gives "hel" and returns 3.
int InternalGetWindowText(HWND hwnd, LPWSTR buffer, int max_count) {
    if (buffer == nullptr || max_count <= 0) return 0;
    buffer[0] = 0;
    return WithWindow(hwnd, 0, [&](Window& w) {
        const size_t n = std::min(w.text.size(), static_cast<size_t>(max_count - 1));
        std::wmemcpy(buffer, w.text.data(), n);
        buffer[n] = 0;
        return static_cast<int>(n);
    });
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int max_count) {
    if (buffer == nullptr || max_count <= 0) return 0;
    buffer[0] = 0;
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // The procedure's answer is clamped into 0..max_count - 1 before the terminator is written, so
    // the terminator always lands inside the buffer.
    const LRESULT copied = SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(max_count), reinterpret_cast<LPARAM>(buffer));
    const int n = static_cast<int>(std::clamp<LRESULT>(copied, 0, max_count - 1));
    buffer[n] = 0;
    return n;
}

int GetWindowTextLengthW(HWND hwnd) {
    if (!IsWindow(hwnd)) return 0;
    // The length is the procedure's answer to WM_GETTEXTLENGTH, not the stored text's size.
    return static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

int GetClassNameW(HWND hwnd, LPWSTR buffer, int max_count) {
    if (buffer == nullptr || max_count <= 0) return 0;
    std::wstring name;
    // The name is copied out under WithWindow, and the caller's buffer is filled only after that
    // returns.
    if (!WithWindow(hwnd, false, [&](Window& w) {
            name = w.cls->name;
            return true;
        })) {
        buffer[0] = 0;
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    const size_t n = std::min(name.size(), static_cast<size_t>(max_count - 1));
    std::wmemcpy(buffer, name.data(), n);
    buffer[n] = 0;
    return static_cast<int>(n);
}
