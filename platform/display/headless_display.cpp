// The headless backend, the injected-input helpers and window pictures.
#include "platform/display/headless_display.h"

#include <unistd.h>

#include <algorithm>

#include "platform/core/message_queue.h"
#include "platform/core/window.h"
#include "platform/core/window_pos.h"
#include "platform/display/png_writer.h"

namespace lumiro::display {

using platform::InjectMouse;
using platform::MouseAction;
using platform::MouseButton;

// Visibility is read before the lock is taken. A destroyed window fails IsWindow and is removed.
// Inserting or erasing twice leaves the set unchanged.
void HeadlessDisplay::TopLevelChanged(HWND top) {
    const bool shown = IsWindow(top) && IsWindowVisible(top);
    std::lock_guard lock(m_mutex);
    if (shown) {
        m_visible.insert(top);
    } else {
        m_visible.erase(top);
    }
}

// One increment per notification, for any window. Tests compare the count before and after an
// action to see whether anything repainted.
void HeadlessDisplay::TopLevelPixelsChanged(HWND) {
    std::lock_guard lock(m_mutex);
    ++m_pixelChanges;
}

std::vector<HWND> HeadlessDisplay::VisibleTopLevels() const {
    std::lock_guard lock(m_mutex);
    // Returns a copy made under the lock. The order is std::set's handle-value order, not stacking
    // order.
    return {m_visible.begin(), m_visible.end()};
}

unsigned long HeadlessDisplay::PixelChanges() const {
    std::lock_guard lock(m_mutex);
    return m_pixelChanges;
}

namespace {

// Injected input is routed by screen position, so client coordinates are converted through the
// window's place on screen.
POINT ToScreen(HWND hwnd, int x, int y) {
    POINT p{x, y};
    ClientToScreen(hwnd, &p);
    return p;
}

// The top-level window that holds `hwnd` (itself when it is one).
HWND TopLevelOf(HWND hwnd) {
    HWND top = hwnd;
    // Climbs while the window has the WS_CHILD style. A child whose parent is null stops the climb
    // and is returned as it is.
    while (top != nullptr && (GetWindowLongW(top, GWL_STYLE) & WS_CHILD) != 0) {
        HWND parent = GetParent(top);
        if (parent == nullptr) break;
        top = parent;
    }
    return top;
}

}  // namespace

void MouseMove(HWND hwnd, int x, int y) { InjectMouse(MouseAction::Move, MouseButton::None, ToScreen(hwnd, x, y)); }

void MouseDown(HWND hwnd, int x, int y, MouseButton button) {
    InjectMouse(MouseAction::Down, button, ToScreen(hwnd, x, y));
}

void MouseUp(HWND hwnd, int x, int y, MouseButton button) {
    InjectMouse(MouseAction::Up, button, ToScreen(hwnd, x, y));
}

void MouseWheel(HWND hwnd, int x, int y, int delta) { platform::InjectWheel(delta, ToScreen(hwnd, x, y)); }

void Click(HWND hwnd, int x, int y) {
    const POINT p = ToScreen(hwnd, x, y);
    // The move comes first so that the pointer is over the point when the press is routed.
    InjectMouse(MouseAction::Move, MouseButton::None, p);
    InjectMouse(MouseAction::Down, MouseButton::Left, p);
    InjectMouse(MouseAction::Up, MouseButton::Left, p);
}

void DoubleClick(HWND hwnd, int x, int y) {
    // This gives four button events at one point in immediate succession; the move is sent only
    // once.
    Click(hwnd, x, y);
    const POINT p = ToScreen(hwnd, x, y);
    InjectMouse(MouseAction::Down, MouseButton::Left, p);
    InjectMouse(MouseAction::Up, MouseButton::Left, p);
}

void ClickCenter(HWND hwnd) {
    RECT r{};
    GetClientRect(hwnd, &r);
    // Integer division: a client area 101 pixels wide (left 0, right 101) gives x = 50.
    Click(hwnd, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

void PressKey(UINT virtual_key) {
    platform::InjectKey(virtual_key, true);
    platform::InjectKey(virtual_key, false);
}

void TypeText(const std::wstring& text) {
    // Each WCHAR is injected on its own as a character; no key down or key up is sent.
    for (WCHAR ch : text) platform::InjectChar(ch);
}

bool CaptureWindow(HWND hwnd, platform::Surface* out) {
    if (!IsWindow(hwnd) || !IsWindowVisible(hwnd)) return false;
    const HWND top = TopLevelOf(hwnd);
    platform::Surface whole;
    // The whole top-level window is composed even for a child, because a child's pixels exist only
    // inside that composition.
    if (!platform::ComposeWindow(top, &whole)) return false;
    if (top == hwnd) {
        *out = std::move(whole);
        return true;
    }
    RECT top_rect{}, rect{};
    GetWindowRect(top, &top_rect);
    GetWindowRect(hwnd, &rect);
    // Offsets are taken from the top-level window's rectangle and clamped into the composed
    // picture. Right and bottom are clamped from left and top upward, so the size is never
    // negative. For example, a top-level at (100,50) and a child at (110,80)-(160,100) give 10,
    // 30, 60 and 50, which is a 50×20 cut.
    const int left = std::clamp<int>(rect.left - top_rect.left, 0, whole.width);
    const int top_y = std::clamp<int>(rect.top - top_rect.top, 0, whole.height);
    const int right = std::clamp<int>(rect.right - top_rect.left, left, whole.width);
    const int bottom = std::clamp<int>(rect.bottom - top_rect.top, top_y, whole.height);
    out->Resize(right - left, bottom - top_y);
    for (int y = 0; y < out->height; ++y) {
        for (int x = 0; x < out->width; ++x) out->At(x, y) = whole.At(left + x, top_y + y);
    }
    return true;
}

bool WriteWindowPng(HWND hwnd, const std::string& path, std::string* error) {
    platform::Surface picture;
    if (!CaptureWindow(hwnd, &picture)) {
        if (error != nullptr) *error = "the window is not shown";
        return false;
    }
    return WriteSurfacePng(picture, path, error);
}

bool WriteWindowPngTo(HWND hwnd, int fd, std::string* error) {
    platform::Surface picture;
    if (!CaptureWindow(hwnd, &picture)) {
        // WriteSurfacePngTo is not reached on this path, so the descriptor is closed here to keep
        // the promise that it is closed whether or not anything is written.
        if (fd >= 0) ::close(fd);
        if (error != nullptr) *error = "the window is not shown";
        return false;
    }
    return WriteSurfacePngTo(picture, fd, error);
}

void DispatchPending() {
    // Bounded, so that a window that never validates its update area cannot hang a test.
    MSG msg{};
    // Capped at 100000 messages. A WM_QUIT is posted again and the loop ends, so the caller's own
    // message loop still sees it.
    for (int i = 0; i < 100000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

}  // namespace lumiro::display
