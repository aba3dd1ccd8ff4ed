// The shared look of our own modal dialogs: template, placement, footer buttons, face and caption.
#include "platform/controls/dialog_frame.h"

#include <algorithm>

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

// The footer buttons share one size, and the gap lies only between the two of them.
constexpr int FRAME_BUTTON_WIDTH = 88;
constexpr int FRAME_BUTTON_HEIGHT = 26;
constexpr int FRAME_BUTTON_GAP = 8;
constexpr int FRAME_FOOTER_RIGHT = 12;  // from the last button to the dialog's right edge
constexpr int FRAME_CAPTION_INSET = 12;

constexpr COLORREF FRAME_BORDER = RGB(128, 128, 128);
constexpr COLORREF FRAME_FOOTER_FACE = RGB(240, 240, 240);

// Paints the whole face itself, which is why WM_ERASEBKGND is answered without erasing. The footer
// and the one-pixel line under the caption band are filled after the white face so that they lie
// on top of it. The border is drawn last so that nothing covers it.
void PaintFrame(HWND dialog, const FrameResources& frame, const wchar_t* caption) {
    PAINTSTRUCT ps{};
    HDC hdc = BeginPaint(dialog, &ps);
    if (hdc == nullptr) return;
    RECT rc{};
    GetClientRect(dialog, &rc);
    FillSolid(hdc, rc, theme::kWindow);
    FillSolid(hdc, RECT{rc.left, rc.bottom - FRAME_FOOTER, rc.right, rc.bottom}, FRAME_FOOTER_FACE);
    FillSolid(hdc, RECT{rc.left, FRAME_TITLE, rc.right, FRAME_TITLE + 1}, theme::kGroupLine);
    DrawFrame(hdc, rc, FRAME_BORDER);
    HGDIOBJ old = SelectObject(hdc, frame.Font());
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, theme::kText);
    RECT band{FRAME_CAPTION_INSET, 1, rc.right - FRAME_CAPTION_INSET, FRAME_TITLE};
    // The caption is drawn on one line, vertically centred in the band, with the 12-pixel inset on
    // both sides.
    DrawTextW(hdc, caption, -1, &band, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(hdc, old);
    EndPaint(dialog, &ps);
}

}  // namespace

// A negative height asks for a character height of 12 pixels rather than a cell height. Both
// objects live exactly as long as this object.
FrameResources::FrameResources()
    : m_font(CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"맑은 고딕")),
      m_white(CreateSolidBrush(theme::kWindow)) {}

FrameResources::~FrameResources() {
    DeleteObject(m_font);
    DeleteObject(m_white);
}

// The control classes are registered first, so that the layout can create "Button" and "Edit"
// children. The call does not return until the dialog ends, and its result is whatever the
// procedure passed to EndDialog.
INT_PTR RunFramedDialog(HWND owner, const wchar_t* caption, DLGPROC proc, LPARAM param) {
    RegisterControlClasses();
    platform::DialogTemplate tmpl;
    tmpl.style = WS_POPUP | WS_VISIBLE | WS_SYSMENU | DS_MODALFRAME;
    // Placeholder size: the dialog sets its own in pixels when it lays itself out.
    tmpl.cx = 200;
    tmpl.cy = 100;
    tmpl.caption = caption;
    return DialogBoxIndirectParamW(nullptr, &tmpl, owner, proc, param);
}

HWND MakeFrameChild(HWND dialog, const wchar_t* cls, const std::wstring& text, DWORD style, RECT at, int id,
                    HFONT font) {
    // For a child window the menu argument carries the control id, hence the cast through INT_PTR.
    HWND child = CreateWindowExW(0, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, at.left, at.top,
                                 at.right - at.left, at.bottom - at.top, dialog,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    // FALSE: the font is set without a redraw, since the dialog paints after its layout anyway.
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return child;
}

void PlaceFramedDialog(HWND dialog, int width, int height, const wchar_t* caption) {
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    HWND owner = GetWindow(dialog, GW_OWNER);
    // The dialog is centred on the owner only when the owner is shown and not minimised; otherwise
    // it is centred on the whole primary screen.
    if (owner != nullptr && IsWindowVisible(owner) && !IsIconic(owner)) GetWindowRect(owner, &area);
    // Example: an owner spanning x 100 to 900 and a dialog 400 wide give x = 100 + (800 - 400) / 2
    // = 300. A dialog wider than its owner near the screen's left edge would get a negative x,
    // which the std::max in the MoveWindow call then lifts to 0.
    const int x = area.left + (area.right - area.left - width) / 2;
    const int y = area.top + (area.bottom - area.top - height) / 2;
    MoveWindow(dialog, std::max(x, 0), std::max(y, 0), width, height, FALSE);
    SetWindowTextW(dialog, caption);
}

void MakeFooterButtons(HWND dialog, const wchar_t* confirm, HFONT font) {
    RECT rc{};
    GetClientRect(dialog, &rc);
    // The buttons are centred vertically in the footer: (46 - 26) / 2 = 10, so top = bottom - 36.
    const int top = rc.bottom - FRAME_FOOTER + (FRAME_FOOTER - FRAME_BUTTON_HEIGHT) / 2;
    // Both buttons are placed from the right. For a client area 400 wide, left = 400 - 12 - 176 -
    // 8 = 204; the second button then spans 300 to 388, leaving 12 pixels to the edge.
    int left = rc.right - FRAME_FOOTER_RIGHT - 2 * FRAME_BUTTON_WIDTH - FRAME_BUTTON_GAP;
    MakeFrameChild(dialog, L"Button", confirm, WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON,
                   {left, top, left + FRAME_BUTTON_WIDTH, top + FRAME_BUTTON_HEIGHT}, IDOK, font);
    left += FRAME_BUTTON_WIDTH + FRAME_BUTTON_GAP;
    MakeFrameChild(dialog, L"Button", L"취소", WS_TABSTOP | BS_PUSHBUTTON,
                   {left, top, left + FRAME_BUTTON_WIDTH, top + FRAME_BUTTON_HEIGHT}, IDCANCEL, font);
}

bool FrameMessage(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam, const FrameResources& frame,
                  const wchar_t* caption, INT_PTR* answer) {
    switch (msg) {
        // Answering TRUE without erasing avoids a flash, because WM_PAINT covers every pixel.
        case WM_ERASEBKGND:
            *answer = TRUE;
            return true;
        case WM_PAINT:
            PaintFrame(dialog, frame, caption);
            *answer = TRUE;
            return true;
        case WM_CTLCOLORSTATIC:
            SetBkMode(reinterpret_cast<HDC>(wparam), TRANSPARENT);
            SetTextColor(reinterpret_cast<HDC>(wparam), theme::kText);
            *answer = reinterpret_cast<INT_PTR>(frame.White());
            return true;
        case WM_LBUTTONDOWN:
            // The y coordinate is read as a signed short. A press above the band's bottom is
            // passed on as a press on the caption, so the window system moves the dialog.
            if (static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lparam))) < FRAME_TITLE)
                SendMessageW(dialog, WM_NCLBUTTONDOWN, static_cast<WPARAM>(HTCAPTION), lparam);
            *answer = TRUE;
            return true;
        default:
            // False leaves the message to the dialog's own procedure.
            return false;
    }
}

}  // namespace lumiro::controls
