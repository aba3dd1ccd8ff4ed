// The painting parent window: its face colour rides in the window's user data.
#include "tests/testkit/painting_window.h"

#include "platform/core/paint.h"
#include "platform/core/window.h"
#include "platform/core/window_pos.h"
#include "platform/core/window_styles.h"
#include "platform/gdi/gdi.h"
#include "tests/testkit/probe_window.h"

namespace testkit {
namespace {

LRESULT CALLBACK PaintingProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_ERASEBKGND) return 1;
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps{};
        HDC hdc = BeginPaint(hwnd, &ps);
        RECT rc{};
        GetClientRect(hwnd, &rc);
        HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)));
        FillRect(hdc, &rc, brush);
        DeleteObject(brush);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

}  // namespace

HWND MakePaintingWindow(COLORREF face, int x, int y, int w, int h, LPCWSTR title, DWORD ex_style) {
    if (!RegisterTestClass(PAINTING_WINDOW_CLASS, PaintingProc)) return nullptr;
    // Made hidden, so that the first paint already has the face colour, then shown.
    HWND hwnd = CreateWindowExW(ex_style, PAINTING_WINDOW_CLASS, title, WS_POPUP, x, y, w, h, nullptr, nullptr, nullptr, nullptr);
    if (hwnd == nullptr) return nullptr;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, static_cast<LONG_PTR>(face));
    ShowWindow(hwnd, SW_SHOW);
    return hwnd;
}

}  // namespace testkit
