// The sample dialog's procedure: fills the controls, paints the title band and the list frame,
// colours the statics, draws the list rows, counts seconds, and opens message boxes.
#pragma once

#include "platform/core/dialog.h"

namespace lumiro::uidemo {

inline constexpr int IDD_DEMO = 100;
inline constexpr int IDC_LIST = 1008;
inline constexpr int IDC_MESSAGE_BUTTON = 1009;
inline constexpr int IDC_TIMER_TEXT = 1007;

// WM_INITDIALOG's lParam: after this many milliseconds the dialog ends by itself (0: never).
INT_PTR CALLBACK DemoDialogProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

}  // namespace lumiro::uidemo
