// The "Button" class: push and default push buttons, group boxes, check boxes and radio buttons;
// BN_CLICKED when a press is released over the button (mouse or space bar) or on BM_CLICK.
#include <algorithm>
#include <string>

#include "platform/controls/control_base.h"
#include "platform/controls/control_types.h"
#include "platform/controls/controls.h"
#include "platform/controls/theme.h"
#include "platform/core/input.h"
#include "platform/core/paint.h"
#include "platform/core/window.h"
#include "platform/core/window_pos.h"
#include "platform/gdi/gdi.h"

namespace lumiro::controls {
namespace {

// One per button window, held in States() under its handle.
struct ButtonState {
    HFONT font = nullptr;
    bool tracking = false;  // a press began on the button and has not been released
    bool pushed = false;    // drawn pressed: tracking with the pointer over the button
    bool focused = false;
    // Holds BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE. It is kept for every type, but only
    // check-like types draw it.
    WPARAM check = BST_UNCHECKED;
};

// Allocated once and never deleted, so no destructor runs on the map at exit.
StateMap<ButtonState>& States() {
    static auto* states = new StateMap<ButtonState>();
    return *states;
}

// The type is read from the style on every call rather than cached, because BM_SETSTYLE can change
// it.
DWORD TypeOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)) & BS_TYPEMASK; }

bool IsCheckLike(DWORD type) {
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON || type == BS_3STATE ||
           type == BS_AUTO3STATE || type == BS_AUTORADIOBUTTON;
}

// Asks for length + 1 characters to leave room for the terminator, then resize drops the
// terminator again.
std::wstring TextOf(HWND hwnd) {
    const int length = GetWindowTextLengthW(hwnd);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    GetWindowTextW(hwnd, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    return text;
}

// Repaints only on a change, so repeated WM_MOUSEMOVE messages over the button do not invalidate
// it again and again.
void SetPushed(HWND hwnd, ButtonState* s, bool pushed) {
    if (s->pushed == pushed) return;
    s->pushed = pushed;
    InvalidateRect(hwnd, nullptr, FALSE);
}

// The press ended over the button: auto check boxes and radio buttons change, the parent is told.
void Clicked(HWND hwnd, ButtonState* s) {
    const DWORD type = TypeOf(hwnd);
    if (type == BS_AUTOCHECKBOX) s->check = s->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
    // Cycles through three states: unchecked (0), then checked (1), then indeterminate (2), then
    // back to 0.
    if (type == BS_AUTO3STATE) s->check = (s->check + 1) % 3;
    if (type == BS_AUTORADIOBUTTON) s->check = BST_CHECKED;
    if (IsCheckLike(type)) InvalidateRect(hwnd, nullptr, FALSE);
    // Every type notifies its parent, push buttons included. The check state changes first, so a
    // parent that sends BM_GETCHECK from its BN_CLICKED handler sees the new value.
    NotifyParent(hwnd, BN_CLICKED);
}

void PaintPush(HWND hwnd, HDC hdc, const RECT& rc, const ButtonState* s, DWORD type) {
    const bool enabled = IsWindowEnabled(hwnd) != FALSE;
    COLORREF face = theme::kButtonFace;
    COLORREF border = type == BS_DEFPUSHBUTTON ? theme::kDefaultButtonBorder : theme::kButtonBorder;
    // Precedence of the colours: disabled beats pressed, and pressed beats default.
    if (!enabled) {
        face = theme::kDisabledFace;
        border = theme::kDisabledBorder;
    } else if (s->pushed) {
        face = theme::kButtonPressedFace;
        border = theme::kButtonPressedBorder;
    }
    FillSolid(hdc, rc, face);
    DrawFrame(hdc, rc, border);
    // The double border marks the default button only while it is enabled and not pressed.
    if (enabled && type == BS_DEFPUSHBUTTON && !s->pushed) {
        RECT inner = rc;
        InflateRect(&inner, -1, -1);
        DrawFrame(hdc, inner, border);
    }
    if (s->focused && enabled) {
        RECT focus = rc;
        // Inset by 3 so the focus rectangle sits inside the double border.
        InflateRect(&focus, -3, -3);
        DrawFocusRect(hdc, &focus);
    }
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, enabled ? theme::kText : theme::kDisabledText);
    RECT text_rc = rc;
    const std::wstring text = TextOf(hwnd);
    // DT_VCENTER takes effect only together with DT_SINGLELINE.
    DrawTextW(hdc, text.c_str(), static_cast<int>(text.size()), &text_rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void PaintGroupBox(HWND hwnd, HDC hdc, const RECT& rc) {
    // The parent's WM_CTLCOLORSTATIC reply sets up the DC's colours. The brush it returns is kept
    // for cutting the gap in the frame line.
    HBRUSH brush = AskParentColors(hwnd, hdc, WM_CTLCOLORSTATIC);
    // The inside of a group box shows its parent, as Windows leaves it unpainted.
    FillBackground(hwnd, hdc, rc, static_cast<HBRUSH>(GetStockObject(HOLLOW_BRUSH)));
    const std::wstring text = TextOf(hwnd);
    SIZE extent{0, 0};
    // The height of "Ag" gives the font's line height. The frame line runs through its middle:
    // with a height of 16, for example, the line is drawn at y = 8.
    GetTextExtentPoint32W(hdc, L"Ag", 2, &extent);
    const int line_y = extent.cy / 2;
    RECT frame{rc.left, rc.top + line_y, rc.right, rc.bottom};
    DrawFrame(hdc, frame, theme::kGroupLine);
    if (text.empty()) return;
    RECT text_rc{rc.left + 8, rc.top, rc.right - 8, rc.top + extent.cy};
    DrawTextW(hdc, text.c_str(), static_cast<int>(text.size()), &text_rc, DT_CALCRECT | DT_SINGLELINE);
    // Cut the top line where the text stands: with the parent's brush, or its own pixels.
    RECT gap{text_rc.left - 2, rc.top, std::min<LONG>(text_rc.right + 2, rc.right - 1), rc.top + extent.cy};
    // A solid brush from the parent fills the gap. A null or hollow brush makes the gap show the
    // parent's own pixels instead.
    if (brush != nullptr && !IsHollowBrush(brush)) {
        FillRect(hdc, &gap, brush);
    } else {
        FillBackground(hwnd, hdc, gap, static_cast<HBRUSH>(GetStockObject(HOLLOW_BRUSH)));
    }
    if (!IsWindowEnabled(hwnd)) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
    DrawTextW(hdc, text.c_str(), static_cast<int>(text.size()), &text_rc, DT_SINGLELINE);
}

void PaintCheck(HWND hwnd, HDC hdc, const RECT& rc, const ButtonState* s, DWORD type) {
    HBRUSH brush = AskParentColors(hwnd, hdc, WM_CTLCOLORSTATIC);
    FillBackground(hwnd, hdc, rc, brush);
    const bool enabled = IsWindowEnabled(hwnd) != FALSE;
    const int box = 13;
    // Centres the 13-pixel box vertically. In a client area 20 high, for example, top is (20 − 13)
    // / 2 = 3.
    const int top = (rc.bottom - rc.top - box) / 2;
    RECT mark{rc.left, top, rc.left + box, top + box};
    FillSolid(hdc, mark, s->pushed ? theme::kButtonPressedFace : theme::kWindow);
    DrawFrame(hdc, mark, enabled ? RGB(51, 51, 51) : theme::kDisabledBorder);
    const bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
    const COLORREF ink = enabled ? RGB(51, 51, 51) : theme::kDisabledText;
    if (s->check == BST_CHECKED && radio) {
        // Inset by 4, the radio dot is a 5 × 5 square.
        RECT dot{mark.left + 4, mark.top + 4, mark.right - 4, mark.bottom - 4};
        FillSolid(hdc, dot, ink);
    } else if (s->check == BST_CHECKED) {
        HPEN pen = CreatePen(PS_SOLID, 1, ink);
        HGDIOBJ old = SelectObject(hdc, pen);
        // Each pass draws a two-segment tick, going down from (3, 6) to (5, 8), then up to (10,
        // 3). The second pass repeats it one pixel lower.
        for (int d = 0; d < 2; ++d) {  // a tick, two pixels thick
            MoveToEx(hdc, mark.left + 3, mark.top + 6 + d, nullptr);
            LineTo(hdc, mark.left + 5, mark.top + 8 + d);
            LineTo(hdc, mark.left + 10, mark.top + 3 + d);
        }
        SelectObject(hdc, old);
        DeleteObject(pen);
    } else if (s->check == BST_INDETERMINATE) {
        // Inset by 3, the indeterminate mark is a 7 × 7 square.
        RECT fill{mark.left + 3, mark.top + 3, mark.right - 3, mark.bottom - 3};
        FillSolid(hdc, fill, ink);
    }
    if (!enabled) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
    RECT text_rc{rc.left + box + 4, rc.top, rc.right, rc.bottom};
    const std::wstring text = TextOf(hwnd);
    DrawTextW(hdc, text.c_str(), static_cast<int>(text.size()), &text_rc, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    if (s->focused) {
        // DT_CALCRECT shrinks text_rc to the text's own extent, so the focus rectangle hugs the
        // caption rather than the whole button.
        DrawTextW(hdc, text.c_str(), static_cast<int>(text.size()), &text_rc, DT_CALCRECT | DT_SINGLELINE);
        InflateRect(&text_rc, 1, 1);
        DrawFocusRect(hdc, &text_rc);
    }
}

void Paint(HWND hwnd, ButtonState* s) {
    PAINTSTRUCT ps{};
    HDC hdc = BeginPaint(hwnd, &ps);
    if (hdc == nullptr) return;
    RECT rc{};
    GetClientRect(hwnd, &rc);
    // The font is selected once for every branch, including owner draw, and restored before
    // EndPaint.
    HGDIOBJ old_font = SelectObject(hdc, EffectiveFont(s->font));
    const DWORD type = TypeOf(hwnd);
    if (type == BS_GROUPBOX) {
        PaintGroupBox(hwnd, hdc, rc);
    } else if (IsCheckLike(type)) {
        PaintCheck(hwnd, hdc, rc, s, type);
    } else if (type == BS_OWNERDRAW) {
        // An owner-draw button draws nothing itself. The parent gets WM_DRAWITEM with the pressed,
        // focused and disabled state folded into itemState.
        UINT state = (s->pushed ? ODS_SELECTED : 0u) | (s->focused ? ODS_FOCUS : 0u) |
                     (IsWindowEnabled(hwnd) ? 0u : ODS_DISABLED);
        DRAWITEMSTRUCT dis{ODT_BUTTON, static_cast<UINT>(GetDlgCtrlID(hwnd)), 0, ODA_DRAWENTIRE, state, hwnd, hdc, rc, 0};
        SendMessageW(GetParent(hwnd), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
    } else {
        PaintPush(hwnd, hdc, rc, s, type);
    }
    SelectObject(hdc, old_font);
    EndPaint(hwnd, &ps);
}

LRESULT OnMouse(HWND hwnd, ButtonState* s, UINT msg, WPARAM wparam, LPARAM lparam) {
    // Group boxes take no part in pressing.
    if (TypeOf(hwnd) == BS_GROUPBOX) return 0;
    RECT rc{};
    GetClientRect(hwnd, &rc);
    // Casting through short keeps coordinates signed. While the mouse is captured, a pointer left
    // of the button arrives as 0xFFFB, which reads as −5, so it falls outside the rectangle.
    const POINT pt{static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lparam))),
                   static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lparam)))};
    const bool inside = PtInRect(&rc, pt) != FALSE;
    switch (msg) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            // Taking the focus notifies the parent, which may destroy this button: the state is
            // looked up again rather than used through a pointer that may dangle.
            SetFocus(hwnd);
            s = States().Find(hwnd);
            if (s == nullptr) return 0;
            s->tracking = true;
            SetPushed(hwnd, s, true);
            // A press that a program posts (no button really down) gets no capture: its release
            // comes as a message too, and a capture would hold every later mouse message.
            if ((wparam & MK_LBUTTON) != 0) SetCapture(hwnd);
            return 0;
        case WM_MOUSEMOVE:
            // The pressed look follows the pointer only while this button holds the capture, so a
            // press that a program posted does not follow it.
            if (s->tracking && GetCapture() == hwnd) SetPushed(hwnd, s, inside);
            return 0;
        case WM_LBUTTONUP: {
            // A release that no press on this button began is ignored.
            if (!s->tracking) return 0;
            const bool was_pushed = s->pushed;
            s->tracking = false;
            SetPushed(hwnd, s, false);
            if (GetCapture() == hwnd) ReleaseCapture();
            // Clicks only when the button was drawn pressed and the release lands inside it.
            // Moving out and releasing cancels the click.
            if (was_pushed && inside) Clicked(hwnd, s);
            return 0;
        }
        default:
            return 0;
    }
}

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    ButtonState* s = States().Track(hwnd, msg);
    if (s == nullptr) return DefWindowProcW(hwnd, msg, wparam, lparam);
    switch (msg) {
        case WM_NCHITTEST:
            // A group box lets the mouse through to the windows beneath its frame.
            if (TypeOf(hwnd) == BS_GROUPBOX) return HTTRANSPARENT;
            break;
        case WM_GETDLGCODE: {
            const DWORD type = TypeOf(hwnd);
            if (type == BS_GROUPBOX) return DLGC_STATIC;
            // The default-push flags let the dialog manager move the default look between buttons.
            // DLGC_RADIOBUTTON lets it step through a group with the arrow keys.
            if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
            if (type == BS_PUSHBUTTON || type == BS_OWNERDRAW) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
            if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) return DLGC_BUTTON | DLGC_RADIOBUTTON;
            return DLGC_BUTTON;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_MOUSEMOVE:
        case WM_LBUTTONUP:
            return OnMouse(hwnd, s, msg, wparam, lparam);
        case WM_CAPTURECHANGED:
            // Losing the capture to another window cancels a press without a click. Releasing the
            // capture on its own goes through WM_LBUTTONUP, which has already cleared tracking.
            if (s->tracking && reinterpret_cast<HWND>(lparam) != hwnd) {
                s->tracking = false;
                SetPushed(hwnd, s, false);
            }
            return 0;
        case WM_KEYDOWN:
            if (wparam == VK_SPACE && TypeOf(hwnd) != BS_GROUPBOX) {
                s->tracking = true;
                SetPushed(hwnd, s, true);
                return 0;
            }
            break;
        case WM_KEYUP:
            // A space press clicks on release with no check of the pointer's position. A space
            // released after the press was cancelled (for example by losing focus) does nothing.
            if (wparam == VK_SPACE && s->tracking) {
                s->tracking = false;
                const bool was_pushed = s->pushed;
                SetPushed(hwnd, s, false);
                if (was_pushed) Clicked(hwnd, s);
                return 0;
            }
            break;
        case WM_SETFOCUS:
            s->focused = true;
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_KILLFOCUS:
            s->focused = false;
            // Losing the focus ends any press, mouse or key, without a click. The fields are set
            // directly, and the InvalidateRect below repaints them.
            s->tracking = false;
            s->pushed = false;
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case BM_CLICK:
            // Bypasses tracking altogether, but does nothing on a disabled button.
            if (IsWindowEnabled(hwnd)) Clicked(hwnd, s);
            return 0;
        case BM_GETCHECK:
            return static_cast<LRESULT>(s->check);
        case BM_SETCHECK:
            // Any value above BST_INDETERMINATE (2) becomes checked. For example, a wparam of 5
            // stores BST_CHECKED.
            s->check = wparam > BST_INDETERMINATE ? BST_CHECKED : wparam;
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case BM_GETSTATE:
            return static_cast<LRESULT>(s->check) | (s->pushed ? BST_PUSHED : 0) | (s->focused ? BST_FOCUS : 0);
        case BM_SETSTATE:
            SetPushed(hwnd, s, wparam != 0);
            return 0;
        case BM_SETSTYLE: {
            const auto style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
            // Only the type bits are replaced; every other style bit is kept. The button is
            // repainted only when lparam asks for it.
            SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG_PTR>((style & ~BS_TYPEMASK) | (wparam & BS_TYPEMASK)));
            if (lparam != 0) InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        }
        case WM_SETFONT:
            s->font = reinterpret_cast<HFONT>(wparam);
            // The low word of lparam is the redraw flag.
            if (LOWORD(static_cast<DWORD_PTR>(lparam)) != 0) InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(s->font);
        case WM_SETTEXT: {
            // The default handling stores the text first, so the repaint that follows reads the
            // new caption.
            const LRESULT result = DefWindowProcW(hwnd, msg, wparam, lparam);
            InvalidateRect(hwnd, nullptr, TRUE);
            return result;
        }
        case WM_ENABLE:
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_ERASEBKGND:
            // Each paint routine covers the client area itself, so erasing first would only make
            // the button flicker.
            return 1;
        case WM_PAINT:
            Paint(hwnd, s);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

}  // namespace

WNDPROC ButtonWindowProc() { return ButtonProc; }

}  // namespace lumiro::controls
