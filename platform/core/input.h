// Keyboard focus, activation, enabled state, mouse capture and key state.
#pragma once

#include "platform/core/types.h"

// Focus and the active window are kept per thread, as on Windows; the foreground window is the
// active window of the thread that activated last, and receives the keyboard input the display
// injects. SetFocus and SetActiveWindow work on the calling thread's windows only.

// Sends WM_KILLFOCUS to the old focus window and WM_SETFOCUS to the new one, activating its
// top-level window first. Returns the previous focus window; null and no change on failure.
HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
HWND GetForegroundWindow();
BOOL SetForegroundWindow(HWND hwnd);

// Sends WM_ENABLE when the state changes; a disabled window that holds the focus loses it.
// Returns whether the window was disabled before.
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);

// Every mouse message goes to the capture window until it is released; the window that loses the
// capture gets WM_CAPTURECHANGED. GetCapture answers only on the capture window's own thread.
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();

// High bit set while the key is down (as the last retrieved input message left it).
short GetKeyState(int virtual_key);
short GetAsyncKeyState(int virtual_key);
// The last position the mouse was reported at, in screen coordinates.
BOOL GetCursorPos(POINT* point);
// The screen position of the message last retrieved by this thread.
DWORD GetMessagePos();
UINT GetDoubleClickTime();
