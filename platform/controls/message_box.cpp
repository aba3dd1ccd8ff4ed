// The message box: a modal "#32770" dialog laid out and drawn here, in the controls' look: a title
// band with the caption (drag it to move the box), the text on white, the buttons on a grey band.
#include "platform/controls/message_box.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/controls/control_base.h"
#include "platform/controls/control_types.h"
#include "platform/controls/controls.h"
#include "platform/controls/theme.h"
#include "platform/core/dialog.h"
#include "platform/core/input.h"
#include "platform/core/paint.h"
#include "platform/core/window.h"
#include "platform/core/window_pos.h"
#include "platform/gdi/gdi.h"

namespace lumiro::controls {
namespace {

// Sizes in pixels.
constexpr int BOX_TITLE = 30;
// Height of the grey band at the bottom that holds the buttons.
constexpr int BOX_FOOTER = 46;
constexpr int BOX_MARGIN = 24;
constexpr int BOX_BUTTON_WIDTH = 88;
constexpr int BOX_BUTTON_HEIGHT = 26;
constexpr int BOX_BUTTON_GAP = 8;
// The text wraps at this width.
constexpr int BOX_MAX_TEXT_WIDTH = 420;
constexpr int BOX_MIN_WIDTH = 260;
constexpr int BOX_ICON_SIZE = 32;

constexpr COLORREF BOX_BORDER = RGB(128, 128, 128);
constexpr COLORREF BOX_FOOTER_FACE = RGB(240, 240, 240);

// The id a button returns from the dialog, and its label.
struct Button {
    int id;
    const wchar_t* label;
};

// Everything one box needs, kept on MessageBoxW's stack for the whole dialog; the dialog reaches
// it through the pointer stored at WM_INITDIALOG.
struct Box {
    std::wstring text;
    std::wstring caption;
    UINT type = MB_OK;
    std::vector<Button> buttons;
    int default_id = IDOK;
    int escape_id = 0;  // what Escape, the close box and WM_CLOSE give; 0: nothing
    HFONT font = nullptr;
    HICON icon = nullptr;
    // Returned for WM_CTLCOLORSTATIC so the text control sits on the same white as the body.
    HBRUSH white = nullptr;
    // In client coordinates; set by LayOutBox and used both to paint the X and to hit-test
    // presses.
    RECT close_box{};
};

std::vector<Button> ButtonsFor(UINT type) {
    // Values of the low nibble with no case, 6 to 15, fall back to a lone OK, so the list is never
    // empty, which MessageBoxW relies on when it picks the default.
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL: return {{IDOK, L"확인"}, {IDCANCEL, L"취소"}};
        case MB_ABORTRETRYIGNORE: return {{IDABORT, L"중단"}, {IDRETRY, L"다시 시도"}, {IDIGNORE, L"무시"}};
        case MB_YESNOCANCEL: return {{IDYES, L"예"}, {IDNO, L"아니요"}, {IDCANCEL, L"취소"}};
        case MB_YESNO: return {{IDYES, L"예"}, {IDNO, L"아니요"}};
        case MB_RETRYCANCEL: return {{IDRETRY, L"다시 시도"}, {IDCANCEL, L"취소"}};
        default: return {{IDOK, L"확인"}};
    }
}

HICON IconFor(UINT type) {
    // Only the four MB_ICON values give an icon; anything else leaves none, and LayOutBox then
    // reserves no room for one.
    switch (type & MB_ICONMASK) {
        case MB_ICONHAND: return LoadIconW(nullptr, IDI_ERROR);
        case MB_ICONQUESTION: return LoadIconW(nullptr, IDI_QUESTION);
        case MB_ICONEXCLAMATION: return LoadIconW(nullptr, IDI_WARNING);
        case MB_ICONASTERISK: return LoadIconW(nullptr, IDI_INFORMATION);
        default: return nullptr;
    }
}

SIZE MeasureText(HFONT font, const std::wstring& text, int max_width) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    RECT rc{0, 0, max_width, 0};
    // DT_CALCRECT only measures: the rectangle is grown to fit the text wrapped at max_width, and
    // nothing is drawn.
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rc, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    SelectObject(dc, old);
    DeleteDC(dc);
    return SIZE{rc.right - rc.left, rc.bottom - rc.top};
}

// Sizes the box to its text and buttons, places it over its owner, and makes its children.
void LayOutBox(HWND hwnd, Box* box) {
    const SIZE text = MeasureText(box->font, box->text, BOX_MAX_TEXT_WIDTH);
    // Measured at a width it never reaches, so the caption is sized as one unwrapped line.
    const SIZE caption = MeasureText(box->font, box->caption, 10000);
    const int icon_room = box->icon != nullptr ? BOX_ICON_SIZE + 14 : 0;
    const int buttons = static_cast<int>(box->buttons.size());
    // The button row plus 12 pixels on each side, e.g. 112 for a lone button.
    const int buttons_width = buttons * BOX_BUTTON_WIDTH + (buttons - 1) * BOX_BUTTON_GAP + 2 * 12;
    // The widest of the minimum, text plus icon plus margins, the button row, and the caption plus
    // 24 plus the close box, that last capped at 640. E.g. 300-pixel text without an icon gives
    // 348.
    const int width = std::max({BOX_MIN_WIDTH, static_cast<int>(text.cx) + icon_room + 2 * BOX_MARGIN, buttons_width,
                                std::min(static_cast<int>(caption.cy > 0 ? caption.cx : 0) + 24 + BOX_TITLE, 640)});
    // The body is as tall as the taller of the text and the icon.
    const int body = std::max(static_cast<int>(text.cy), box->icon != nullptr ? BOX_ICON_SIZE : 0);
    // E.g. one line of 16-pixel text beside an icon: body 32, height 30+24+32+24+46 = 156.
    const int height = BOX_TITLE + BOX_MARGIN + body + BOX_MARGIN + BOX_FOOTER;

    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    HWND owner = GetWindow(hwnd, GW_OWNER);
    // Centred over the owner's window when it is visible and not minimized, otherwise over the
    // screen.
    if (owner != nullptr && IsWindowVisible(owner) && !IsIconic(owner)) GetWindowRect(owner, &area);
    int x = area.left + (area.right - area.left - width) / 2;
    int y = area.top + (area.bottom - area.top - height) / 2;
    // Kept on the primary screen; a box larger than the screen is pinned to its top-left corner.
    x = std::clamp(x, 0, std::max(0, GetSystemMetrics(SM_CXSCREEN) - width));
    y = std::clamp(y, 0, std::max(0, GetSystemMetrics(SM_CYSCREEN) - height));
    MoveWindow(hwnd, x, y, width, height, FALSE);
    SetWindowTextW(hwnd, box->caption.c_str());
    // A square as tall as the title band at the right end, one pixel inside the border.
    box->close_box = RECT{width - BOX_TITLE - 1, 1, width - 1, BOX_TITLE};

    // When the icon is taller than the text, the text is centred against it.
    const int text_top = BOX_TITLE + BOX_MARGIN + (body - static_cast<int>(text.cy)) / 2;
    HWND label = CreateWindowExW(0, L"Static", box->text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
                                 BOX_MARGIN + icon_room, text_top, text.cx + 1, text.cy, hwnd,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(MESSAGE_BOX_TEXT_ID)), nullptr, nullptr);
    SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(box->font), FALSE);
    // The buttons are right-aligned 12 pixels from the edge. E.g. width 348 with two buttons
    // starts at 348-12-176-8 = 152.
    int bx = width - 12 - buttons * BOX_BUTTON_WIDTH - (buttons - 1) * BOX_BUTTON_GAP;
    // Centred in the footer: (46-26)/2 = 10, so the buttons start 36 pixels above the bottom.
    const int by = height - BOX_FOOTER + (BOX_FOOTER - BOX_BUTTON_HEIGHT) / 2;
    for (size_t i = 0; i < box->buttons.size(); ++i) {
        const Button& b = box->buttons[i];
        // Each button is a tab stop, the first starts the group, and the one with the default id
        // gets the default-button style.
        const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == 0 ? WS_GROUP : 0) |
                            (b.id == box->default_id ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        HWND button = CreateWindowExW(0, L"Button", b.label, style, bx, by, BOX_BUTTON_WIDTH, BOX_BUTTON_HEIGHT, hwnd,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(b.id)), nullptr, nullptr);
        SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(box->font), FALSE);
        bx += BOX_BUTTON_WIDTH + BOX_BUTTON_GAP;
    }
}

void PaintBox(HWND hwnd, const Box* box) {
    PAINTSTRUCT ps{};
    HDC hdc = BeginPaint(hwnd, &ps);
    if (hdc == nullptr) return;
    RECT rc{};
    GetClientRect(hwnd, &rc);
    FillSolid(hdc, rc, theme::kWindow);
    RECT footer{rc.left, rc.bottom - BOX_FOOTER, rc.right, rc.bottom};
    FillSolid(hdc, footer, BOX_FOOTER_FACE);
    RECT title_line{rc.left, BOX_TITLE, rc.right, BOX_TITLE + 1};
    FillSolid(hdc, title_line, theme::kGroupLine);
    DrawFrame(hdc, rc, BOX_BORDER);

    HGDIOBJ old_font = SelectObject(hdc, box->font);
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, theme::kText);
    // The caption stops 4 pixels short of the close box and ends in an ellipsis when too long.
    RECT caption{12, 1, box->close_box.left - 4, BOX_TITLE};
    DrawTextW(hdc, box->caption.c_str(), static_cast<int>(box->caption.size()), &caption,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    SelectObject(hdc, old_font);

    // The close box: an X, grey when the box must be answered with a button.
    HPEN pen = CreatePen(PS_SOLID, 1, box->escape_id != 0 ? theme::kText : theme::kDisabledText);
    HGDIOBJ old_pen = SelectObject(hdc, pen);
    const int cx = (box->close_box.left + box->close_box.right) / 2;
    const int cy = (box->close_box.top + box->close_box.bottom) / 2;
    // LineTo stops one pixel short of its end point, so each stroke of the X runs 5 pixels either
    // side of the centre.
    MoveToEx(hdc, cx - 5, cy - 5, nullptr);
    LineTo(hdc, cx + 6, cy + 6);
    MoveToEx(hdc, cx + 5, cy - 5, nullptr);
    LineTo(hdc, cx - 6, cy + 6);
    SelectObject(hdc, old_pen);
    DeleteObject(pen);

    // The icon sits at the top-left of the body, left of the text that LayOutBox shifted right to
    // make room.
    if (box->icon != nullptr) DrawIconEx(hdc, BOX_MARGIN, BOX_TITLE + BOX_MARGIN, box->icon, BOX_ICON_SIZE, BOX_ICON_SIZE, 0, nullptr, DI_NORMAL);
    EndPaint(hwnd, &ps);
}

INT_PTR CALLBACK BoxProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    // Null until WM_INITDIALOG stores the Box, hence the null checks in the other messages.
    auto* box = reinterpret_cast<Box*>(GetWindowLongW(hwnd, DWLP_USER));
    switch (msg) {
        case WM_INITDIALOG: {
            box = reinterpret_cast<Box*>(lparam);
            SetWindowLongW(hwnd, DWLP_USER, lparam);
            LayOutBox(hwnd, box);
            SetFocus(GetDlgItem(hwnd, box->default_id));
            // FALSE tells the dialog manager not to move the focus from the default button set
            // just above.
            return FALSE;  // the focus is set
        }
        case WM_ERASEBKGND:
            // Erasing is skipped since PaintBox fills the whole client area.
            return TRUE;
        case WM_PAINT:
            if (box == nullptr) return FALSE;
            PaintBox(hwnd, box);
            return TRUE;
        case WM_CTLCOLORSTATIC:
            if (box == nullptr) return FALSE;
            SetBkMode(reinterpret_cast<HDC>(wparam), TRANSPARENT);
            SetTextColor(reinterpret_cast<HDC>(wparam), theme::kText);
            return reinterpret_cast<INT_PTR>(box->white);
        case WM_LBUTTONDOWN: {
            if (box == nullptr) return FALSE;
            // Coordinates are signed 16-bit values taken from lparam.
            const POINT pt{static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lparam))),
                           static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lparam)))};
            // A press on the close box ends with escape_id and does nothing when that is 0; a
            // press elsewhere in the title band is passed on as a caption press, so the system
            // drags the box.
            if (PtInRect(&box->close_box, pt)) {
                if (box->escape_id != 0) EndDialog(hwnd, box->escape_id);
            } else if (pt.y < BOX_TITLE) {
                SendMessageW(hwnd, WM_NCLBUTTONDOWN, static_cast<WPARAM>(HTCAPTION), lparam);
            }
            return TRUE;
        }
        case WM_COMMAND: {
            if (box == nullptr) return FALSE;
            const int id = LOWORD(wparam);
            // Only the box's own button ids end the dialog on a click.
            const bool is_button = std::any_of(box->buttons.begin(), box->buttons.end(),
                                               [id](const Button& b) { return b.id == id; });
            if (is_button && HIWORD(wparam) == BN_CLICKED) {
                EndDialog(hwnd, id);
            } else if (id == IDCANCEL && box->escape_id != 0) {  // Escape, or WM_CLOSE
                EndDialog(hwnd, box->escape_id);
            }
            return TRUE;
        }
        default:
            return FALSE;
    }
}

}  // namespace
}  // namespace lumiro::controls

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    using namespace lumiro::controls;
    // Registers the control classes so the Static and Button children can be created inside the
    // dialog.
    RegisterControlClasses();
    Box box;
    box.text = text != nullptr ? text : L"";
    box.caption = caption != nullptr ? caption : L"오류";
    box.type = type;
    box.buttons = ButtonsFor(type);
    // MB_DEFMASK shifted right by 8 gives 0, 1 or 2 for the first, second or third button, capped
    // at the last button: MB_DEFBUTTON3 with OK/Cancel picks Cancel.
    const size_t default_index = std::min<size_t>((type & MB_DEFMASK) >> 8, box.buttons.size() - 1);
    box.default_id = box.buttons[default_index].id;
    // Escape gives IDCANCEL whenever there is a Cancel button; a lone OK gives IDOK; Yes/No and
    // Abort/Retry/Ignore keep 0 and must be answered with a button.
    for (const Button& b : box.buttons) {
        if (b.id == IDCANCEL) box.escape_id = IDCANCEL;
    }
    if (box.buttons.size() == 1 && box.buttons[0].id == IDOK) box.escape_id = IDOK;
    box.font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"맑은 고딕");
    box.icon = IconFor(type);
    box.white = CreateSolidBrush(theme::kWindow);

    lumiro::platform::DialogTemplate tmpl;
    tmpl.style = WS_POPUP | WS_SYSMENU | DS_MODALFRAME;
    // A placeholder size: LayOutBox moves and resizes the box at WM_INITDIALOG.
    tmpl.cx = 200;
    tmpl.cy = 100;
    tmpl.caption = box.caption;
    // The box is owned by the owner's top-level window, not by a child control.
    HWND top_owner = owner != nullptr ? GetAncestor(owner, GA_ROOT) : nullptr;
    const INT_PTR result = DialogBoxIndirectParamW(nullptr, &tmpl, top_owner, BoxProc, reinterpret_cast<LPARAM>(&box));
    // The font, brush and icon are freed only after the dialog has ended, because the box and its
    // children use them until then.
    DeleteObject(box.font);
    DeleteObject(box.white);
    if (box.icon != nullptr) DestroyIcon(box.icon);
    // A failed dialog returns -1 and is reported as 0, like any non-positive result.
    return result > 0 ? static_cast<int>(result) : 0;
}
