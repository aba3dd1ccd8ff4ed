// Invalid areas and WM_PAINT: InvalidateRect, ValidateRect, GetUpdateRect, UpdateWindow.
#pragma once

#include "platform/core/types.h"

// The invalid area of a window is kept as one bounding rectangle with an erase flag. A window's
// thread retrieves WM_PAINT for it (after sent, posted and input messages) while it is visible and
// has an invalid area; BeginPaint (or DefWindowProcW) takes the area. Any thread may invalidate.
// A window starts out wholly invalid; showing it invalidates it again. Each window keeps its own
// pixels, so moving or covering a window never invalidates the ones beneath it.

// A null rectangle means the whole client area; a null window, every window.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
// The bounding rectangle of the invalid area (empty when there is none); TRUE when it is not empty.
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase);
// Sends WM_PAINT now to the window, then to its descendants, each that is visible and invalid.
BOOL UpdateWindow(HWND hwnd);
