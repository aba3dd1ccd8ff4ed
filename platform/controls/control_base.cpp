// Fonts, parent colours, see-through backgrounds and notifications shared by the controls.
#include "platform/controls/control_base.h"

#include <algorithm>
#include <vector>

#include "platform/core/display_bridge.h"
#include "platform/core/window.h"
#include "platform/core/window_pos.h"
#include "platform/gdi/gdi.h"

namespace lumiro::controls {

// When WM_SETFONT never supplied a font, or supplied null, the stock default GUI font stands in,
// so a control always has a font to select.
HFONT EffectiveFont(HFONT font) {
    return font != nullptr ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

HBRUSH AskParentColors(HWND hwnd, HDC hdc, UINT ctlcolor_msg) {
    // Edit-like messages get the window colour as their default background; statics, buttons and
    // dialogs get the button face. Each default is set before the parent is asked, so a parent
    // that only changes the text colour still leaves a sensible background colour.
    const bool static_like = ctlcolor_msg == WM_CTLCOLORSTATIC || ctlcolor_msg == WM_CTLCOLORBTN ||
                             ctlcolor_msg == WM_CTLCOLORDLG;
    SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(hdc, GetSysColor(static_like ? COLOR_BTNFACE : COLOR_WINDOW));
    SetBkMode(hdc, OPAQUE);
    HWND parent = GetParent(hwnd);
    // With no parent there is nobody to ask, and callers then fall back to their own system-colour
    // brush.
    if (parent == nullptr) return nullptr;
    return reinterpret_cast<HBRUSH>(
        SendMessageW(parent, ctlcolor_msg, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(hwnd)));
}

bool IsHollowBrush(HBRUSH brush) { return brush != nullptr && brush == GetStockObject(HOLLOW_BRUSH); }

void FillBackground(HWND hwnd, HDC hdc, const RECT& rect, HBRUSH brush) {
    if (!IsHollowBrush(brush)) {
        // A null brush means the parent chose none, so the button face is used; the colour index
        // plus one is the system-colour brush value that FillRect accepts.
        FillRect(hdc, &rect, brush != nullptr ? brush : reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
        return;
    }
    // A hollow brush asks for the parent to show through. Each window keeps its own pixels, so
    // copy the parent's pixels beneath the control (what the parent last painted there).
    HWND parent = GetParent(hwnd);
    platform::Surface* beneath = parent != nullptr ? platform::WindowSurface(parent) : nullptr;
    const int w = rect.right - rect.left;
    const int h = rect.bottom - rect.top;
    if (beneath == nullptr || w <= 0 || h <= 0) return;
    POINT origin{rect.left, rect.top};
    // The control's top-left is mapped to parent coordinates so that it can index the parent's
    // surface.
    MapWindowPoints(hwnd, parent, &origin, 1);
    // What lies outside the parent's pixels stays the face colour.
    std::vector<std::uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h), 0xF0F0F0);
    // Clips the copy to the parent's surface. For example, origin.x = -5, w = 20 and a surface 100
    // wide give x0 = 5 and x1 = min(20, 105) = 20, so the first five columns keep the face colour.
    const int x0 = std::max(0, -origin.x), x1 = std::min(w, beneath->width - origin.x);
    const int y0 = std::max(0, -origin.y), y1 = std::min(h, beneath->height - origin.y);
    for (int y = y0; y < y1 && x0 < x1; ++y) {
        std::copy_n(&beneath->At(origin.x + x0, origin.y + y), x1 - x0, &pixels[static_cast<size_t>(y) * w + x0]);
    }
    HBITMAP bitmap = platform::CreateBitmapFromPixels(w, h, pixels);
    HDC memory = CreateCompatibleDC(hdc);
    HGDIOBJ old = SelectObject(memory, bitmap);
    // The bitmap and memory DC are made and freed on every fill, so nothing is kept between
    // paints.
    BitBlt(hdc, rect.left, rect.top, w, h, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(bitmap);
}

void NotifyParent(HWND hwnd, WORD code) {
    HWND parent = GetParent(hwnd);
    if (parent == nullptr) return;
    // The id is cut to a WORD, so only the low 16 bits of a control id reach the parent.
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(hwnd)), code),
                 reinterpret_cast<LPARAM>(hwnd));
}

void FillSolid(HDC hdc, const RECT& rect, COLORREF colour) {
    // The brush is created and deleted on each call, so callers may pass any colour without
    // freeing anything.
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(hdc, &rect, brush);
    DeleteObject(brush);
}

void DrawFrame(HDC hdc, const RECT& rect, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FrameRect(hdc, &rect, brush);
    DeleteObject(brush);
}

}  // namespace lumiro::controls
