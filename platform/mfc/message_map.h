// Message maps: a static table per class from message (or control id and notification code) to
// member handler, looked up before the base class's table. The macros read as the framework's do.
#pragma once

#include "platform/controls/control_types.h"
#include "platform/core/messages.h"
#include "platform/core/window.h"
#include "platform/core/types.h"
#include "platform/mfc/afx_types.h"
#include "platform/mfc/dc.h"

class CWnd;

// Calls the handler with the message's parameters unpacked; sets *result and returns true.
using AFX_MSG_THUNK = bool (*)(CWnd* wnd, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result);

// One row of a table. Entries for plain messages carry 0 in nCode, nID and nLastID. A range entry
// spans nID..nLastID, so (100, 104) covers five ids.
struct AFX_MSGMAP_ENTRY {
    UINT nMessage;  // the window message; WM_COMMAND for command and notification entries
    UINT nCode;     // WM_COMMAND: the notification code (high word of wParam)
    UINT nID;       // WM_COMMAND: the first control id of the entry
    UINT nLastID;   // WM_COMMAND: the last control id (the same as nID for one control)
    AFX_MSG_THUNK pfn;
};

struct AFX_MSGMAP {
    // This points at the base class's GetThisMessageMap, so a lookup can walk from the class to
    // its bases. The tables are fetched through a function, not a pointer to a static, so the
    // order of static initialisation does not matter.
    const AFX_MSGMAP* (*pfnGetBaseMap)();  // null for the root (CWnd)
    const AFX_MSGMAP_ENTRY* lpEntries;     // ends with an entry whose pfn is null
};

// WM_CTLCOLOR* as OnCtlColor's nCtlColor.
inline constexpr UINT CTLCOLOR_MSGBOX = 0;
// Each value is its message's distance from WM_CTLCOLORMSGBOX, which is how LUMIRO_CTLCOLOR_ENTRY
// computes nCtlColor. This holds only while the seven messages are consecutive in this order.
inline constexpr UINT CTLCOLOR_EDIT = 1;
inline constexpr UINT CTLCOLOR_LISTBOX = 2;
inline constexpr UINT CTLCOLOR_BTN = 3;
inline constexpr UINT CTLCOLOR_DLG = 4;
inline constexpr UINT CTLCOLOR_SCROLLBAR = 5;
inline constexpr UINT CTLCOLOR_STATIC = 6;

// Notification codes the maps name (the controls' headers carry the same values).
inline constexpr UINT LUMIRO_BN_CLICKED = 0;
// Entries for one control id are told apart by these codes, so the values must equal what the
// controls send in the high word of wParam.
inline constexpr UINT LUMIRO_LBN_SELCHANGE = 1;
inline constexpr UINT LUMIRO_LBN_DBLCLK = 2;
inline constexpr UINT LUMIRO_EN_CHANGE = 0x0300;

// The macro leaves the class in a protected section: members declared after it are protected
// unless they say otherwise. The override needs a virtual GetMessageMap in a base.
#define DECLARE_MESSAGE_MAP()                        \
protected:                                           \
    static const AFX_MSGMAP* GetThisMessageMap();    \
    const AFX_MSGMAP* GetMessageMap() const override;

// This opens a function and an array, which END_MESSAGE_MAP must close. The entries and
// END_MESSAGE_MAP rely on the ThisClass and TheBaseClass aliases. The tables are function-local
// statics, built once on the first call.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                        \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                 \
        using ThisClass = theClass;                                                   \
        using TheBaseClass = baseClass;                                               \
        static const AFX_MSGMAP_ENTRY MESSAGE_ENTRIES[] = {

// The terminator with a null pfn marks the end of the table for lookups.
#define END_MESSAGE_MAP()                                                                       \
            {0, 0, 0, 0, nullptr}};                                                             \
        static const AFX_MSGMAP MESSAGE_MAP = {&TheBaseClass::GetThisMessageMap, &MESSAGE_ENTRIES[0]}; \
        return &MESSAGE_MAP;                                                                    \
    }

// One entry whose handler runs `call` on the object (as `self_`), with message_, wParam_, lParam_
// and pResult_ in scope.
#define LUMIRO_MAP_ENTRY(message, code, id, last, call)                                                 \
    {message, code, id, last,                                                                           \
     [](CWnd* pWnd_, UINT message_, WPARAM wParam_, LPARAM lParam_, LRESULT* pResult_) -> bool {       \
         ThisClass* self_ = static_cast<ThisClass*>(pWnd_);                                             \
         (void)message_;                                                                                \
         (void)wParam_;                                                                                 \
         (void)lParam_;                                                                                 \
         *pResult_ = 0;                                                                                 \
         call;                                                                                          \
         return true;                                                                                   \
     }},

// wParam carries the key and button flags. CPoint reads lParam as signed 16-bit values, so a
// captured mouse left of the window arrives with a negative x: a low word of 0xFFFF gives -1.
#define LUMIRO_MOUSE_ENTRY(message, handler) \
    LUMIRO_MAP_ENTRY(message, 0, 0, 0, self_->handler(static_cast<UINT>(wParam_), CPoint(lParam_)))

// ---- window messages ------------------------------------------------------------------------------
#define ON_WM_CREATE() \
    LUMIRO_MAP_ENTRY(WM_CREATE, 0, 0, 0, *pResult_ = self_->OnCreate(reinterpret_cast<LPCREATESTRUCTW>(lParam_)))
// The entry sets the result to 0 before the call, so handlers that return nothing answer 0.
#define ON_WM_DESTROY() LUMIRO_MAP_ENTRY(WM_DESTROY, 0, 0, 0, self_->OnDestroy())
#define ON_WM_CLOSE() LUMIRO_MAP_ENTRY(WM_CLOSE, 0, 0, 0, self_->OnClose())
#define ON_WM_PAINT() LUMIRO_MAP_ENTRY(WM_PAINT, 0, 0, 0, self_->OnPaint())
// A temporary CDC wraps the HDC from wParam without owning it, so it leaves the DC alone when it
// goes at the end of the entry. The handler's BOOL becomes the result.
#define ON_WM_ERASEBKGND()                                                           \
    LUMIRO_MAP_ENTRY(WM_ERASEBKGND, 0, 0, 0, CDC dc_; dc_.m_hDC = reinterpret_cast<HDC>(wParam_); \
                     *pResult_ = self_->OnEraseBkgnd(&dc_))
#define ON_WM_SHOWWINDOW() \
    LUMIRO_MAP_ENTRY(WM_SHOWWINDOW, 0, 0, 0, self_->OnShowWindow(static_cast<BOOL>(wParam_), static_cast<UINT>(lParam_)))
#define ON_WM_TIMER() LUMIRO_MAP_ENTRY(WM_TIMER, 0, 0, 0, self_->OnTimer(static_cast<UINT_PTR>(wParam_)))
// Coordinates are signed, so a window placed left of or above the origin gets negative values.
#define ON_WM_MOVE()                                                                                       \
    LUMIRO_MAP_ENTRY(WM_MOVE, 0, 0, 0,                                                                     \
                     self_->OnMove(static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lParam_))),            \
                                   static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lParam_)))))
// Width and height are unsigned words; unlike WM_MOVE, they are not sign-extended.
#define ON_WM_SIZE()                                                                                        \
    LUMIRO_MAP_ENTRY(WM_SIZE, 0, 0, 0,                                                                      \
                     self_->OnSize(static_cast<UINT>(wParam_), LOWORD(static_cast<DWORD_PTR>(lParam_)),     \
                                   HIWORD(static_cast<DWORD_PTR>(lParam_))))
#define ON_WM_MOUSEMOVE() LUMIRO_MOUSE_ENTRY(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_LBUTTONDOWN() LUMIRO_MOUSE_ENTRY(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() LUMIRO_MOUSE_ENTRY(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() LUMIRO_MOUSE_ENTRY(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() LUMIRO_MOUSE_ENTRY(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() LUMIRO_MOUSE_ENTRY(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_SYSCOMMAND() \
    LUMIRO_MAP_ENTRY(WM_SYSCOMMAND, 0, 0, 0, self_->OnSysCommand(static_cast<UINT>(wParam_), lParam_))
// The icon handle the handler returns becomes the message's result.
#define ON_WM_QUERYDRAGICON() \
    LUMIRO_MAP_ENTRY(WM_QUERYDRAGICON, 0, 0, 0, *pResult_ = reinterpret_cast<LRESULT>(self_->OnQueryDragIcon()))
// The other window is looked up through FromHandle from wParam; wParam may be null.
#define ON_WM_SETFOCUS() \
    LUMIRO_MAP_ENTRY(WM_SETFOCUS, 0, 0, 0, self_->OnSetFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wParam_))))
#define ON_WM_KILLFOCUS() \
    LUMIRO_MAP_ENTRY(WM_KILLFOCUS, 0, 0, 0, self_->OnKillFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wParam_))))
// The low word of wParam is the activation state and the high word the minimised flag; lParam is
// the other window.
#define ON_WM_ACTIVATE()                                                                                    \
    LUMIRO_MAP_ENTRY(WM_ACTIVATE, 0, 0, 0,                                                                  \
                     self_->OnActivate(LOWORD(static_cast<DWORD_PTR>(wParam_)),                             \
                                       CWnd::FromHandle(reinterpret_cast<HWND>(lParam_)),                   \
                                       static_cast<BOOL>(HIWORD(static_cast<DWORD_PTR>(wParam_)))))
#define ON_WM_GETMINMAXINFO() \
    LUMIRO_MAP_ENTRY(WM_GETMINMAXINFO, 0, 0, 0, self_->OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam_)))
// The point is signed, as for mouse messages, and the handler's hit-test code becomes the result.
#define ON_WM_NCHITTEST() LUMIRO_MAP_ENTRY(WM_NCHITTEST, 0, 0, 0, *pResult_ = self_->OnNcHitTest(CPoint(lParam_)))
#define ON_WM_NCLBUTTONDOWN() \
    LUMIRO_MAP_ENTRY(WM_NCLBUTTONDOWN, 0, 0, 0, self_->OnNcLButtonDown(static_cast<UINT>(wParam_), CPoint(lParam_)))
// Whatever the handler does, the result is TRUE. The same holds for WM_DRAWITEM below.
#define ON_WM_MEASUREITEM()                                                                      \
    LUMIRO_MAP_ENTRY(WM_MEASUREITEM, 0, 0, 0,                                                    \
                     self_->OnMeasureItem(static_cast<int>(wParam_), reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam_)); \
                     *pResult_ = TRUE)
#define ON_WM_DRAWITEM()                                                                         \
    LUMIRO_MAP_ENTRY(WM_DRAWITEM, 0, 0, 0,                                                       \
                     self_->OnDrawItem(static_cast<int>(wParam_), reinterpret_cast<LPDRAWITEMSTRUCT>(lParam_)); \
                     *pResult_ = TRUE)
// All seven WM_CTLCOLOR messages, with nCtlColor telling them apart.
#define LUMIRO_CTLCOLOR_ENTRY(message)                                                                   \
    LUMIRO_MAP_ENTRY(message, 0, 0, 0, CDC dc_; dc_.m_hDC = reinterpret_cast<HDC>(wParam_);             \
                     *pResult_ = reinterpret_cast<LRESULT>(self_->OnCtlColor(                            \
                         &dc_, CWnd::FromHandle(reinterpret_cast<HWND>(lParam_)), message_ - WM_CTLCOLORMSGBOX)))
// One macro adds seven entries, so a single OnCtlColor answers every kind. For example,
// WM_CTLCOLORSTATIC gives nCtlColor 6, which is CTLCOLOR_STATIC. The brush returned becomes the
// result.
#define ON_WM_CTLCOLOR()                          \
    LUMIRO_CTLCOLOR_ENTRY(WM_CTLCOLORMSGBOX)      \
    LUMIRO_CTLCOLOR_ENTRY(WM_CTLCOLOREDIT)        \
    LUMIRO_CTLCOLOR_ENTRY(WM_CTLCOLORLISTBOX)     \
    LUMIRO_CTLCOLOR_ENTRY(WM_CTLCOLORBTN)         \
    LUMIRO_CTLCOLOR_ENTRY(WM_CTLCOLORDLG)         \
    LUMIRO_CTLCOLOR_ENTRY(WM_CTLCOLORSCROLLBAR)   \
    LUMIRO_CTLCOLOR_ENTRY(WM_CTLCOLORSTATIC)

// Any message, custom ones above WM_USER included: LRESULT handler(WPARAM, LPARAM).
#define ON_MESSAGE(message, memberFxn) LUMIRO_MAP_ENTRY(message, 0, 0, 0, *pResult_ = self_->memberFxn(wParam_, lParam_))

// ---- commands and control notifications (WM_COMMAND): void handler() ------------------------------
#define ON_CONTROL(code, id, memberFxn) LUMIRO_MAP_ENTRY(WM_COMMAND, code, id, id, self_->memberFxn())
// A command is a WM_COMMAND with code 0 for exactly one id, the same entry as ON_BN_CLICKED.
#define ON_COMMAND(id, memberFxn) ON_CONTROL(LUMIRO_BN_CLICKED, id, memberFxn)
// The handler gets the id from the low word of wParam, so with ids 200 to 202, a command from 201
// calls it with 201.
#define ON_COMMAND_RANGE(id, lastId, memberFxn) \
    LUMIRO_MAP_ENTRY(WM_COMMAND, 0, id, lastId, self_->memberFxn(LOWORD(static_cast<DWORD_PTR>(wParam_))))
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(LUMIRO_BN_CLICKED, id, memberFxn)
// List-box notifications match on code and id like any ON_CONTROL entry.
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LUMIRO_LBN_SELCHANGE, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(LUMIRO_LBN_DBLCLK, id, memberFxn)
// An edit control's change notification is matched by its code 0x0300 under the control's id.
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(LUMIRO_EN_CHANGE, id, memberFxn)
