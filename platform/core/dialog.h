// Dialogs: creating them from templates (class "#32770"), modal and modeless, DefDlgProcW,
// EndDialog, and the dialog manager's keyboard handling (IsDialogMessageW).
#pragma once

#include "platform/core/dialog_template.h"
#include "platform/core/types.h"
#include "platform/core/window.h"

using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

// Dialog command ids (also what MessageBoxW returns).
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDCLOSE = 8;
inline constexpr int IDHELP = 9;
inline constexpr int IDC_STATIC = -1;

// A dialog belongs to the thread that creates it; its modal loop runs on that thread and each
// nested modal dialog runs a loop of its own inside the one before it.
//
// Creating a dialog: the window (hidden) with the template's class or "#32770", WM_SETFONT with
// the template font, the controls in template order (each WS_CHILD, with the font), WM_INITDIALOG
// (wParam: the first tab stop; when the procedure returns TRUE that control gets the focus once the
// dialog is active), then ShowWindow when the template has WS_VISIBLE. A popup dialog is placed
// relative to its parent's client area unless DS_ABSALIGN; DS_CENTER centres it on its owner (or
// the screen). A control whose class is unknown fails the whole dialog unless DS_NOFAILCREATE.
HWND CreateDialogIndirectParamW(HINSTANCE instance, const lumiro::platform::DialogTemplate* tmpl, HWND parent,
                                DLGPROC proc, LPARAM init_param);
// Modal: the owner (the top-level ancestor of `parent`) is disabled while the dialog runs; the
// dialog is shown when its queue first runs dry. Returns EndDialog's result once the dialog has
// been destroyed; -1 when it could not be made or was destroyed without EndDialog. WM_QUIT ends
// the loop too and is posted again for the loop outside.
INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, const lumiro::platform::DialogTemplate* tmpl, HWND parent,
                                DLGPROC proc, LPARAM init_param);
// Sets the result, enables the owner that a modal run disabled, hides the dialog (without
// WM_SHOWWINDOW, as on Windows) and wakes its loop. FALSE for a window that is not a dialog.
BOOL EndDialog(HWND dialog, INT_PTR result);

// The dialog class's procedure: asks the DLGPROC first; what it leaves, the dialog does itself:
// WM_CLOSE posts WM_COMMAND(IDCANCEL) (unless the IDCANCEL control is disabled), activation
// restores the focus to the control that last had it, DM_GETDEFID/DM_SETDEFID, WM_SETFONT and
// WM_GETFONT, WM_NEXTDLGCTL; everything else goes to DefWindowProcW.
LRESULT DefDlgProcW(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam);

// For a message to the dialog or one of its descendants: Tab and Shift+Tab move the focus between
// the WS_TABSTOP controls, Enter presses the focused push button or else the default button
// (DM_GETDEFID, else IDOK), Escape sends WM_COMMAND(IDCANCEL); each unless the control wants the
// key (WM_GETDLGCODE). Every other message of the dialog is translated and dispatched here.
// TRUE when the message was the dialog's (handled or dispatched); FALSE otherwise.
BOOL IsDialogMessageW(HWND dialog, LPMSG msg);
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
// Converts a rectangle from the dialog's units to pixels.
BOOL MapDialogRect(HWND dialog, RECT* rect);
// The base units of dialogs without a template font: width 8 and height 16, as Windows reports.
LONG GetDialogBaseUnits();

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int max_count);
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT msg, WPARAM wparam, LPARAM lparam);

namespace lumiro::platform {

// What dialogs need from the drawing layer: the base units of a template font and a font handle
// for WM_SETFONT. Without them a template font of N points has base units 6N/8 x 13N/8 (those of
// 8-point "MS Shell Dlg" at 96 DPI, scaled) and the controls keep their own font.
struct DialogFontServices {
    bool (*base_units)(LPCWSTR face, int point_size, int weight, SIZE* units) = nullptr;
    HANDLE (*create_font)(LPCWSTR face, int point_size, int weight, bool italic, int charset) = nullptr;
    void (*delete_font)(HANDLE font) = nullptr;
};
void SetDialogFontServices(const DialogFontServices& services);

// The base units a dialog was laid out with (pixels per 4 horizontal and 8 vertical dialog units).
bool GetDialogUnits(HWND dialog, SIZE* base_units);

}  // namespace lumiro::platform
