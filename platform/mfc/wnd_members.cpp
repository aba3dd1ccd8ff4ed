// CWnd's members that wrap one window call each.
#include <vector>

#include "platform/controls/message_box.h"
#include "platform/mfc/win_app.h"
#include "platform/mfc/wnd.h"

// Wraps single Win32 calls on this window's m_hWnd: moving and placing it, mapping rectangles
// between client and screen coordinates, changing style bits, reading its text, setting icons and
// showing a message box. Each method works on m_hWnd alone. GetDlgItemText builds on
// GetWindowText, and the two style methods read the current bits through GetStyle or GetExStyle
// before writing.
void CWnd::MoveWindow(LPCRECT rect, BOOL repaint) {
    // A null rect leaves the window alone. Otherwise right and bottom become width and height, so
    // {10,20,110,70} moves the window to (10,20) at 100 by 50.
    if (rect == nullptr) return;
    ::MoveWindow(m_hWnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
}

BOOL CWnd::SetWindowPos(const CWnd* after, int x, int y, int cx, int cy, UINT flags) {
    // A null `after` passes a null insert-after handle through to SetWindowPos.
    return ::SetWindowPos(m_hWnd, after != nullptr ? after->m_hWnd : nullptr, x, y, cx, cy, flags);
}

void CWnd::ScreenToClient(LPRECT rect) const {
    // A RECT is laid out as two POINTs, top-left then bottom-right, so mapping 2 points converts
    // both corners in place.
    if (rect == nullptr) return;
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(rect), 2);
}

void CWnd::ClientToScreen(LPRECT rect) const {
    if (rect == nullptr) return;
    ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT*>(rect), 2);
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT swp_flags) {
    const DWORD style = GetStyle();
    // Removed bits are cleared before added ones are set, so a bit named in both ends up set.
    const DWORD next = (style & ~remove) | add;
    // When no bit changes, the window is not touched and FALSE tells the caller so.
    if (next == style) return FALSE;
    ::SetWindowLongW(m_hWnd, GWL_STYLE, static_cast<LONG_PTR>(next));
    // The forced flags keep position, size, z-order and activation, so this call only carries the
    // caller's swp_flags.
    if (swp_flags != 0) ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, swp_flags | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT swp_flags) {
    const DWORD style = GetExStyle();
    const DWORD next = (style & ~remove) | add;
    if (next == style) return FALSE;
    ::SetWindowLongW(m_hWnd, GWL_EXSTYLE, static_cast<LONG_PTR>(next));
    if (swp_flags != 0) ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, swp_flags | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}

void CWnd::GetWindowText(std::wstring& text) const {
    // One extra element makes room for the terminator GetWindowTextW writes. Only the n characters
    // it reports are kept, so text that shrank meanwhile is not padded with zeros.
    std::vector<WCHAR> buffer(static_cast<size_t>(GetWindowTextLength()) + 1, 0);
    const int n = ::GetWindowTextW(m_hWnd, buffer.data(), static_cast<int>(buffer.size()));
    text.assign(buffer.data(), static_cast<size_t>(n));
}

int CWnd::GetDlgItemText(int id, std::wstring& text) const {
    text.clear();
    CWnd* item = GetDlgItem(id);
    // A missing control leaves text empty and returns 0.
    if (item == nullptr) return 0;
    item->GetWindowText(text);
    return static_cast<int>(text.size());
}

HICON CWnd::SetIcon(HICON icon, BOOL big) {
    // WM_SETICON answers with the icon previously set for that size, which is handed back.
    return reinterpret_cast<HICON>(SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

int CWnd::MessageBox(LPCWSTR text, LPCWSTR caption, UINT type) {
    // A null caption falls back to the application's name.
    return ::MessageBoxW(m_hWnd, text, caption != nullptr ? caption : AfxGetAppName(), type);
}
