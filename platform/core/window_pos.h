// Where windows are and whether they show: ShowWindow, SetWindowPos/MoveWindow, rectangles,
// coordinate conversion, minimising, layered-window alpha and the screen's metrics.
#pragma once

#include "platform/core/types.h"
#include "platform/core/window_styles.h"

// A window has no non-client area here: its client area is its whole window rectangle, whatever
// its caption or border styles (a backend or control draws such decoration inside).
// A child's position is relative to its parent's client area, a top-level window's is on the screen.

// Returns whether the window was visible before. Showing sends WM_SHOWWINDOW(TRUE) and, for a
// top-level window with SW_SHOW/SW_SHOWNORMAL/SW_RESTORE, activates it (WM_ACTIVATE); hiding
// sends WM_SHOWWINDOW(FALSE). SW_MINIMIZE keeps the window visible but iconic: it sends
// WM_SIZE(SIZE_MINIMIZED), deactivates it and hides it from hit-testing and the display;
// SW_RESTORE and SW_SHOWNORMAL bring it back with WM_SIZE(SIZE_RESTORED).
BOOL ShowWindow(HWND hwnd, int cmd);
// Visible when the window and all its ancestors have WS_VISIBLE.
BOOL IsWindowVisible(HWND hwnd);
BOOL IsIconic(HWND hwnd);
// Minimises the window (as SW_MINIMIZE) without destroying it.
BOOL CloseWindow(HWND hwnd);

// Moves and sizes the window: WM_GETMINMAXINFO first for a top-level window whose size changes
// (the size is then kept within ptMinTrackSize..ptMaxTrackSize), then WM_MOVE when the position
// changed and WM_SIZE when the size changed. A new size keeps the pixels that still fit and
// invalidates the whole window. SWP_SHOWWINDOW / SWP_HIDEWINDOW change visibility without
// WM_SHOWWINDOW, as on Windows. Z-order: HWND_TOP, HWND_BOTTOM or a sibling to go behind.
BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL BringWindowToTop(HWND hwnd);

// The window's rectangle on the screen.
BOOL GetWindowRect(HWND hwnd, RECT* rect);
// (0, 0, width, height).
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL ScreenToClient(HWND hwnd, POINT* point);
BOOL ClientToScreen(HWND hwnd, POINT* point);
// Converts points from one window's client coordinates to another's (null: the screen).
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);

// Needs WS_EX_LAYERED. The display applies the alpha when it presents the window; the colour key
// is kept and reported but not applied.
BOOL SetLayeredWindowAttributes(HWND hwnd, DWORD color_key, BYTE alpha, DWORD flags);
BOOL GetLayeredWindowAttributes(HWND hwnd, DWORD* color_key, BYTE* alpha, DWORD* flags);

// Screen size (1920 x 1080 unless the display backend sets another), icon sizes 32 and 16, the
// double-click square 4 x 4; 0 for other indexes.
int GetSystemMetrics(int index);

namespace lumiro::platform {
// The display backend tells the window system how large the screen is.
void SetScreenSize(int width, int height);
}  // namespace lumiro::platform
