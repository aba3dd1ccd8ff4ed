// Mouse cursors: the system's standard cursors by id and the thread's current cursor.
//
// There is no pointer shape to show on this platform's displays yet, so a cursor is only a
// handle: LoadCursorW gives each standard cursor one stable handle for the life of the process,
// and SetCursor remembers which one is current so that callers see the Windows results.
#pragma once

#include "platform/core/types.h"

// The same handle types as the drawing layer's (platform/gdi/gdi_types.h); repeating an alias of
// the same type is allowed, and keeps the window core free of the drawing headers.
struct HICON__;
using HICON = HICON__*;
using HCURSOR = HICON;

#define IDC_ARROW MAKEINTRESOURCEW(32512)
#define IDC_IBEAM MAKEINTRESOURCEW(32513)
#define IDC_WAIT MAKEINTRESOURCEW(32514)
#define IDC_CROSS MAKEINTRESOURCEW(32515)
#define IDC_SIZEALL MAKEINTRESOURCEW(32646)
#define IDC_NO MAKEINTRESOURCEW(32648)
#define IDC_HAND MAKEINTRESOURCEW(32649)
#define IDC_APPSTARTING MAKEINTRESOURCEW(32650)

inline constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

// With a null instance and a standard id: that cursor's handle. Cursors of a module's own
// resources do not exist here: null with ERROR_RESOURCE_NAME_NOT_FOUND.
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
// Makes `cursor` current for the calling thread (null hides it) and returns the one it replaces
// (null when none was set).
HCURSOR SetCursor(HCURSOR cursor);
// The calling thread's current cursor.
HCURSOR GetCursor();
