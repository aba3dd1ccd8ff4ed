// The connect-to-printer dialog: laid out and drawn here in the message box's look, adding through
// the spooler when confirmed.
#include "platform/controls/connect_printer_dialog.h"

#include <atomic>
#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/controls/auth_dialog.h"
#include "platform/controls/control_base.h"
#include "platform/controls/control_types.h"
#include "platform/controls/controls.h"
#include "platform/controls/message_box.h"
#include "platform/controls/theme.h"
#include "platform/core/dialog.h"
#include "platform/core/input.h"
#include "platform/core/message_queue.h"
#include "platform/core/paint.h"
#include "platform/core/window.h"
#include "platform/core/window_pos.h"
#include "platform/gdi/gdi.h"
#include "platform/os/spooler.h"
#include "platform/os/spooler_limits.h"
#include "platform/os/text.h"
#include "platform/os/version.h"

namespace lumiro::controls {
namespace {

// Sizes in pixels.
constexpr int kWidth = 460;
constexpr int kHeight = 200;
constexpr int kTitle = 30;
constexpr int kMargin = 20;
constexpr int kLineHeight = 18;
constexpr int kEditHeight = 24;
constexpr int kFooter = 46;
constexpr int kButtonWidth = 88;
constexpr int kButtonHeight = 26;
constexpr int kButtonGap = 8;
constexpr int kVistaMajor = 6;
constexpr int kUrlMaxChars = 1024;  // longer text is no printer address; the field stops there
constexpr int kLoginTries = 3;      // tries at an administrator's log-in before the dialog gives up

constexpr COLORREF kBoxBorder = RGB(128, 128, 128);
constexpr COLORREF kFooterFace = RGB(240, 240, 240);

const wchar_t* const kPrompt = L"연결할 프린터의 주소를 입력하십시오.";
const wchar_t* const kExample = L"예: http://192.168.0.1:631/printers/프린터";

struct Dialog {
    HANDLE printer = nullptr;
    bool ended = false;  // "취소" or closed, while the driver prompt or the add ran
    HFONT font = nullptr;
    HBRUSH white = nullptr;
};

// How long the dialog's wait for the adding sleeps between looks at its queue.
constexpr DWORD kAddingPollMs = 10;

// An add that was abandoned: the queue it made is removed and its handle closed.
void RemoveAbandonedPrinter(HANDLE printer) {
    if (printer == nullptr) return;
    lumiro::platform::RemoveAddedQueue(printer);
    ClosePrinter(printer);
}

// Adds the printer on a thread of its own while this thread goes on dispatching its messages (the
// wizard's progress text and every other window stay alive through CUPS's and the printer's
// limits). The address field and the confirming button are disabled meanwhile, so the dialog cannot
// be confirmed twice; "취소" (and closing the dialog) sets *ended and abandons the add at once: the
// requests in flight are cut, and a queue the add made is removed, by the adding thread when it is
// still running, else by a thread of its own.
// With `login`, CUPS is asked as that user (its password is only on the adding thread meanwhile).
HANDLE AddWhileDispatching(HWND hwnd, const std::wstring& url, const lumiro::platform::SpoolerCredentials* login,
                           const bool* ended, lumiro::platform::AddOutcome* outcome, std::wstring* why) {
    struct Adding {
        std::wstring url;
        std::optional<lumiro::platform::SpoolerCredentials> login;
        lumiro::platform::SpoolerCancel cancel;
        std::mutex lock;  // guards the four fields below
        std::wstring why;
        lumiro::platform::AddOutcome outcome = lumiro::platform::AddOutcome::Failed;
        HANDLE printer = nullptr;
        bool done = false;
        bool abandoned = false;
        ~Adding() {
            if (login) std::fill(login->password.begin(), login->password.end(), '\0');
        }
    };
    auto adding = std::make_shared<Adding>();
    adding->url = url;
    if (login != nullptr) adding->login = *login;
    const int controls[] = {CONNECT_DIALOG_EDIT_ID, IDOK};
    for (int id : controls) EnableWindow(GetDlgItem(hwnd, id), FALSE);
    std::thread([adding] {
        std::wstring reason;
        lumiro::platform::AddOutcome result = lumiro::platform::AddOutcome::Failed;
        HANDLE printer = lumiro::platform::AddPrinterConnectionAs(adding->url, adding->login ? &*adding->login : nullptr,
                                                                  &result, &reason, &adding->cancel);
        bool abandoned = false;
        {
            std::lock_guard<std::mutex> hold(adding->lock);
            adding->done = true;
            abandoned = adding->abandoned;
            if (!abandoned) {
                adding->printer = printer;
                adding->outcome = result;
                adding->why = std::move(reason);
            }
        }
        if (abandoned) RemoveAbandonedPrinter(printer);
    }).detach();
    bool quit = false;
    int quit_code = 0;
    HANDLE printer = nullptr;
    *outcome = lumiro::platform::AddOutcome::Failed;
    while (true) {
        {
            std::lock_guard<std::mutex> hold(adding->lock);
            if (*ended && !adding->done) {
                adding->abandoned = true;
                adding->cancel.Cancel();
                break;
            }
            if (adding->done) {
                printer = adding->printer;
                *outcome = adding->outcome;
                *why = adding->why;
                break;
            }
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, kAddingPollMs, QS_ALLINPUT);
        MSG msg{};
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                quit = true;
                quit_code = static_cast<int>(msg.wParam);
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    if (quit) PostQuitMessage(quit_code);
    // Cancelled just as the add came back: what it made goes all the same.
    if (*ended && printer != nullptr) {
        std::thread(RemoveAbandonedPrinter, printer).detach();
        printer = nullptr;
        *outcome = lumiro::platform::AddOutcome::Failed;
    }
    if (IsWindow(hwnd))
        for (int id : controls) EnableWindow(GetDlgItem(hwnd, id), TRUE);
    return printer;
}

// CUPS refused the person: asks, up to kLoginTries times, for the name and password of someone who
// may administer printers and adds the printer again as that user. Null when the person cancels or
// every try is refused; *why then says that adding printers needs that right and names the group.
HANDLE AddAsPrinterAdmin(HWND hwnd, const Dialog* d, const std::wstring& url, std::wstring* why) {
    lumiro::platform::SpoolerCredentials login;
    login.user = lumiro::platform::LoginName();
    const std::wstring server = lumiro::platform::Utf8ToWide(lumiro::platform::SpoolerServerForPeople());
    const std::wstring refused = *why;
    for (int attempt = 0; attempt < kLoginTries; ++attempt) {
        if (!AskPrinterAdminLogin(hwnd, server, attempt > 0, &login) || !IsWindow(hwnd) || d->ended) break;
        lumiro::platform::AddOutcome outcome = lumiro::platform::AddOutcome::Failed;
        HANDLE printer = AddWhileDispatching(hwnd, url, &login, &d->ended, &outcome, why);
        std::fill(login.password.begin(), login.password.end(), '\0');
        login.password.clear();
        if (printer != nullptr || outcome != lumiro::platform::AddOutcome::RefusedForRights || !IsWindow(hwnd))
            return printer;
    }
    *why = refused;
    return nullptr;
}

bool BelowVista() {
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    return GetVersionExW(&info) && info.dwMajorVersion < kVistaMajor;
}

HWND MakeChild(HWND dialog, const wchar_t* cls, const wchar_t* text, DWORD style, int x, int y, int w, int h, int id,
               HFONT font) {
    HWND child = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, dialog,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return child;
}

void LayOut(HWND hwnd, Dialog* d) {
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    HWND owner = GetWindow(hwnd, GW_OWNER);
    if (owner != nullptr && IsWindowVisible(owner) && !IsIconic(owner)) GetWindowRect(owner, &area);
    const int x = area.left + (area.right - area.left - kWidth) / 2;
    const int y = area.top + (area.bottom - area.top - kHeight) / 2;
    MoveWindow(hwnd, x > 0 ? x : 0, y > 0 ? y : 0, kWidth, kHeight, FALSE);
    SetWindowTextW(hwnd, CONNECT_DIALOG_CAPTION);
    // Children in this order: the statics, the address field, then the confirming button (the
    // first button, and the only one with WS_GROUP), then Cancel.
    const int inner = kWidth - 2 * kMargin;
    int top = kTitle + 14;
    MakeChild(hwnd, L"Static", kPrompt, SS_LEFT | SS_NOPREFIX, kMargin, top, inner, kLineHeight, IDC_STATIC, d->font);
    top += kLineHeight;
    MakeChild(hwnd, L"Static", kExample, SS_LEFT | SS_NOPREFIX, kMargin, top, inner, kLineHeight, IDC_STATIC, d->font);
    top += kLineHeight + 8;
    HWND edit = MakeChild(hwnd, L"Edit", L"", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, kMargin, top, inner, kEditHeight,
                          CONNECT_DIALOG_EDIT_ID, d->font);
    SendMessageW(edit, EM_LIMITTEXT, kUrlMaxChars, 0);
    const int by = kHeight - kFooter + (kFooter - kButtonHeight) / 2;
    int bx = kWidth - 12 - 2 * kButtonWidth - kButtonGap;
    MakeChild(hwnd, L"Button", L"연결", WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON, bx, by, kButtonWidth, kButtonHeight,
              IDOK, d->font);
    bx += kButtonWidth + kButtonGap;
    MakeChild(hwnd, L"Button", L"취소", WS_TABSTOP | BS_PUSHBUTTON, bx, by, kButtonWidth, kButtonHeight, IDCANCEL,
              d->font);
    SetFocus(edit);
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
    DrawTextW(hdc, CONNECT_DIALOG_CAPTION, -1, &caption, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(hdc, old);
    EndPaint(hwnd, &ps);
}

// Confirmed: the driver prompt on older systems, then the spooler. Ends the dialog unless the
// address field is empty.
void Confirm(HWND hwnd, Dialog* d) {
    wchar_t url[kUrlMaxChars + 1] = {};
    GetDlgItemTextW(hwnd, CONNECT_DIALOG_EDIT_ID, url, kUrlMaxChars + 1);
    if (url[0] == L'\0') return;
    if (BelowVista() && MessageBoxW(hwnd, CONNECT_DIALOG_DRIVER_PROMPT, CONNECT_DIALOG_CAPTION,
                                    MB_OKCANCEL | MB_ICONQUESTION) != IDOK) {
        if (IsWindow(hwnd)) EndDialog(hwnd, IDCANCEL);
        return;
    }
    // The prompt's loop may have seen the dialog closed (the wizard closes it when the prompt
    // is cancelled); nothing is added then.
    if (!IsWindow(hwnd) || d->ended) return;
    std::wstring why;
    lumiro::platform::AddOutcome outcome = lumiro::platform::AddOutcome::Failed;
    d->printer = AddWhileDispatching(hwnd, url, nullptr, &d->ended, &outcome, &why);
    if (d->printer == nullptr && outcome == lumiro::platform::AddOutcome::RefusedForRights && IsWindow(hwnd) &&
        !d->ended)
        d->printer = AddAsPrinterAdmin(hwnd, d, url, &why);
    if (!IsWindow(hwnd) || d->ended) return;  // the owner went away, or "취소": the caller closes the printer
    if (d->printer == nullptr) {
        MessageBoxW(hwnd, why.c_str(), CONNECT_DIALOG_CAPTION, MB_OK | MB_ICONERROR);
        if (IsWindow(hwnd)) EndDialog(hwnd, IDCANCEL);
        return;
    }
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
            return reinterpret_cast<INT_PTR>(d->white);
        case WM_LBUTTONDOWN:
            if (static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lparam))) < kTitle)
                SendMessageW(hwnd, WM_NCLBUTTONDOWN, static_cast<WPARAM>(HTCAPTION), lparam);
            return TRUE;
        case WM_COMMAND:
            if (d == nullptr) return FALSE;
            if (LOWORD(wparam) == IDOK) Confirm(hwnd, d);
            else if (LOWORD(wparam) == IDCANCEL) {
                d->ended = true;
                EndDialog(hwnd, IDCANCEL);
            }
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace
}  // namespace lumiro::controls

HANDLE ConnectToPrinterDlg(HWND parent, DWORD) {
    using namespace lumiro::controls;
    RegisterControlClasses();
    Dialog d;
    d.font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"맑은 고딕");
    d.white = CreateSolidBrush(theme::kWindow);
    lumiro::platform::DialogTemplate tmpl;
    tmpl.style = WS_POPUP | WS_VISIBLE | WS_SYSMENU | DS_MODALFRAME;
    tmpl.cx = 200;
    tmpl.cy = 100;
    tmpl.caption = CONNECT_DIALOG_CAPTION;
    HWND owner = parent != nullptr ? GetAncestor(parent, GA_ROOT) : nullptr;
    const INT_PTR result = DialogBoxIndirectParamW(nullptr, &tmpl, owner, DialogProc, reinterpret_cast<LPARAM>(&d));
    DeleteObject(d.font);
    DeleteObject(d.white);
    if (result != IDOK && d.printer != nullptr) {
        ClosePrinter(d.printer);
        d.printer = nullptr;
    }
    return d.printer;
}
