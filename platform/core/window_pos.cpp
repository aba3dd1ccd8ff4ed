// SetWindowPos/MoveWindow with z-order, rectangles, coordinate conversion, layered attributes and
// system metrics.
#include "platform/core/window_pos.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/core/input.h"
#include "platform/core/messages.h"
#include "platform/core/paint.h"
#include "platform/core/window.h"
#include "platform/core/window_internal.h"

using namespace lumiro::platform::detail;

namespace {

// Screen size that GetSystemMetrics reports for SM_CXSCREEN and SM_CYSCREEN; the values are atomic
// so SetScreenSize can change them from any thread without TableMutex().
std::atomic<int> g_screenWidth{1920};
std::atomic<int> g_screenHeight{1080};

// Needs TableMutex() held. A top-level window is reordered in TopLevelsLocked(), which lists the
// bottom window first. HWND_TOP, HWND_TOPMOST and HWND_NOTOPMOST all go through BringToTopLocked,
// which also raises the windows it owns. Message-only windows are skipped because they are not in
// that list. A child is reordered in its parent's children list, whose last entry is drawn last
// and so sits on top.
void MoveInZOrderLocked(Window& w, HWND insert_after) {
    if ((w.style & WS_CHILD) == 0) {
        if (w.message_only) return;
        if (insert_after == HWND_TOP || insert_after == HWND_TOPMOST || insert_after == HWND_NOTOPMOST) {
            BringToTopLocked(w.handle);
            return;
        }
        auto& tops = TopLevelsLocked();
        tops.erase(std::remove(tops.begin(), tops.end(), w.handle), tops.end());
        if (insert_after == HWND_BOTTOM) {
            tops.insert(tops.begin(), w.handle);
        } else {
            // Behind `insert_after`: just below it in the list (which is bottom first).
            auto it = std::find(tops.begin(), tops.end(), insert_after);
            // An insert_after that is not in the list makes find return end(), so the window lands
            // at the top of the z-order.
            tops.insert(it, w.handle);
        }
        return;
    }
    Window* parent = FindLocked(w.parent);
    if (parent == nullptr) return;
    auto& list = parent->children;
    list.erase(std::remove(list.begin(), list.end(), w.handle), list.end());
    if (insert_after == HWND_BOTTOM) {
        list.insert(list.begin(), w.handle);
    } else if (insert_after == HWND_TOP || insert_after == HWND_TOPMOST || insert_after == HWND_NOTOPMOST) {
        list.push_back(w.handle);
    } else {
        auto it = std::find(list.begin(), list.end(), insert_after);
        // As above: an unknown insert_after appends the child, which puts it on top of its
        // siblings.
        list.insert(it, w.handle);
    }
}

// Runs on the owning thread. The old rectangle is read under the lock, but the new one is worked
// out with no lock held, because WM_GETMINMAXINFO calls the window procedure. The rectangle, the
// surface and the z-order are then written in one locked step, before the visibility changes, the
// messages, activation and the display notice.
BOOL SetPosOwnThread(HWND hwnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags) {
    RECT old{};
    bool top_level = false;
    if (!WithWindow(hwnd, false, [&](Window& w) {
            old = w.rect;
            top_level = (w.style & WS_CHILD) == 0;
            return true;
        })) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    RECT next = old;
    if ((flags & SWP_NOMOVE) == 0) {
        // A move keeps the size. For example, old {10,20,110,70} moved to (50,60) becomes
        // {50,60,150,110}.
        next.right = x + WidthOf(old);
        next.bottom = y + HeightOf(old);
        next.left = x;
        next.top = y;
    }
    if ((flags & SWP_NOSIZE) == 0) {
        // Negative sizes become 0. Only a top-level window whose size actually changes is asked
        // for limits, starting from a 0x7FFF maximum track size. The limits it returns are floored
        // at 0 before clamping, so a reply with ptMaxTrackSize.x = 800 turns a request of cx =
        // 2000 into 800.
        cx = std::max(cx, 0);
        cy = std::max(cy, 0);
        if (top_level && (cx != WidthOf(old) || cy != HeightOf(old))) {
            MINMAXINFO mmi{{0, 0}, {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}, {0, 0}, {0, 0},
                           {0x7FFF, 0x7FFF}};
            SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
            cx = std::clamp<int>(cx, std::max<LONG>(mmi.ptMinTrackSize.x, 0), std::max<LONG>(mmi.ptMaxTrackSize.x, 0));
            cy = std::clamp<int>(cy, std::max<LONG>(mmi.ptMinTrackSize.y, 0), std::max<LONG>(mmi.ptMaxTrackSize.y, 0));
        }
        next.right = next.left + cx;
        next.bottom = next.top + cy;
    }
    // Both flags compare against the old rectangle, so repeating the current position and size
    // sends neither WM_MOVE nor WM_SIZE.
    const bool moved = next.left != old.left || next.top != old.top;
    const bool sized = WidthOf(next) != WidthOf(old) || HeightOf(next) != HeightOf(old);
    DWORD thread = 0;
    WithWindow(hwnd, 0, [&](Window& w) {
        thread = w.thread_id;
        w.rect = next;
        if (sized) {
            // The pixels that still fit are kept; the window is painted again all the same.
            lumiro::platform::Surface resized(WidthOf(next), HeightOf(next), 0x00FFFFFF);
            const int cw = std::min(resized.width, w.surface.width);
            const int ch = std::min(resized.height, w.surface.height);
            for (int row = 0; row < ch; ++row) {
                std::memcpy(&resized.At(0, row), &w.surface.At(0, row), static_cast<size_t>(cw) * sizeof(uint32_t));
            }
            w.surface = std::move(resized);
            w.has_update = true;
            w.erase = true;
            w.update = RECT{0, 0, WidthOf(next), HeightOf(next)};
        }
        if ((flags & SWP_NOZORDER) == 0) MoveInZOrderLocked(w, insert_after);
        return 0;
    });
    // The paint notice is given after the lock is released, once the update area is already
    // recorded.
    if (sized) NotePaintPending(thread);
    // Showing and hiding use the shared bookkeeping, which sends no messages. After a hide,
    // AfterHide moves activation and focus elsewhere.
    if ((flags & SWP_SHOWWINDOW) != 0 && !IsWindowVisible(hwnd)) SetVisibleFlag(hwnd, true);
    if ((flags & SWP_HIDEWINDOW) != 0 && (GetWindowLongW(hwnd, GWL_STYLE) & WS_VISIBLE) != 0) {
        SetVisibleFlag(hwnd, false);
        AfterHide(hwnd, top_level);
    }
    // The WORD casts keep 16 bits of each coordinate, so a left of -5 arrives as 0xFFFB.
    if (moved) SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(next.left), static_cast<WORD>(next.top)));
    // IsWindow is checked again because the WM_MOVE handler may have destroyed the window.
    if (sized && IsWindow(hwnd)) {
        SendMessageW(hwnd, WM_SIZE, IsIconic(hwnd) ? SIZE_MINIMIZED : SIZE_RESTORED,
                     MAKELPARAM(static_cast<WORD>(WidthOf(next)), static_cast<WORD>(HeightOf(next))));
    }
    // Activation is given only to a shown, non-minimised top-level window, and only when neither
    // SWP_NOACTIVATE nor SWP_HIDEWINDOW was passed.
    if (top_level && (flags & SWP_NOACTIVATE) == 0 && (flags & SWP_HIDEWINDOW) == 0 && IsWindowVisible(hwnd) &&
        !IsIconic(hwnd)) {
        Activate(hwnd, false);
    }
    // The display hears of the change last, and only if the window still exists.
    if (IsWindow(hwnd)) NotifyChange(hwnd, top_level);
    return TRUE;
}

}  // namespace

// An unknown handle fails here with ERROR_INVALID_WINDOW_HANDLE. Otherwise the arguments are
// captured by value and the work runs on the owning thread.
BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags) {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return static_cast<BOOL>(RunOnOwnerThread(hwnd, [=] {
        return static_cast<LRESULT>(SetPosOwnThread(hwnd, insert_after, x, y, cx, cy, flags));
    }));
}

// Passes SWP_NOZORDER and SWP_NOACTIVATE, so it never reorders or activates the window.
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : SWP_NOREDRAW));
}

// Passes HWND_TOP with no move or size. Because SWP_NOACTIVATE is not given, a shown,
// non-minimised top-level window is also activated.
BOOL BringWindowToTop(HWND hwnd) {
    return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// Gives the client origin on screen plus the stored size, so the result equals the client
// rectangle shifted to screen coordinates.
BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    if (rect == nullptr) return FALSE;
    std::lock_guard lock(TableMutex());
    const Window* w = FindLocked(hwnd);
    if (w == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    const POINT origin = ClientOriginOnScreenLocked(w);
    *rect = RECT{origin.x, origin.y, origin.x + WidthOf(w->rect), origin.y + HeightOf(w->rect)};
    return TRUE;
}

// The origin is always (0,0) and the size comes from w.rect. An unknown handle returns FALSE
// without setting a last error.
BOOL GetClientRect(HWND hwnd, RECT* rect) {
    if (rect == nullptr) return FALSE;
    return WithWindow(hwnd, FALSE, [rect](Window& w) {
        *rect = RECT{0, 0, WidthOf(w.rect), HeightOf(w.rect)};
        return TRUE;
    });
}

// Subtracts the window's client origin on screen. An unknown handle returns FALSE without a last
// error.
BOOL ScreenToClient(HWND hwnd, POINT* point) {
    if (point == nullptr) return FALSE;
    std::lock_guard lock(TableMutex());
    const Window* w = FindLocked(hwnd);
    if (w == nullptr) return FALSE;
    const POINT origin = ClientOriginOnScreenLocked(w);
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
}

// Adds the window's client origin on screen; it fails the same way as ScreenToClient.
BOOL ClientToScreen(HWND hwnd, POINT* point) {
    if (point == nullptr) return FALSE;
    std::lock_guard lock(TableMutex());
    const Window* w = FindLocked(hwnd);
    if (w == nullptr) return FALSE;
    const POINT origin = ClientOriginOnScreenLocked(w);
    point->x += origin.x;
    point->y += origin.y;
    return TRUE;
}

// A null window stands for the screen. The offset is origin(from) minus origin(to): with from at
// (100,50) and to at (30,20), dx = 70 and dy = 30, and the result packs dx into the low word and
// dy into the high word. A null points or a count of 0 still returns the offset.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
    POINT a{0, 0}, b{0, 0};
    if ((from != nullptr && !ClientToScreen(from, &a)) || (to != nullptr && !ClientToScreen(to, &b))) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    const LONG dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; points != nullptr && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

// Fails with ERROR_INVALID_PARAMETER unless the window has WS_EX_LAYERED. Alpha is taken only when
// LWA_ALPHA is set; otherwise it is 255.
BOOL SetLayeredWindowAttributes(HWND hwnd, DWORD color_key, BYTE alpha, DWORD flags) {
    // Carried out on the window's thread, so that the display hears of it there.
    return static_cast<BOOL>(RunOnOwnerThread(hwnd, [=]() -> LRESULT {
        const bool ok = WithWindow(hwnd, false, [&](Window& w) {
            if ((w.ex_style & WS_EX_LAYERED) == 0) return false;
            w.layered_set = true;
            w.color_key = color_key;
            w.alpha = (flags & LWA_ALPHA) != 0 ? alpha : 255;
            w.layered_flags = flags;
            return true;
        });
        if (!ok) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        NotifyTopLevelChanged(hwnd);
        return TRUE;
    }));
}

BOOL GetLayeredWindowAttributes(HWND hwnd, DWORD* color_key, BYTE* alpha, DWORD* flags) {
    return WithWindow(hwnd, FALSE, [&](Window& w) {
        // Fails until SetLayeredWindowAttributes has succeeded once on the window, and any null
        // out-pointer is skipped.
        if ((w.ex_style & WS_EX_LAYERED) == 0 || !w.layered_set) return FALSE;
        if (color_key != nullptr) *color_key = w.color_key;
        if (alpha != nullptr) *alpha = w.alpha;
        if (flags != nullptr) *flags = w.layered_flags;
        return TRUE;
    });
}

// Apart from the screen size, the metrics are fixed numbers; an unknown index gives 0.
int GetSystemMetrics(int index) {
    switch (index) {
        case SM_CXSCREEN: return g_screenWidth.load();
        case SM_CYSCREEN: return g_screenHeight.load();
        case SM_CXVSCROLL:
        case SM_CYHSCROLL: return 17;
        case SM_CYCAPTION: return 23;
        case SM_CXBORDER:
        case SM_CYBORDER: return 1;
        case SM_CXDLGFRAME:
        case SM_CYDLGFRAME: return 3;
        case SM_CXEDGE:
        case SM_CYEDGE: return 2;
        case SM_CXICON:
        case SM_CYICON: return 32;
        case SM_CXSMICON:
        case SM_CYSMICON: return 16;
        case SM_CXDOUBLECLK:
        case SM_CYDOUBLECLK: return 4;
        default: return 0;
    }
}

namespace lumiro::platform {

// Each dimension is checked on its own and non-positive values are ignored, so SetScreenSize(0,
// 768) changes only the height.
void SetScreenSize(int width, int height) {
    if (width > 0) g_screenWidth.store(width);
    if (height > 0) g_screenHeight.store(height);
}

}  // namespace lumiro::platform
