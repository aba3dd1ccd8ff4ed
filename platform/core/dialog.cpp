// Dialogs from templates: the "#32770" class, creation, DefDlgProcW, EndDialog and the modal loop.
#include "platform/core/dialog.h"

#include <algorithm>
#include <mutex>

#include "platform/core/dialog_internal.h"
#include "platform/core/input.h"
#include "platform/core/message_queue.h"
#include "platform/core/window_pos.h"

using namespace lumiro::platform::detail;
using lumiro::platform::DialogTemplate;

namespace {

// g_fonts is guarded by g_fontMutex. FontServices returns a copy, so the callbacks run without the
// lock held.
std::mutex g_fontMutex;
lumiro::platform::DialogFontServices g_fonts;

lumiro::platform::DialogFontServices FontServices() {
    std::lock_guard lock(g_fontMutex);
    return g_fonts;
}

SIZE BaseUnitsFor(const DialogTemplate& t, const lumiro::platform::DialogFontServices& fonts) {
    // Without a face the units are 8 by 16, the same as GetDialogBaseUnits. Otherwise they come
    // from the font service. If that fails, the point size is scaled: point size 8 gives 6 by 13,
    // and std::max keeps each unit at least 1.
    if (t.font_face.empty()) return SIZE{8, 16};
    SIZE units{0, 0};
    if (fonts.base_units != nullptr && fonts.base_units(t.font_face.c_str(), t.point_size, t.weight, &units) &&
        units.cx > 0 && units.cy > 0) {
        return units;
    }
    return SIZE{std::max(1, MulDivRound(6, t.point_size, 8)), std::max(1, MulDivRound(13, t.point_size, 8))};
}

LRESULT CALLBACK DialogClassProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    return DefDlgProcW(hwnd, msg, wparam, lparam);
}

DLGPROC DialogProcOf(HWND hwnd) { return reinterpret_cast<DLGPROC>(GetWindowLongW(hwnd, DWLP_DLGPROC)); }

void SaveFocus(HWND dialog, DialogState& state) {
    HWND focus = GetFocus();
    // Only a descendant of the dialog is remembered as its focus.
    if (focus != nullptr && IsChild(dialog, focus)) state.saved_focus = focus;
}

void RestoreFocus(HWND dialog, DialogState& state) {
    HWND target = state.saved_focus;
    // A saved control that is gone or no longer a descendant falls back to the first tab item.
    if (target == nullptr || !IsWindow(target) || !IsChild(dialog, target)) target = GetNextDlgTabItem(dialog, nullptr, FALSE);
    // A dialog without a control to focus keeps the focus itself.
    SetFocus(target != nullptr ? target : dialog);
}

// Messages whose answer is the DLGPROC's return value itself rather than DWLP_MSGRESULT.
bool ReturnsProcValue(UINT msg) {
    return msg == WM_INITDIALOG || msg == WM_QUERYDRAGICON || (msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC);
}

// `state` is null for windows that CreateDialogIndirectParamW did not set up, and also during
// their creation. Every case then defers to DefWindowProcW or does nothing.
LRESULT DialogDefaults(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, DialogState* state) {
    switch (msg) {
        case WM_CLOSE: {
            HWND cancel = GetDlgItem(hwnd, IDCANCEL);
            // Closing is posted as an IDCANCEL command unless the cancel control exists and is
            // disabled. A dialog without one still gets the command, with a null lParam.
            if (cancel == nullptr || IsWindowEnabled(cancel)) {
                PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), reinterpret_cast<LPARAM>(cancel));
            }
            return 0;
        }
        case WM_ACTIVATE:
            if (state != nullptr) {
                if (LOWORD(wparam) == WA_INACTIVE) SaveFocus(hwnd, *state);
                else RestoreFocus(hwnd, *state);
            }
            return 0;
        case WM_SETFOCUS:
            if (state != nullptr) RestoreFocus(hwnd, *state);
            return 0;
        case WM_CANCELMODE:
            // Disabled under a modal box, which takes the focus away: the control that had it gets
            // it back when the dialog is active again.
            if (state != nullptr) SaveFocus(hwnd, *state);
            return DefWindowProcW(hwnd, msg, wparam, lparam);
        case WM_SHOWWINDOW:
            if (!wparam && state != nullptr) SaveFocus(hwnd, *state);
            return DefWindowProcW(hwnd, msg, wparam, lparam);
        case DM_GETDEFID:
            // Returns 0 when no default id is set.
            return (state != nullptr && state->def_id != 0) ? MAKELONG(static_cast<WORD>(state->def_id), DC_HASDEFID) : 0;
        case DM_SETDEFID:
            if (state != nullptr) state->def_id = static_cast<int>(wparam);
            return TRUE;
        case WM_NEXTDLGCTL: {
            // A nonzero lparam means wparam is the control itself. Otherwise a nonzero wparam
            // steps to the previous tab item instead of the next.
            HWND next = lparam ? reinterpret_cast<HWND>(wparam) : GetNextDlgTabItem(hwnd, GetFocus(), wparam != 0);
            if (next != nullptr) SetFocus(next);
            return 0;
        }
        case WM_SETFONT:
            // A font the dialog owns is deleted when replaced. A font passed in by WM_SETFONT is
            // never owned.
            if (state != nullptr && state->font != reinterpret_cast<HANDLE>(wparam)) {
                if (state->own_font && state->font != nullptr) {
                    if (auto del = FontServices().delete_font) del(state->font);
                }
                state->font = reinterpret_cast<HANDLE>(wparam);
                state->own_font = false;
            }
            return 0;
        case WM_GETFONT: return state != nullptr ? reinterpret_cast<LRESULT>(state->font) : 0;
        case WM_NCDESTROY:
            if (state != nullptr && state->own_font && state->font != nullptr) {
                if (auto del = FontServices().delete_font) del(state->font);
                state->font = nullptr;
            }
            return DefWindowProcW(hwnd, msg, wparam, lparam);
        default: return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
}

// Dialog units become pixels: x and cx scale by units.cx / 4, y and cy by units.cy / 8. With 8 by
// 16 units, an item at (10, 10) lands at (20, 20). Returns null to make creation fail.
HWND CreateItems(HWND dialog, HINSTANCE instance, const DialogTemplate& t, SIZE units, DialogState* state) {
    for (const auto& item : t.items) {
        const int x = MulDivRound(item.x, units.cx, 4), y = MulDivRound(item.y, units.cy, 8);
        const int cx = MulDivRound(item.cx, units.cx, 4), cy = MulDivRound(item.cy, units.cy, 8);
        HWND control = CreateWindowExW(item.ex_style | WS_EX_NOPARENTNOTIFY, item.class_name.c_str(), item.text.c_str(),
                                       item.style | WS_CHILD, x, y, cx, cy, dialog,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(item.id)), instance, nullptr);
        // Creating a control can destroy the dialog, so the dialog is checked before it is used
        // further.
        if (!IsWindow(dialog)) return nullptr;
        if (control == nullptr) {
            // With DS_NOFAILCREATE a control that fails is skipped instead of failing the dialog.
            if ((t.style & DS_NOFAILCREATE) != 0) continue;
            return nullptr;
        }
        if (state->font != nullptr) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(state->font), FALSE);
        // The first control that reports DLGC_DEFPUSHBUTTON becomes the default id unless one is
        // already set.
        if (state->def_id == 0 && (SendMessageW(control, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) != 0) {
            state->def_id = item.id;
        }
    }
    return dialog;
}

}  // namespace

namespace lumiro::platform::detail {

// Non-dialog windows yield an empty pointer.
std::shared_ptr<DialogState> DialogOf(HWND hwnd) {
    return WithWindow(hwnd, std::shared_ptr<DialogState>{}, [](Window& w) { return w.dialog; });
}

void EnsureDialogClass() {
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSW wc{};
        wc.style = CS_DBLCLKS | CS_SAVEBITS | CS_GLOBALCLASS;
        wc.lpfnWndProc = DialogClassProc;
        wc.cbWndExtra = DLGWINDOWEXTRA;
        wc.hbrBackground = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(15 + 1));  // COLOR_3DFACE + 1
        wc.lpszClassName = L"#32770";
        RegisterClassW(&wc);
    });
}

}  // namespace lumiro::platform::detail

namespace lumiro::platform {

void SetDialogFontServices(const DialogFontServices& services) {
    std::lock_guard lock(g_fontMutex);
    g_fonts = services;
}

bool GetDialogUnits(HWND dialog, SIZE* base_units) {
    auto state = DialogOf(dialog);
    if (!state || base_units == nullptr) return false;
    *base_units = state->base_units;
    return true;
}

}  // namespace lumiro::platform

// DWLP_MSGRESULT is zeroed before each call, so an earlier result is never returned. For
// WM_INITDIALOG and the colour messages, the proc's own value is the answer. For other messages, a
// nonzero return means the answer is in DWLP_MSGRESULT.
LRESULT DefDlgProcW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (DLGPROC proc = DialogProcOf(hwnd)) {
        SetWindowLongW(hwnd, DWLP_MSGRESULT, 0);
        const INT_PTR handled = proc(hwnd, msg, wparam, lparam);
        if (ReturnsProcValue(msg)) {
            if (handled || msg == WM_INITDIALOG) return handled;
        } else if (handled) {
            return IsWindow(hwnd) ? GetWindowLongW(hwnd, DWLP_MSGRESULT) : 0;
        }
        // The proc may have destroyed the dialog; the defaults are then skipped.
        if (!IsWindow(hwnd)) return 0;
    } else if (msg == WM_INITDIALOG) {
        return TRUE;
    }
    auto state = DialogOf(hwnd);
    return DialogDefaults(hwnd, msg, wparam, lparam, state.get());
}

HWND CreateDialogIndirectParamW(HINSTANCE instance, const DialogTemplate* tmpl, HWND parent, DLGPROC proc,
                                LPARAM init_param) {
    if (tmpl == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    EnsureDialogClass();
    const DialogTemplate& t = *tmpl;
    const auto fonts = FontServices();
    auto state = std::make_shared<DialogState>();
    state->base_units = BaseUnitsFor(t, fonts);
    if (!t.font_face.empty() && fonts.create_font != nullptr) {
        state->font = fonts.create_font(t.font_face.c_str(), t.point_size, t.weight, t.italic, t.charset);
        state->own_font = state->font != nullptr;
    }
    const SIZE u = state->base_units;
    POINT pos{MulDivRound(t.x, u.cx, 4), MulDivRound(t.y, u.cy, 8)};
    const int cx = MulDivRound(t.cx, u.cx, 4), cy = MulDivRound(t.cy, u.cy, 8);
    const bool child = (t.style & WS_CHILD) != 0;
    // The position is relative to the parent's client area unless DS_ABSALIGN is set.
    if (!child && parent != nullptr && (t.style & DS_ABSALIGN) == 0) ClientToScreen(parent, &pos);
    if (!child && (t.style & DS_CENTER) != 0) {
        // DS_CENTER centres the dialog on the parent's root window, or on the screen without a
        // parent. On a 1024-wide screen, a 300-wide dialog lands at x = 362.
        RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        if (parent != nullptr) GetWindowRect(GetAncestor(parent, GA_ROOT), &area);
        pos.x = area.left + (area.right - area.left - cx) / 2;
        pos.y = area.top + (area.bottom - area.top - cy) / 2;
    }
    const std::wstring cls = t.class_name.empty() ? L"#32770" : t.class_name;
    // WS_VISIBLE is removed so that the dialog is shown only after WM_INITDIALOG.
    HWND hwnd = CreateWindowExW(t.ex_style, cls.c_str(), t.caption.c_str(), t.style & ~WS_VISIBLE, pos.x, pos.y, cx, cy,
                                parent, nullptr, instance, reinterpret_cast<LPVOID>(init_param));
    if (hwnd == nullptr) {
        if (state->own_font) {
            if (fonts.delete_font != nullptr) fonts.delete_font(state->font);
        }
        return nullptr;
    }
    // The state and the proc are attached after CreateWindowExW returns. Messages sent during
    // creation therefore reach neither the proc nor the state.
    WithWindow(hwnd, 0, [&](Window& w) {
        w.dialog = state;
        return 0;
    });
    SetWindowLongW(hwnd, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
    if (state->font != nullptr) {
        // The dialog keeps owning the font it made, whatever WM_SETFONT does with it.
        SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(state->font), FALSE);
        // The WM_SETFONT handler clears own_font, so it is set again here.
        state->own_font = true;
    }
    if (CreateItems(hwnd, instance, t, u, state.get()) == nullptr) {
        if (IsWindow(hwnd)) DestroyWindow(hwnd);
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    HWND first = GetNextDlgTabItem(hwnd, nullptr, FALSE);
    const LRESULT focus_first = SendMessageW(hwnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), init_param);
    if (!IsWindow(hwnd)) return nullptr;
    // A nonzero WM_INITDIALOG result asks for the first tab item to take the focus.
    if (focus_first && first != nullptr && IsWindow(first)) state->saved_focus = first;
    // A dialog that called EndDialog during WM_INITDIALOG is never shown.
    if ((t.style & WS_VISIBLE) != 0 && !state->ended) {
        ShowWindow(hwnd, SW_SHOWNORMAL);
        // A child dialog is not activated, so it gets the focus directly. A top-level dialog gets
        // it through WM_ACTIVATE.
        if (child && state->saved_focus != nullptr) SetFocus(state->saved_focus);
    }
    return IsWindow(hwnd) ? hwnd : nullptr;
}

// Returns -1 if creation fails or the window is destroyed without EndDialog. Otherwise it returns
// EndDialog's result.
INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, const DialogTemplate* tmpl, HWND parent, DLGPROC proc,
                                LPARAM init_param) {
    HWND owner = parent != nullptr ? GetAncestor(parent, GA_ROOT) : nullptr;
    const bool disable = owner != nullptr && IsWindowEnabled(owner);
    if (disable) EnableWindow(owner, FALSE);
    // The dialog is made with the owner already disabled, as on Windows; EndDialog enables it.
    HWND hwnd = CreateDialogIndirectParamW(instance, tmpl, parent, proc, init_param);
    if (hwnd == nullptr) {
        if (disable) EnableWindow(owner, TRUE);
        return -1;
    }
    auto state = DialogOf(hwnd);
    if (disable) {
        // EndDialog already ran during WM_INITDIALOG, so the owner is enabled again at once.
        if (state->ended) EnableWindow(owner, TRUE);
        else state->disabled_owner = owner;
    }
    // A template without WS_VISIBLE is shown when the loop first idles. One that showed itself at
    // creation is not shown again: whoever hid it since (a watcher moving it out of sight) meant it.
    bool shown = (tmpl->style & WS_VISIBLE) != 0;
    MSG msg{};
    while (!state->ended && IsWindow(hwnd)) {
        // PM_NOREMOVE only peeks. An empty queue is the first idle moment, when the dialog is
        // shown.
        if (!shown && !PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            shown = true;
            if (!IsWindowVisible(hwnd)) ShowWindow(hwnd, SW_SHOWNORMAL);
            continue;
        }
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            // WM_QUIT is posted again so that the loop outside the dialog also ends.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (got < 0) break;
        if (!IsDialogMessageW(hwnd, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    if (state->disabled_owner != nullptr) {
        EnableWindow(state->disabled_owner, TRUE);
        state->disabled_owner = nullptr;
    }
    const INT_PTR result = state->ended ? state->result : -1;
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
    return result;
}

// The work runs on the dialog's thread. Posting WM_NULL wakes a GetMessageW that is waiting in the
// modal loop, so the loop sees `ended` and returns.
BOOL EndDialog(HWND dialog, INT_PTR result) {
    if (!DialogOf(dialog)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return static_cast<BOOL>(RunOnOwnerThread(dialog, [dialog, result]() -> LRESULT {
        auto state = DialogOf(dialog);
        if (!state) return FALSE;
        state->result = result;
        state->ended = true;
        if (state->disabled_owner != nullptr) {
            EnableWindow(state->disabled_owner, TRUE);
            state->disabled_owner = nullptr;
        }
        HWND focus = GetFocus();
        // Focus leaves the dialog's controls before the dialog is hidden.
        if (focus != nullptr && IsChild(dialog, focus)) SetFocus(dialog);
        SetWindowPos(dialog, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        PostMessageW(dialog, WM_NULL, 0, 0);
        return TRUE;
    }));
}

BOOL MapDialogRect(HWND dialog, RECT* rect) {
    SIZE u;
    // Uses the base units of the dialog's template, not GetDialogBaseUnits. Fails for a window
    // without dialog state.
    if (rect == nullptr || !lumiro::platform::GetDialogUnits(dialog, &u)) return FALSE;
    rect->left = MulDivRound(rect->left, u.cx, 4);
    rect->right = MulDivRound(rect->right, u.cx, 4);
    rect->top = MulDivRound(rect->top, u.cy, 8);
    rect->bottom = MulDivRound(rect->bottom, u.cy, 8);
    return TRUE;
}

// The value is fixed at 8 by 16, whatever font any dialog uses.
LONG GetDialogBaseUnits() { return MAKELONG(8, 16); }
