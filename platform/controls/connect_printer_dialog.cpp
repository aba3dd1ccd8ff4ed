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
#include "platform/controls/control_types.h"
#include "platform/controls/controls.h"
#include "platform/controls/dialog_frame.h"
#include "platform/controls/message_box.h"
#include "platform/core/dialog.h"
#include "platform/core/input.h"
#include "platform/core/message_queue.h"
#include "platform/core/window.h"
#include "platform/os/spooler.h"
#include "platform/os/text.h"
#include "platform/os/version.h"

namespace lumiro::controls {
namespace {

constexpr int kWidth = 460;
constexpr int kHeight = 200;
constexpr int kVistaMajor = 6;
constexpr int kUrlMaxChars = 1024;  // longer text is no printer address; the field stops there
constexpr int kLoginTries = 3;      // tries at an administrator's log-in before the dialog gives up

const wchar_t* const kPrompt = L"연결할 프린터의 주소를 입력하십시오.";
const wchar_t* const kExample = L"예: http://192.168.0.1:631/printers/프린터";

struct Dialog {
    HANDLE printer = nullptr;
    bool ended = false;  // "취소" or closed, while the driver prompt or the add ran
    FrameResources frame;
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
        // The log-in's copy wipes its password when the add's last holder lets it go.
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
        lumiro::platform::WipeSecret(login.password);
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

void LayOut(HWND hwnd, Dialog* d) {
    PlaceFramedDialog(hwnd, kWidth, kHeight, CONNECT_DIALOG_CAPTION);
    const HFONT font = d->frame.Font();
    // Children in this order: the statics, the address field, then the confirming button (the
    // first button, and the only one with WS_GROUP), then Cancel.
    const int left = FRAME_MARGIN;
    const int right = kWidth - FRAME_MARGIN;
    int top = FRAME_TITLE + 14;
    MakeFrameChild(hwnd, L"Static", kPrompt, SS_LEFT | SS_NOPREFIX, {left, top, right, top + FRAME_LINE_HEIGHT},
                   IDC_STATIC, font);
    top += FRAME_LINE_HEIGHT;
    MakeFrameChild(hwnd, L"Static", kExample, SS_LEFT | SS_NOPREFIX, {left, top, right, top + FRAME_LINE_HEIGHT},
                   IDC_STATIC, font);
    top += FRAME_LINE_HEIGHT + 8;
    HWND edit = MakeFrameChild(hwnd, L"Edit", L"", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL,
                               {left, top, right, top + FRAME_EDIT_HEIGHT}, CONNECT_DIALOG_EDIT_ID, font);
    SendMessageW(edit, EM_LIMITTEXT, kUrlMaxChars, 0);
    MakeFooterButtons(hwnd, L"연결", font);
    SetFocus(edit);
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
    auto* d = FramedDialogState<Dialog>(hwnd, msg, lparam, LayOut);
    if (d == nullptr) return FALSE;
    INT_PTR answer = FALSE;
    if (FrameMessage(hwnd, msg, wparam, lparam, d->frame, CONNECT_DIALOG_CAPTION, &answer)) return answer;
    if (msg != WM_COMMAND) return FALSE;
    if (LOWORD(wparam) == IDOK) {
        Confirm(hwnd, d);
    } else if (LOWORD(wparam) == IDCANCEL) {
        d->ended = true;
        EndDialog(hwnd, IDCANCEL);
    }
    return TRUE;
}

}  // namespace
}  // namespace lumiro::controls

HANDLE ConnectToPrinterDlg(HWND parent, DWORD) {
    using namespace lumiro::controls;
    Dialog d;
    HWND owner = parent != nullptr ? GetAncestor(parent, GA_ROOT) : nullptr;
    const INT_PTR result = RunFramedDialog(owner, CONNECT_DIALOG_CAPTION, DialogProc, reinterpret_cast<LPARAM>(&d));
    if (result != IDOK && d.printer != nullptr) {
        ClosePrinter(d.printer);
        d.printer = nullptr;
    }
    return d.printer;
}
