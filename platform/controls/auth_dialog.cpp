// The printer administrator's log-in dialog: laid out and drawn in the connect dialog's look.
#include "platform/controls/auth_dialog.h"

#include <algorithm>
#include <vector>

#include "platform/controls/control_types.h"
#include "platform/controls/controls.h"
#include "platform/controls/dialog_frame.h"
#include "platform/core/dialog.h"
#include "platform/core/input.h"
#include "platform/core/window.h"
#include "platform/gdi/gdi.h"
#include "platform/os/text.h"

namespace lumiro::controls {
namespace {

// The dialog's client size, given to PlaceFramedDialog; the rows LayOut stacks downward from
// FRAME_TITLE must fit within this height.
constexpr int kWidth = 460;
constexpr int kHeight = 268;
constexpr int kLabelWidth = 90;
constexpr int kRowGap = 8;
// This one value serves both as the limit set with EM_LIMITTEXT and as the size of FieldText's
// buffer (255 characters plus the terminator, 256 in all), so a full field is read back without
// being cut.
constexpr int kFieldMaxChars = 255;  // CUPS keeps names and passwords in buffers of this order

constexpr COLORREF kRetryText = RGB(192, 0, 0);

// Lives on AskPrinterAdminLogin's stack for the whole modal run. `login` is the caller's record:
// LayOut reads its name to fill the field, and only Confirm writes to it.
struct Dialog {
    std::wstring server;
    bool retry = false;
    platform::SpoolerCredentials* login = nullptr;
    FrameResources frame;
};

// Children in tab order: the texts, the name field, the password field, "확인", "취소".
void LayOut(HWND hwnd, Dialog* d) {
    PlaceFramedDialog(hwnd, kWidth, kHeight, AUTH_DIALOG_CAPTION);
    const HFONT font = d->frame.Font();
    const int left = FRAME_MARGIN;
    const int right = kWidth - FRAME_MARGIN;
    const int line = FRAME_LINE_HEIGHT;
    // A running y coordinate: each row adds its own height and a gap, so inserting a row moves
    // every row below it.
    int top = FRAME_TITLE + 12;
    // The prompt gets two lines of height so that its text can wrap.
    MakeFrameChild(hwnd, L"Static", AUTH_DIALOG_PROMPT, SS_LEFT | SS_NOPREFIX, {left, top, right, top + 2 * line},
                   IDC_STATIC, font);
    top += 2 * line + 4;
    MakeFrameChild(hwnd, L"Static", L"서버: " + d->server, SS_LEFT | SS_NOPREFIX, {left, top, right, top + line},
                   IDC_STATIC, font);
    top += line + kRowGap;
    const int field = left + kLabelWidth;
    const int label_dy = (FRAME_EDIT_HEIGHT - line) / 2;
    MakeFrameChild(hwnd, L"Static", L"사용자 이름:", SS_LEFT | SS_NOPREFIX,
                   {left, top + label_dy, field, top + label_dy + line}, IDC_STATIC, font);
    HWND user = MakeFrameChild(hwnd, L"Edit", platform::Utf8ToWide(d->login->user), WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL,
                               {field, top, right, top + FRAME_EDIT_HEIGHT}, AUTH_DIALOG_USER_ID, font);
    SendMessageW(user, EM_LIMITTEXT, kFieldMaxChars, 0);
    top += FRAME_EDIT_HEIGHT + kRowGap;
    MakeFrameChild(hwnd, L"Static", L"암호:", SS_LEFT | SS_NOPREFIX, {left, top + label_dy, field, top + label_dy + line},
                   IDC_STATIC, font);
    // Always starts empty: a stored password is never shown, so the person types it again on every
    // try.
    HWND password = MakeFrameChild(hwnd, L"Edit", L"", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD,
                                   {field, top, right, top + FRAME_EDIT_HEIGHT}, AUTH_DIALOG_PASSWORD_ID, font);
    SendMessageW(password, EM_LIMITTEXT, kFieldMaxChars, 0);
    top += FRAME_EDIT_HEIGHT + 4;
    // Made only on a retry. Its own id lets DialogProc give this one static a different text
    // colour.
    if (d->retry)
        MakeFrameChild(hwnd, L"Static", AUTH_DIALOG_RETRY, SS_LEFT | SS_NOPREFIX, {left, top, right, top + line},
                       AUTH_DIALOG_RETRY_ID, font);
    MakeFooterButtons(hwnd, L"확인", font);
    // The name is usually right (the person's own, or the one typed before): the password is what
    // is typed first.
    SetFocus(d->login->user.empty() ? user : password);
}

// Reads into a zero-filled buffer, which GetDlgItemTextW cuts and terminates when it is full. The
// buffer is then zeroed, so the password's copy in it is overwritten before the vector frees it.
std::wstring FieldText(HWND hwnd, int id) {
    std::vector<wchar_t> text(kFieldMaxChars + 1, L'\0');
    GetDlgItemTextW(hwnd, id, text.data(), static_cast<int>(text.size()));
    std::wstring out(text.data());
    std::fill(text.begin(), text.end(), L'\0');
    return out;
}

void Confirm(HWND hwnd, Dialog* d) {
    const std::wstring user = FieldText(hwnd, AUTH_DIALOG_USER_ID);
    // A blank name keeps the dialog open and moves the focus back to the name field. A blank
    // password is accepted.
    if (user.empty()) {
        SetFocus(GetDlgItem(hwnd, AUTH_DIALOG_USER_ID));
        return;
    }
    std::wstring password = FieldText(hwnd, AUTH_DIALOG_PASSWORD_ID);
    d->login->user = platform::WideToUtf8(user);
    // The previous password is wiped before the new one replaces it, so the old bytes are not left
    // behind in released storage.
    platform::WipeSecret(d->login->password);
    d->login->password = platform::WideToUtf8(password);
    std::fill(password.begin(), password.end(), L'\0');
    // The typed password leaves the field once it has been read.
    SetDlgItemTextW(hwnd, AUTH_DIALOG_PASSWORD_ID, L"");
    EndDialog(hwnd, IDOK);
}

// FramedDialogState returns null while the dialog has no state, and FALSE then leaves the message
// to the dialog manager.
INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    auto* d = FramedDialogState<Dialog>(hwnd, msg, lparam, LayOut);
    if (d == nullptr) return FALSE;
    INT_PTR answer = FALSE;
    if (FrameMessage(hwnd, msg, wparam, lparam, d->frame, AUTH_DIALOG_CAPTION, &answer)) {
        // FrameMessage has already chosen the background brush; only the text colour on the same
        // DC is changed afterwards, so the retry line keeps the frame's background.
        if (msg == WM_CTLCOLORSTATIC && GetDlgCtrlID(reinterpret_cast<HWND>(lparam)) == AUTH_DIALOG_RETRY_ID)
            SetTextColor(reinterpret_cast<HDC>(wparam), kRetryText);
        return answer;
    }
    if (msg != WM_COMMAND) return FALSE;
    if (LOWORD(wparam) == IDOK) Confirm(hwnd, d);
    else if (LOWORD(wparam) == IDCANCEL) EndDialog(hwnd, IDCANCEL);
    return TRUE;
}

}  // namespace

// `login` must not be null, since LayOut reads it. Only Confirm writes to it, and it ends the
// dialog with IDOK immediately afterwards, so a false result leaves *login exactly as it was
// passed in.
bool AskPrinterAdminLogin(HWND owner, const std::wstring& server, bool retry, platform::SpoolerCredentials* login) {
    Dialog d;
    d.server = server;
    d.retry = retry;
    d.login = login;
    const INT_PTR result = RunFramedDialog(owner, AUTH_DIALOG_CAPTION, DialogProc, reinterpret_cast<LPARAM>(&d));
    return result == IDOK;
}

}  // namespace lumiro::controls
