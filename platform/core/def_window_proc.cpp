// DefWindowProcW: what a window does with a message its procedure leaves to the system.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

#include "platform/core/display_bridge.h"
#include "platform/core/input.h"
#include "platform/core/paint.h"
#include "platform/core/window.h"
#include "platform/core/win_event.h"
#include "platform/core/window_internal.h"
#include "platform/core/window_pos.h"

using namespace lumiro::platform::detail;

namespace {

// Handlers are added at start-up; a fixed table read without a lock keeps DefWindowProcW cheap.
constexpr size_t MAX_HANDLERS = 8;
// Each slot is atomic, so DefWindowProcW reads the slots without the mutex. The count is stored
// after its slot, so a reader that sees n also sees the first n slots filled.
std::array<std::atomic<lumiro::platform::DefaultMessageHandler>, MAX_HANDLERS> g_handlers{};
std::atomic<size_t> g_handlerCount{0};
std::mutex g_handlerMutex;

// A null text is stored as empty. The name-change event fires only when the text differs, and TRUE
// is returned either way.
LRESULT SetText(HWND hwnd, LPCWSTR text) {
    std::wstring value = text != nullptr ? text : L"";
    const bool changed = WithWindow(hwnd, false, [&](Window& w) {
        if (w.text == value) return false;
        w.text = std::move(value);
        return true;
    });
    if (changed) NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, hwnd, OBJID_WINDOW, CHILDID_SELF);
    return TRUE;
}

LRESULT GetText(HWND hwnd, WPARAM max_count, LPWSTR buffer) {
    if (buffer == nullptr || max_count == 0) return 0;
    return WithWindow(hwnd, LRESULT{0}, [&](Window& w) {
        // max_count includes the terminator. For text "Hello" with max_count 4, "Hel" is copied
        // and 3 is returned.
        const size_t n = std::min(w.text.size(), static_cast<size_t>(max_count - 1));
        std::wmemcpy(buffer, w.text.data(), n);
        buffer[n] = 0;
        return static_cast<LRESULT>(n);
    });
}

LRESULT SysCommand(HWND hwnd, WPARAM command) {
    // The low four bits of the command are masked off before matching.
    switch (command & 0xFFF0) {
        case SC_CLOSE: SendMessageW(hwnd, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
        case SC_MOVE: BeginMouseDrag(GetAncestor(hwnd, GA_ROOT)); break;
        default: break;
    }
    return 0;
}

}  // namespace

namespace lumiro::platform {

// A null handler, a duplicate, or a full table is ignored silently.
void AddDefaultMessageHandler(DefaultMessageHandler handler) {
    std::lock_guard lock(g_handlerMutex);
    const size_t n = g_handlerCount.load();
    if (handler == nullptr || n >= MAX_HANDLERS) return;
    for (size_t i = 0; i < n; ++i) {
        if (g_handlers[i].load() == handler) return;
    }
    g_handlers[n].store(handler);
    g_handlerCount.store(n + 1);
}

}  // namespace lumiro::platform

// Registered handlers are tried in order, and the first one returning true supplies the result.
LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    const size_t n = g_handlerCount.load();
    for (size_t i = 0; i < n; ++i) {
        LRESULT result = 0;
        if (auto handler = g_handlers[i].load(); handler != nullptr && handler(hwnd, msg, wparam, lparam, &result)) {
            return result;
        }
    }
    switch (msg) {
        case WM_NCCREATE: return TRUE;
        case WM_CLOSE: DestroyWindow(hwnd); return 0;
        case WM_SETTEXT: return SetText(hwnd, reinterpret_cast<LPCWSTR>(lparam));
        case WM_GETTEXT: return GetText(hwnd, wparam, reinterpret_cast<LPWSTR>(lparam));
        case WM_GETTEXTLENGTH:
            return WithWindow(hwnd, LRESULT{0}, [](Window& w) { return static_cast<LRESULT>(w.text.size()); });
        case WM_PAINT: lumiro::platform::BeginWindowPaint(hwnd, nullptr, nullptr); return 0;
        case WM_NCHITTEST: {
            RECT r{};
            GetWindowRect(hwnd, &r);
            // lparam holds screen coordinates as signed 16-bit halves. The result is HTCLIENT
            // anywhere inside the window rectangle and HTNOWHERE outside it.
            const POINT p{static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lparam))),
                          static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lparam)))};
            return (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) ? HTCLIENT : HTNOWHERE;
        }
        case WM_NCLBUTTONDOWN:
            if (wparam == static_cast<WPARAM>(HTCAPTION)) SendMessageW(hwnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lparam);
            return 0;
        case WM_SYSCOMMAND: return SysCommand(hwnd, wparam);
        case WM_SYSKEYDOWN:
            // Alt+F4 asks the top-level window to close.
            if (wparam == VK_F4 && (lparam & 0x20000000) != 0) {
                PostMessageW(GetAncestor(hwnd, GA_ROOT), WM_SYSCOMMAND, SC_CLOSE, 0);
            }
            return 0;
        case WM_ACTIVATE:
            // A nonzero HIWORD marks a minimized window, which takes no focus.
            if (LOWORD(wparam) != WA_INACTIVE && HIWORD(wparam) == 0) SetFocus(hwnd);
            return 0;
        case WM_SETICON:
        case WM_GETICON:
            // The window keeps its icons (a display may show them); WM_SETICON returns the old one.
            return WithWindow(hwnd, LRESULT{0}, [&](Window& w) {
                // ICON_BIG selects slot 1; any other wparam selects slot 0.
                HANDLE& slot = w.icons[wparam == ICON_BIG ? 1 : 0];
                const HANDLE old = slot;
                if (msg == WM_SETICON) slot = reinterpret_cast<HANDLE>(lparam);
                return reinterpret_cast<LRESULT>(old);
            });
        case WM_SETCURSOR: return FALSE;
        case WM_MOUSEACTIVATE: return 1;  // MA_ACTIVATE
        default: return 0;
    }
}
