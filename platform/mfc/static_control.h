// CStatic: a framework object over a "Static" control, made by Create or bound with DDX_Control.
#pragma once

#include "platform/mfc/wnd.h"

// Ownership: a member of the dialog or page that binds or creates it; the control window is the
// parent's child and goes with the parent.
// Threading: the thread of its parent window.
class CStatic : public CWnd {
public:
    CStatic() = default;
    BOOL Create(LPCWSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF);
    using CWnd::Create;  // the window-class form stays callable on a static object
    // STM_SETICON / STM_SETIMAGE with a bitmap; the previous one is returned.
    HICON SetIcon(HICON icon);
    HBITMAP SetBitmap(HBITMAP bitmap);
};
