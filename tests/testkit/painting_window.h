// The parent window of page and picture tests: a visible popup that paints its whole client area
// in one colour, as the wizard's main window paints its face, and erases nothing on its own.
#pragma once

#include "platform/core/types.h"
#include "platform/gdi/gdi_types.h"

namespace testkit {

// The window class of those windows (registered by the first MakePaintingWindow); a window made
// of it directly paints black.
inline constexpr wchar_t PAINTING_WINDOW_CLASS[] = L"TestkitPaintingWindow";

// A WS_POPUP | WS_VISIBLE window at (x, y) of w x h in colour `face`, with `title` as its text;
// the caller destroys it. `ex_style` is added to its extended style (WS_EX_LAYERED for a main
// window like the wizard's).
HWND MakePaintingWindow(COLORREF face, int x, int y, int w, int h, LPCWSTR title = L"", DWORD ex_style = 0);

}  // namespace testkit
