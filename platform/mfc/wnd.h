// CWnd: a framework object attached to a window, the handle map, the framework's window
// procedure that routes messages through the message maps, and modal loops.
#pragma once

#include <string>

#include "platform/controls/control_types.h"
#include "platform/core/dialog.h"
#include "platform/core/input.h"
#include "platform/core/message_queue.h"
#include "platform/core/paint.h"
#include "platform/core/timers.h"
#include "platform/core/window.h"
#include "platform/core/window_pos.h"
#include "platform/mfc/afx_types.h"
#include "platform/mfc/dc.h"
#include "platform/mfc/message_map.h"
#include "platform/mfc/object.h"

// Ownership: the object is the program's; a window attached to it (created through it, or
// subclassed) is destroyed with it. A CWnd for a window nobody attached (FromHandle) is a
// temporary owned by the handle map of the calling thread, valid until that window is destroyed.
// Threading: a CWnd is used on its window's thread; FromHandlePermanent may be asked from any.
//
// Message routing: the window's procedure becomes AfxWndProc, which calls WindowProc; WindowProc
// asks the message maps (the most derived class's first, each class's table before its base's)
// and leaves anything unhandled to DefWindowProc, that is to the window's own procedure from before
// the framework took it over (for a dialog, the dialog manager's).
class CWnd : public CObject {
public:
    CWnd();
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // ---- the handle and the map ---------------------------------------------------------------
    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }
    static CWnd* FromHandle(HWND hwnd);           // a permanent object, else a temporary one
    static CWnd* FromHandlePermanent(HWND hwnd);  // null unless attached
    BOOL Attach(HWND hwnd);
    HWND Detach();
    // Attaches and routes the window's messages through this object's maps.
    BOOL SubclassWindow(HWND hwnd);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    HWND UnsubclassWindow();

    // ---- creation and destruction ---------------------------------------------------------------
    virtual BOOL CreateEx(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x, int y,
                          int width, int height, HWND parent, HMENU id_or_menu, LPVOID param = nullptr);
    virtual BOOL Create(LPCWSTR class_name, LPCWSTR window_name, DWORD style, const RECT& rect, CWnd* parent,
                        UINT id, LPVOID param = nullptr);
    virtual BOOL DestroyWindow();

    // ---- messages -------------------------------------------------------------------------------
    LRESULT SendMessage(UINT msg, WPARAM wparam = 0, LPARAM lparam = 0) { return ::SendMessageW(m_hWnd, msg, wparam, lparam); }
    BOOL PostMessage(UINT msg, WPARAM wparam = 0, LPARAM lparam = 0) { return ::PostMessageW(m_hWnd, msg, wparam, lparam); }
    // Before translation and dispatch: TRUE when the message was used up. CWnd's uses nothing.
    virtual BOOL PreTranslateMessage(MSG* msg);
    // Sends input messages (keys, mouse) of this window or its children through the dialog manager.
    BOOL PreTranslateInput(MSG* msg);
    BOOL IsDialogMessage(MSG* msg) { return ::IsDialogMessageW(m_hWnd, msg); }

    // ---- modal loops ----------------------------------------------------------------------------
    // Pumps the calling thread's messages (through PreTranslateMessage) until EndModalLoop, the
    // window's destruction or WM_QUIT (posted again for the loop outside; the result is then -1).
    // Each nested modal loop runs inside the one before it. MLF_SHOWONIDLE shows the window once
    // the queue first runs dry.
    int RunModalLoop(DWORD flags = 0);
    virtual BOOL ContinueModal();
    virtual void EndModalLoop(int result);

    // ---- the window's state ---------------------------------------------------------------------
    BOOL ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
    BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE) { ::MoveWindow(m_hWnd, x, y, width, height, repaint); }
    void MoveWindow(LPCRECT rect, BOOL repaint = TRUE);
    BOOL SetWindowPos(const CWnd* after, int x, int y, int cx, int cy, UINT flags);
    void GetWindowRect(LPRECT rect) const { ::GetWindowRect(m_hWnd, rect); }
    void GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }
    void ScreenToClient(LPPOINT point) const { ::ScreenToClient(m_hWnd, point); }
    void ScreenToClient(LPRECT rect) const;
    void ClientToScreen(LPPOINT point) const { ::ClientToScreen(m_hWnd, point); }
    void ClientToScreen(LPRECT rect) const;
    DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_STYLE)); }
    DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_EXSTYLE)); }
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT swp_flags = 0);
    BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT swp_flags = 0);
    BOOL SetLayeredWindowAttributes(COLORREF key, BYTE alpha, DWORD flags) {
        return ::SetLayeredWindowAttributes(m_hWnd, key, alpha, flags);
    }

    void SetWindowText(LPCWSTR text) { ::SetWindowTextW(m_hWnd, text); }
    int GetWindowText(LPWSTR buffer, int max_count) const { return ::GetWindowTextW(m_hWnd, buffer, max_count); }
    void GetWindowText(std::wstring& text) const;
    int GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }

    CWnd* GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
    void SetDlgItemText(int id, LPCWSTR text) { ::SetDlgItemTextW(m_hWnd, id, text); }
    int GetDlgItemText(int id, std::wstring& text) const;
    LRESULT SendDlgItemMessage(int id, UINT msg, WPARAM wparam = 0, LPARAM lparam = 0) {
        return ::SendDlgItemMessageW(m_hWnd, id, msg, wparam, lparam);
    }
    CWnd* GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
    CWnd* GetTopLevelParent() const { return FromHandle(::GetAncestor(m_hWnd, GA_ROOT)); }

    void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
    void InvalidateRect(LPCRECT rect, BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, rect, erase); }
    void UpdateWindow() { ::UpdateWindow(m_hWnd); }

    CWnd* SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
    static CWnd* GetFocus() { return FromHandle(::GetFocus()); }
    CWnd* SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
    static CWnd* GetCapture() { return FromHandle(::GetCapture()); }

    UINT_PTR SetTimer(UINT_PTR id, UINT elapse_ms, TIMERPROC proc = nullptr) { return ::SetTimer(m_hWnd, id, elapse_ms, proc); }
    BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }

    HICON SetIcon(HICON icon, BOOL big);
    int MessageBox(LPCWSTR text, LPCWSTR caption = nullptr, UINT type = 0);

    HWND m_hWnd = nullptr;

    // ---- the framework's procedure ---------------------------------------------------------------
    virtual LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam);
    virtual BOOL OnWndMsg(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* result);
    virtual BOOL OnCommand(WPARAM wparam, LPARAM lparam);
    virtual LRESULT DefWindowProc(UINT msg, WPARAM wparam, LPARAM lparam);
    // The message being handled now, given to DefWindowProc.
    LRESULT Default();
    // Called after the window's last message (WM_NCDESTROY), once the object is detached.
    virtual void PostNcDestroy();

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;

    // The handlers the maps name: each leaves the message to Default(), so a derived handler can
    // call its base's for the default processing.
    afx_msg int OnCreate(LPCREATESTRUCTW) { return static_cast<int>(Default()); }
    afx_msg void OnDestroy() { Default(); }
    afx_msg void OnClose() { Default(); }
    afx_msg void OnPaint() { Default(); }
    afx_msg BOOL OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
    afx_msg void OnShowWindow(BOOL, UINT) { Default(); }
    afx_msg void OnTimer(UINT_PTR) { Default(); }
    afx_msg void OnMove(int, int) { Default(); }
    afx_msg void OnSize(UINT, int, int) { Default(); }
    afx_msg void OnMouseMove(UINT, CPoint) { Default(); }
    afx_msg void OnLButtonDown(UINT, CPoint) { Default(); }
    afx_msg void OnLButtonUp(UINT, CPoint) { Default(); }
    afx_msg void OnLButtonDblClk(UINT, CPoint) { Default(); }
    afx_msg void OnRButtonDown(UINT, CPoint) { Default(); }
    afx_msg void OnRButtonUp(UINT, CPoint) { Default(); }
    afx_msg void OnSysCommand(UINT, LPARAM) { Default(); }
    afx_msg HCURSOR OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(Default()); }
    afx_msg void OnSetFocus(CWnd*) { Default(); }
    afx_msg void OnKillFocus(CWnd*) { Default(); }
    afx_msg void OnActivate(UINT, CWnd*, BOOL) { Default(); }
    afx_msg void OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
    afx_msg LRESULT OnNcHitTest(CPoint) { return Default(); }
    afx_msg void OnNcLButtonDown(UINT, CPoint) { Default(); }
    afx_msg void OnMeasureItem(int, LPMEASUREITEMSTRUCT) { Default(); }
    afx_msg void OnDrawItem(int, LPDRAWITEMSTRUCT) { Default(); }
    afx_msg HBRUSH OnCtlColor(CDC*, CWnd*, UINT) { return reinterpret_cast<HBRUSH>(Default()); }

    WNDPROC m_pfnSuper = nullptr;  // the window's procedure before the framework took it over
    int m_nModalResult = -1;
    bool m_bContinueModal = false;
    bool m_bInModalLoop = false;

    friend LRESULT CALLBACK AfxWndProc(HWND, UINT, WPARAM, LPARAM);
    friend struct CWndAccess;
};

// The framework's window procedure.
LRESULT CALLBACK AfxWndProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

// Gives a message to PreTranslateMessage of its window and of each parent (owner, for a popup) up
// to and including `stop`; TRUE as soon as one uses it up.
BOOL AfxWalkPreTranslateTree(HWND stop, MSG* msg);
// The framework's pre-translation for the calling thread: the walk up to the main window.
BOOL AfxPreTranslateMessage(MSG* msg);
// Retrieves one message and gives it to pre-translation, then translation and dispatch; FALSE
// (nothing dispatched) for WM_QUIT.
BOOL AfxPumpMessage();
