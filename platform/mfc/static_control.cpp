// CStatic.
#include "platform/mfc/static_control.h"

BOOL CStatic::Create(LPCWSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    // Always passes the "Static" class; CWnd::Create adds WS_CHILD and uses the parent's handle.
    return CWnd::Create(L"Static", text, style, rect, parent, id);
}

HICON CStatic::SetIcon(HICON icon) {
    return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(icon), 0));
}

HBITMAP CStatic::SetBitmap(HBITMAP bitmap) {
    // The image type goes in wParam and the bitmap handle in lParam. The result is the bitmap that
    // was set before.
    return reinterpret_cast<HBITMAP>(SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
}
