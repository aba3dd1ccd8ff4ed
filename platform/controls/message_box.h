// MessageBoxW: a modal box with a caption, a text and OK or Yes/No (and the other standard sets)
// that returns the id of the button pressed.
#pragma once

#include "platform/core/dialog.h"
#include "platform/core/types.h"

inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_OKCANCEL = 0x00000001;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
inline constexpr UINT MB_YESNOCANCEL = 0x00000003;
inline constexpr UINT MB_YESNO = 0x00000004;
inline constexpr UINT MB_RETRYCANCEL = 0x00000005;
inline constexpr UINT MB_TYPEMASK = 0x0000000F;
inline constexpr UINT MB_ICONHAND = 0x00000010;
inline constexpr UINT MB_ICONERROR = MB_ICONHAND;
inline constexpr UINT MB_ICONSTOP = MB_ICONHAND;
inline constexpr UINT MB_ICONQUESTION = 0x00000020;
inline constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
inline constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr UINT MB_ICONASTERISK = 0x00000040;
inline constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr UINT MB_ICONMASK = 0x000000F0;
inline constexpr UINT MB_DEFBUTTON1 = 0x00000000;
inline constexpr UINT MB_DEFBUTTON2 = 0x00000100;
inline constexpr UINT MB_DEFBUTTON3 = 0x00000200;
inline constexpr UINT MB_DEFMASK = 0x00000F00;
inline constexpr UINT MB_APPLMODAL = 0x00000000;
inline constexpr UINT MB_TASKMODAL = 0x00002000;
inline constexpr UINT MB_SETFOREGROUND = 0x00010000;
inline constexpr UINT MB_TOPMOST = 0x00040000;

// The box is a "#32770" popup owned by the top-level window of `owner` (none when null), which is
// disabled while the box runs; it is centred over that window, or on the screen. Its text is a
// Static child with id 0xFFFF; its buttons carry the ids they return (IDOK, IDCANCEL, IDYES, ...).
// The labels are Korean ("확인", "취소", "예", "아니요", ...). Enter presses the default button;
// Escape, the close box and WM_CLOSE give IDCANCEL when there is a Cancel button, IDOK for a lone
// OK, and nothing otherwise (Yes/No must be answered). 0 when the box cannot be made.
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

namespace lumiro::controls {
// The text control's id inside a message box, as on Windows.
inline constexpr int MESSAGE_BOX_TEXT_ID = 0xFFFF;
}  // namespace lumiro::controls
