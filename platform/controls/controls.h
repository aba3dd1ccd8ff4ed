// The standard controls: registering their window classes ("Static", "Button", "Edit", "ListBox")
// and the common-controls initialisation that programs call at start-up.
#pragma once

#include "platform/controls/control_types.h"
#include "platform/core/types.h"

// Registration happens by itself: the window system asks for the classes the first time a window
// of one of them is created (a program that links this library needs to call nothing). The classes
// use CS_DBLCLKS, so a list box sees double clicks.
struct INITCOMMONCONTROLSEX {
    DWORD dwSize;  // sizeof(INITCOMMONCONTROLSEX), 8
    DWORD dwICC;
};
inline constexpr DWORD ICC_WIN95_CLASSES = 0x000000FF;
inline constexpr DWORD ICC_STANDARD_CLASSES = 0x00004000;

// Registers the control classes (again harmlessly); FALSE for a null or wrongly sized argument.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);
void InitCommonControls();

namespace lumiro::controls {

// Registers the four classes once; later calls do nothing. Returns true when they are registered.
bool RegisterControlClasses();

WNDPROC StaticWindowProc();
WNDPROC ButtonWindowProc();
WNDPROC EditWindowProc();
WNDPROC ListBoxWindowProc();

// For tests: how far an edit control's text is scrolled to the left, in pixels (-1: not an edit).
int EditScrollOffset(HWND hwnd);

}  // namespace lumiro::controls
