// The "Static" class: text (left, centred, right), coloured by the parent through
// WM_CTLCOLORSTATIC; icons and bitmaps set with STM_SETIMAGE; owner-drawn statics.
#include "platform/controls/control_base.h"
#include "platform/controls/control_types.h"
#include "platform/controls/controls.h"
#include "platform/core/input.h"
#include "platform/core/paint.h"
#include "platform/core/window.h"
#include "platform/core/window_pos.h"
#include "platform/gdi/gdi.h"

namespace lumiro::controls {
namespace {

// One per Static window, reached through the StateMap.
struct StaticState {
    HFONT font = nullptr;
    HANDLE image = nullptr;  // HICON for SS_ICON, HBITMAP for SS_BITMAP
};

StateMap<StaticState>& States() {
    // Allocated on first use and reached only through this function.
    static auto* states = new StateMap<StaticState>();
    return *states;
}

UINT TextFormat(DWORD style) {
    // Tabs are always expanded. The left types wrap words, SS_SIMPLE is one line, and
    // SS_LEFTNOWORDWRAP adds nothing, so its lines neither wrap nor join.
    UINT format = DT_EXPANDTABS;
    if ((style & SS_NOPREFIX) != 0) format |= DT_NOPREFIX;
    switch (style & SS_TYPEMASK) {
        case SS_CENTER: format |= DT_CENTER | DT_WORDBREAK; break;
        case SS_RIGHT: format |= DT_RIGHT | DT_WORDBREAK; break;
        case SS_SIMPLE: format |= DT_SINGLELINE; break;
        case SS_LEFTNOWORDWRAP: break;
        default: format |= DT_WORDBREAK; break;
    }
    // These two override the type's wrapping. E.g. SS_CENTER with SS_CENTERIMAGE draws one centred
    // line in the middle of the control.
    if ((style & SS_CENTERIMAGE) != 0) format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
    if ((style & SS_ENDELLIPSIS) != 0) format = (format & ~DT_WORDBREAK) | DT_END_ELLIPSIS;
    return format;
}

void DrawImage(HDC hdc, const RECT& rc, DWORD style, HANDLE image) {
    // No image, or one whose size cannot be read, draws nothing.
    if (image == nullptr) return;
    const DWORD type = style & SS_TYPEMASK;
    int w = 0, h = 0;
    if (type == SS_ICON) {
        if (!platform::GetIconSize(static_cast<HICON>(image), &w, &h)) return;
    } else {
        BITMAP bm{};
        if (GetObjectW(image, sizeof(bm), &bm) == 0) return;
        w = bm.bmWidth;
        h = bm.bmHeight;
    }
    int x = 0, y = 0;
    // Drawn at the top-left unless SS_CENTERIMAGE, then centred in the client area. E.g. a 32x32
    // icon in a 100x40 control goes at 34,4.
    if ((style & SS_CENTERIMAGE) != 0) {
        x = (rc.right - w) / 2;
        y = (rc.bottom - h) / 2;
    }
    if (type == SS_ICON) {
        DrawIconEx(hdc, x, y, static_cast<HICON>(image), w, h, 0, nullptr, DI_NORMAL);
        return;
    }
    // The bitmap is copied at its own size from a memory DC, without scaling.
    HDC memory = CreateCompatibleDC(hdc);
    HGDIOBJ old = SelectObject(memory, image);
    BitBlt(hdc, x, y, w, h, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
}

void Paint(HWND hwnd, StaticState* state) {
    PAINTSTRUCT ps{};
    HDC hdc = BeginPaint(hwnd, &ps);
    if (hdc == nullptr) return;
    RECT rc{};
    GetClientRect(hwnd, &rc);
    const auto style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
    const DWORD type = style & SS_TYPEMASK;
    HGDIOBJ old_font = SelectObject(hdc, EffectiveFont(state->font));
    // Owner-drawn statics leave everything to the parent, the background included.
    if (type == SS_OWNERDRAW) {
        DRAWITEMSTRUCT dis{ODT_STATIC, static_cast<UINT>(GetDlgCtrlID(hwnd)), 0, ODA_DRAWENTIRE,
                           IsWindowEnabled(hwnd) ? 0u : ODS_DISABLED, hwnd, hdc, rc, 0};
        SendMessageW(GetParent(hwnd), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
    } else if (type == SS_BLACKRECT || type == SS_WHITERECT) {
        // The black and white rectangles ignore the parent's colours.
        FillSolid(hdc, rc, type == SS_BLACKRECT ? RGB(0, 0, 0) : RGB(255, 255, 255));
    } else {
        // Text and images first get the parent's colours and background brush.
        HBRUSH brush = AskParentColors(hwnd, hdc, WM_CTLCOLORSTATIC);
        FillBackground(hwnd, hdc, rc, brush);
        if (type == SS_ICON || type == SS_BITMAP) {
            DrawImage(hdc, rc, style, state->image);
        } else {
            // Disabled text is grey, overriding any colour the parent set.
            if (!IsWindowEnabled(hwnd)) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
            const int length = GetWindowTextLengthW(hwnd);
            // One extra character leaves room for the terminator; only length characters are
            // drawn.
            std::wstring text(static_cast<size_t>(length) + 1, L'\0');
            GetWindowTextW(hwnd, text.data(), length + 1);
            DrawTextW(hdc, text.c_str(), length, &rc, TextFormat(style));
        }
    }
    SelectObject(hdc, old_font);
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    // Every use of state below checks for null.
    StaticState* state = States().Track(hwnd, msg);
    switch (msg) {
        case WM_NCHITTEST:
            // Text and pictures let the mouse through to the parent unless they ask to be told.
            if ((GetWindowLongW(hwnd, GWL_STYLE) & SS_NOTIFY) == 0) return HTTRANSPARENT;
            break;
        case WM_LBUTTONDOWN:
            // Clicks never go further; the parent hears of them only with SS_NOTIFY.
            if ((GetWindowLongW(hwnd, GWL_STYLE) & SS_NOTIFY) != 0) NotifyParent(hwnd, STN_CLICKED);
            return 0;
        case WM_LBUTTONDBLCLK:
            if ((GetWindowLongW(hwnd, GWL_STYLE) & SS_NOTIFY) != 0) NotifyParent(hwnd, STN_DBLCLK);
            return 0;
        case WM_GETDLGCODE:
            return DLGC_STATIC;
        case WM_SETFONT:
            if (state != nullptr) state->font = reinterpret_cast<HFONT>(wparam);
            // Repaints only when the low word of lparam asks for it.
            if (LOWORD(static_cast<DWORD_PTR>(lparam)) != 0) InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_GETFONT:
            return state != nullptr ? reinterpret_cast<LRESULT>(state->font) : 0;
        case WM_SETTEXT: {
            // The default handling stores the new text before the repaint is requested.
            const LRESULT result = DefWindowProcW(hwnd, msg, wparam, lparam);
            InvalidateRect(hwnd, nullptr, TRUE);
            return result;
        }
        case WM_ENABLE:
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case STM_SETIMAGE:
        case STM_SETICON: {
            if (state == nullptr) return 0;
            HANDLE old = state->image;
            // STM_SETICON carries the handle in wparam and STM_SETIMAGE in lparam. The previous
            // handle is returned to the caller, not destroyed here.
            state->image = reinterpret_cast<HANDLE>(msg == STM_SETICON ? wparam : static_cast<WPARAM>(lparam));
            InvalidateRect(hwnd, nullptr, TRUE);
            return reinterpret_cast<LRESULT>(old);
        }
        case STM_GETIMAGE:
        case STM_GETICON:
            return state != nullptr ? reinterpret_cast<LRESULT>(state->image) : 0;
        case WM_ERASEBKGND:
            return 1;  // the paint fills everything
        case WM_PAINT:
            // Without state the message goes on to DefWindowProcW.
            if (state != nullptr) {
                Paint(hwnd, state);
                return 0;
            }
            break;
        default:
            break;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

}  // namespace

WNDPROC StaticWindowProc() { return StaticProc; }

}  // namespace lumiro::controls
