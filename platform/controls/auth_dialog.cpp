// The printer administrator's log-in dialog: laid out and drawn in the connect dialog's look.
#include "platform/controls/auth_dialog.h"

#include <algorithm>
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
#include "platform/os/text.h"

namespace lumiro::controls {
namespace {

// Sizes in pixels.
constexpr int kWidth = 460;
constexpr int kHeight = 268;
constexpr int kTitle = 30;
constexpr int kMargin = 20;
constexpr int kLineHeight = 18;
constexpr int kLabelWidth = 90;
constexpr int kEditHeight = 24;
constexpr int kRowGap = 8;
constexpr int kFooter = 46;
constexpr int kButtonWidth = 88;
constexpr int kButtonHeight = 26;
constexpr int kButtonGap = 8;
constexpr int kFieldMaxChars = 255;  // CUPS keeps names and passwords in buffers of this order

constexpr COLORREF kBoxBorder = RGB(128, 128, 128);
constexpr COLORREF kFooterFace = RGB(240, 240, 240);
constexpr COLORREF kRetryText = RGB(192, 0, 0);

struct Dialog {
    std::wstring server;
    bool retry = false;
    platform::SpoolerCredentials* login = nullptr;
    HFONT font = nullptr;
    HBRUSH white = nullptr;
};

HWND MakeChild(HWND dialog, const wchar_t* cls, const std::wstring& text, DWORD style, RECT at, int id, HFONT font) {
    HWND child = CreateWindowExW(0, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, at.left, at.top,
                                 at.right - at.left, at.bottom - at.top, dialog,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return child;
}

void CenterOnOwner(HWND hwnd) {
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    HWND owner = GetWindow(hwnd, GW_OWNER);
    if (owner != nullptr && IsWindowVisible(owner) && !IsIconic(owner)) GetWindowRect(owner, &area);
    const int x = area.left + (area.right - area.left - kWidth) / 2;
    const int y = area.top + (area.bottom - area.top - kHeight) / 2;
    MoveWindow(hwnd, std::max(x, 0), std::max(y, 0), kWidth, kHeight, FALSE);
}

// Children in tab order: the texts, the name field, the password field, "확인", "취소".
void LayOut(HWND hwnd, Dialog* d) {
    CenterOnOwner(hwnd);
    SetWindowTextW(hwnd, AUTH_DIALOG_CAPTION);
    const int right = kWidth - kMargin;
    int top = kTitle + 12;
    MakeChild(hwnd, L"Static", AUTH_DIALOG_PROMPT, SS_LEFT | SS_NOPREFIX, {kMargin, top, right, top + 2 * kLineHeight},
              IDC_STATIC, d->font);
    top += 2 * kLineHeight + 4;
    MakeChild(hwnd, L"Static", L"서버: " + d->server, SS_LEFT | SS_NOPREFIX, {kMargin, top, right, top + kLineHeight},
              IDC_STATIC, d->font);
    top += kLineHeight + kRowGap;
    const int field = kMargin + kLabelWidth;
    const int label_dy = (kEditHeight - kLineHeight) / 2;
    MakeChild(hwnd, L"Static", L"사용자 이름:", SS_LEFT | SS_NOPREFIX,
              {kMargin, top + label_dy, field, top + label_dy + kLineHeight}, IDC_STATIC, d->font);
    HWND user = MakeChild(hwnd, L"Edit", platform::Utf8ToWide(d->login->user), WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL,
                          {field, top, right, top + kEditHeight}, AUTH_DIALOG_USER_ID, d->font);
    SendMessageW(user, EM_LIMITTEXT, kFieldMaxChars, 0);
    top += kEditHeight + kRowGap;
    MakeChild(hwnd, L"Static", L"암호:", SS_LEFT | SS_NOPREFIX,
              {kMargin, top + label_dy, field, top + label_dy + kLineHeight}, IDC_STATIC, d->font);
    HWND password = MakeChild(hwnd, L"Edit", L"", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD,
                              {field, top, right, top + kEditHeight}, AUTH_DIALOG_PASSWORD_ID, d->font);
    SendMessageW(password, EM_LIMITTEXT, kFieldMaxChars, 0);
    top += kEditHeight + 4;
    if (d->retry)
        MakeChild(hwnd, L"Static", AUTH_DIALOG_RETRY, SS_LEFT | SS_NOPREFIX, {kMargin, top, right, top + kLineHeight},
                  AUTH_DIALOG_RETRY_ID, d->font);
    const int by = kHeight - kFooter + (kFooter - kButtonHeight) / 2;
    int bx = kWidth - 12 - 2 * kButtonWidth - kButtonGap;
    MakeChild(hwnd, L"Button", L"확인", WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON,
              {bx, by, bx + kButtonWidth, by + kButtonHeight}, IDOK, d->font);
    bx += kButtonWidth + kButtonGap;
    MakeChild(hwnd, L"Button", L"취소", WS_TABSTOP | BS_PUSHBUTTON, {bx, by, bx + kButtonWidth, by + kButtonHeight},
              IDCANCEL, d->font);
    // The name is usually right (the person's own, or the one typed before): the password is what
    // is typed first.
    SetFocus(d->login->user.empty() ? user : password);
}

void Paint(HWND hwnd, const Dialog* d) {
    PAINTSTRUCT ps{};
    HDC hdc = BeginPaint(hwnd, &ps);
    if (hdc == nullptr) return;
    RECT rc{};
    GetClientRect(hwnd, &rc);
    FillSolid(hdc, rc, theme::kWindow);
    FillSolid(hdc, RECT{rc.left, rc.bottom - kFooter, rc.right, rc.bottom}, kFooterFace);
    FillSolid(hdc, RECT{rc.left, kTitle, rc.right, kTitle + 1}, theme::kGroupLine);
    DrawFrame(hdc, rc, kBoxBorder);
    HGDIOBJ old = SelectObject(hdc, d->font);
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, theme::kText);
    RECT caption{12, 1, rc.right - 12, kTitle};
    DrawTextW(hdc, AUTH_DIALOG_CAPTION, -1, &caption, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(hdc, old);
    EndPaint(hwnd, &ps);
}

std::wstring FieldText(HWND hwnd, int id) {
    std::vector<wchar_t> text(kFieldMaxChars + 1, L'\0');
    GetDlgItemTextW(hwnd, id, text.data(), static_cast<int>(text.size()));
    std::wstring out(text.data());
    std::fill(text.begin(), text.end(), L'\0');
    return out;
}

void Confirm(HWND hwnd, Dialog* d) {
    const std::wstring user = FieldText(hwnd, AUTH_DIALOG_USER_ID);
    if (user.empty()) {
        SetFocus(GetDlgItem(hwnd, AUTH_DIALOG_USER_ID));
        return;
    }
    std::wstring password = FieldText(hwnd, AUTH_DIALOG_PASSWORD_ID);
    d->login->user = platform::WideToUtf8(user);
    d->login->password = platform::WideToUtf8(password);
    std::fill(password.begin(), password.end(), L'\0');
    // The typed password leaves the field once it has been read.
    SetDlgItemTextW(hwnd, AUTH_DIALOG_PASSWORD_ID, L"");
    EndDialog(hwnd, IDOK);
}

INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    auto* d = reinterpret_cast<Dialog*>(GetWindowLongW(hwnd, DWLP_USER));
    switch (msg) {
        case WM_INITDIALOG:
            SetWindowLongW(hwnd, DWLP_USER, lparam);
            LayOut(hwnd, reinterpret_cast<Dialog*>(lparam));
            return FALSE;  // the focus is set
        case WM_ERASEBKGND:
            return TRUE;
        case WM_PAINT:
            if (d == nullptr) return FALSE;
            Paint(hwnd, d);
            return TRUE;
        case WM_CTLCOLORSTATIC:
            if (d == nullptr) return FALSE;
            SetBkMode(reinterpret_cast<HDC>(wparam), TRANSPARENT);
            if (GetDlgCtrlID(reinterpret_cast<HWND>(lparam)) == AUTH_DIALOG_RETRY_ID)
                SetTextColor(reinterpret_cast<HDC>(wparam), kRetryText);
            return reinterpret_cast<INT_PTR>(d->white);
        case WM_LBUTTONDOWN:
            if (static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lparam))) < kTitle)
                SendMessageW(hwnd, WM_NCLBUTTONDOWN, static_cast<WPARAM>(HTCAPTION), lparam);
            return TRUE;
        case WM_COMMAND:
            if (d == nullptr) return FALSE;
            if (LOWORD(wparam) == IDOK) Confirm(hwnd, d);
            else if (LOWORD(wparam) == IDCANCEL) EndDialog(hwnd, IDCANCEL);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

bool AskPrinterAdminLogin(HWND owner, const std::wstring& server, bool retry, platform::SpoolerCredentials* login) {
    RegisterControlClasses();
    Dialog d;
    d.server = server;
    d.retry = retry;
    d.login = login;
    d.font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"맑은 고딕");
    d.white = CreateSolidBrush(theme::kWindow);
    platform::DialogTemplate tmpl;
    tmpl.style = WS_POPUP | WS_VISIBLE | WS_SYSMENU | DS_MODALFRAME;
    tmpl.cx = 200;
    tmpl.cy = 100;
    tmpl.caption = AUTH_DIALOG_CAPTION;
    const INT_PTR result = DialogBoxIndirectParamW(nullptr, &tmpl, owner, DialogProc, reinterpret_cast<LPARAM>(&d));
    DeleteObject(d.font);
    DeleteObject(d.white);
    return result == IDOK;
}

}  // namespace lumiro::controls
