// The dialog manager's keyboard handling (IsDialogMessageW), tab order, and the item helpers.
#include <vector>

#include "platform/core/dialog.h"
#include "platform/core/input.h"
#include "platform/core/message_queue.h"
#include "platform/core/window_internal.h"

using namespace lumiro::platform::detail;

namespace {

// The edit control's select-range message (EM_SETSEL); the Tab handling sends it with 0 and -1 to
// select all of a control's text.
inline constexpr UINT EM_SETSEL_MESSAGE = 0x00B1;

// Clicks a control the way a press of it would: WM_COMMAND(id, BN_CLICKED) to the dialog.
void Command(HWND dialog, int id, HWND control) {
    // The high word 0 is BN_CLICKED; the id is narrowed to WORD, so IDC_STATIC (-1) arrives as
    // 0xFFFF.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), reinterpret_cast<LPARAM>(control));
}

// Enter goes first to the focused child when it reports itself as a push button, default or not;
// otherwise to the dialog's default id, and last to IDOK. The control handle sent with WM_COMMAND
// may be null when no child carries the id.
void PressEnter(HWND dialog, HWND focus) {
    if (focus != nullptr && IsChild(dialog, focus) && IsWindowEnabled(focus)) {
        const LRESULT code = SendMessageW(focus, WM_GETDLGCODE, 0, 0);
        if ((code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0) {
            Command(dialog, GetDlgCtrlID(focus), focus);
            return;
        }
    }
    // DM_GETDEFID answers DC_HASDEFID in the high word and the id in the low word; any other high
    // word means there is no default id.
    const LRESULT def = SendMessageW(dialog, DM_GETDEFID, 0, 0);
    if (HIWORD(static_cast<DWORD_PTR>(def)) == DC_HASDEFID) {
        const int id = LOWORD(static_cast<DWORD_PTR>(def));
        HWND button = GetDlgItem(dialog, id);
        // A disabled default button takes no Enter.
        if (button == nullptr || IsWindowEnabled(button)) Command(dialog, id, button);
        return;
    }
    Command(dialog, IDOK, GetDlgItem(dialog, IDOK));
}

}  // namespace

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
    // Children in creation order; a tab stop is visible, enabled and has WS_TABSTOP. The walk goes
    // round from the control given (from before the first one without it).
    std::vector<HWND> all;
    std::vector<bool> stop;
    {
        // The table lock is held only while handles and flags are copied, so no message is sent
        // while it is held.
        std::lock_guard lock(TableMutex());
        const Window* d = FindLocked(dialog);
        if (d == nullptr) return nullptr;
        for (HWND child : d->children) {
            const Window* c = FindLocked(child);
            if (c == nullptr) continue;
            all.push_back(child);
            stop.push_back((c->style & (WS_TABSTOP | WS_VISIBLE | WS_DISABLED)) == (WS_TABSTOP | WS_VISIBLE));
        }
    }
    const size_t n = all.size();
    size_t at = n;
    for (size_t i = 0; i < n; ++i) {
        if (all[i] == control) at = i;
    }
    // With n = 4 and the control at index 1, a forward walk checks 2, 3, 0 and finally 1 itself,
    // so a lone tab stop returns the control given; backward checks 0, 3, 2, 1. For a control not
    // found, forward checks 0 to 3 and backward 3 to 0. No children, or none a tab stop, gives
    // null.
    for (size_t step = 1; step <= n; ++step) {
        size_t i;
        if (at == n) i = previous ? n - step : step - 1;
        else i = previous ? (at + n - step) % n : (at + step) % n;
        if (stop[i]) return all[i];
    }
    return nullptr;
}

BOOL IsDialogMessageW(HWND dialog, LPMSG msg) {
    if (dialog == nullptr || msg == nullptr || !IsWindow(dialog)) return FALSE;
    if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
    if (msg->message == WM_KEYDOWN) {
        // The control sees the key in wParam and the whole message in lParam, so it can claim just
        // this key; DLGC_WANTMESSAGE sends every key on to normal dispatch.
        const LRESULT code = SendMessageW(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
        if ((code & DLGC_WANTMESSAGE) == 0) {
            switch (msg->wParam) {
                case VK_TAB:
                    if ((code & DLGC_WANTTAB) == 0) {
                        // A negative GetKeyState means Shift is down, which walks backwards. Tab
                        // counts as handled even when no tab stop is found.
                        HWND next = GetNextDlgTabItem(dialog, GetFocus(), GetKeyState(VK_SHIFT) < 0);
                        if (next != nullptr) {
                            SetFocus(next);
                            if ((SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) != 0) {
                                SendMessageW(next, EM_SETSEL_MESSAGE, 0, -1);
                            }
                        }
                        return TRUE;
                    }
                    break;
                case VK_RETURN:
                    PressEnter(dialog, GetFocus());
                    return TRUE;
                case VK_ESCAPE:
                    Command(dialog, IDCANCEL, GetDlgItem(dialog, IDCANCEL));
                    return TRUE;
                default: break;
            }
        }
    }
    // Keys the control wants, all other keys and every non-key message of the dialog reach their
    // window here.
    TranslateMessage(msg);
    DispatchMessageW(msg);
    return TRUE;
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
    HWND item = GetDlgItem(dialog, id);
    return item != nullptr ? SetWindowTextW(item, text) : FALSE;
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int max_count) {
    HWND item = GetDlgItem(dialog, id);
    // A missing item still leaves an empty string in a usable buffer, and 0 is returned.
    if (item == nullptr) {
        if (buffer != nullptr && max_count > 0) buffer[0] = 0;
        return 0;
    }
    return static_cast<UINT>(GetWindowTextW(item, buffer, max_count));
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT msg, WPARAM wparam, LPARAM lparam) {
    HWND item = GetDlgItem(dialog, id);
    return item != nullptr ? SendMessageW(item, msg, wparam, lparam) : 0;
}
