// Window classes and windows: registration, creation, destruction, procedures and sent messages,
// the values GetWindowLongW reads, text, class names, and the parent/owner/child relations.
#pragma once

#include "platform/core/messages.h"
#include "platform/core/types.h"
#include "platform/core/window_styles.h"

// Windows belong to the thread that created them: their procedures run on that thread only.
// Every call here may be made from any thread; the ones that change a window of another thread
// (ShowWindow, SetWindowPos, ...) are carried out on the owning thread, which must be pumping
// messages, exactly as a cross-thread SendMessageW is. DestroyWindow is refused across threads.

struct HMENU__;
using HMENU = HMENU__*;

struct WNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HANDLE hIcon;
    HANDLE hCursor;
    HANDLE hbrBackground;  // an HBRUSH, or a system colour index + 1
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
};

struct CREATESTRUCTW {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};
using LPCREATESTRUCTW = CREATESTRUCTW*;

struct MINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};

using WNDENUMPROC = BOOL (*)(HWND, LPARAM);

// Parent of a message-only window: it is never shown and only receives messages.
#define HWND_MESSAGE (reinterpret_cast<HWND>(static_cast<LONG_PTR>(-3)))

// Class names compare without case, as on Windows; GetClassNameW gives the registered spelling.
ATOM RegisterClassW(const WNDCLASSW* wc);
BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE instance);
BOOL GetClassInfoW(HINSTANCE instance, LPCWSTR class_name, WNDCLASSW* wc);
inline constexpr int GCLP_HBRBACKGROUND = -10;
inline constexpr int GCLP_WNDPROC = -24;
inline constexpr int GCL_STYLE = -26;
// The class's background brush, procedure or style; 0 for other indexes.
ULONG_PTR GetClassLongPtrW(HWND hwnd, int index);

// A child (WS_CHILD) lives in its parent's client area; for any other window `parent` names the
// owner, which becomes the top-level ancestor of the window given. Coordinates of top-level
// windows are screen coordinates. CW_USEDEFAULT places a top-level window at (0, 0) with a
// 640 x 480 size. For a child, `menu` is its control id.
// Messages, as on Windows: WM_GETMINMAXINFO (overlapped or sizable top-level windows only),
// WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, and with WS_VISIBLE the show messages.
HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
inline HWND CreateWindowW(LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x, int y, int width,
                          int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    return CreateWindowExW(0, class_name, window_name, style, x, y, width, height, parent, menu, instance,
                           param);
}
// Destroys the windows it owns first, then sends WM_DESTROY to the window and then to each of its
// descendants, then WM_NCDESTROY to the descendants (deepest first) and last to the window.
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
// The id of the thread that created the window (0 for an unknown handle).
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* process_id);

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
// On the window's own thread this calls its procedure. From another thread it queues the message
// for the owning thread and waits until that thread has handled it; while it waits, messages sent
// to the waiting thread's own windows are still handled, so two threads sending to each other do
// not deadlock. 0 for an unknown window, or when the owning thread ends first.
LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

// Values are pointer-wide on this platform, so GWL_WNDPROC works unchanged on 64-bit: the Long and
// LongPtr forms are the same calls. Non-negative indexes read the window's extra bytes
// (cbWndExtra; the DWLP_ slots of a dialog). GWL_STYLE changes of WS_VISIBLE and WS_DISABLED take
// effect without messages, as on Windows. Replacing GWL_WNDPROC is allowed from any thread.
LONG_PTR GetWindowLongW(HWND hwnd, int index);
LONG_PTR SetWindowLongW(HWND hwnd, int index, LONG_PTR value);
inline LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) { return GetWindowLongW(hwnd, index); }
inline LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) { return SetWindowLongW(hwnd, index, value); }

// Through WM_SETTEXT / WM_GETTEXT / WM_GETTEXTLENGTH, which DefWindowProcW answers from the text the
// window keeps. GetWindowTextW cuts to max_count - 1 characters and terminates; returns the length.
BOOL SetWindowTextW(HWND hwnd, LPCWSTR text);
int GetWindowTextW(HWND hwnd, LPWSTR buffer, int max_count);
int GetWindowTextLengthW(HWND hwnd);
// The text the window keeps, read without a message (so never waiting for the window's thread);
// cut and terminated as GetWindowTextW.
int InternalGetWindowText(HWND hwnd, LPWSTR buffer, int max_count);
// Cut to max_count - 1 characters and terminated; returns the characters copied, 0 on failure.
int GetClassNameW(HWND hwnd, LPWSTR buffer, int max_count);

// A child's parent; for a WS_POPUP window its owner; otherwise null.
HWND GetParent(HWND hwnd);
HWND GetWindow(HWND hwnd, UINT cmd);
HWND GetAncestor(HWND hwnd, UINT flags);
BOOL IsChild(HWND parent, HWND hwnd);
// Top-level windows of the thread, topmost first (message-only windows are not included).
BOOL EnumThreadWindows(DWORD thread_id, WNDENUMPROC proc, LPARAM lparam);
// Every top-level window, topmost first.
BOOL EnumWindows(WNDENUMPROC proc, LPARAM lparam);
// Every descendant of the window, depth first: a child, then its own descendants, then the next
// child; children in the order they were created. A null parent enumerates the top-level windows.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lparam);
// The first direct child with that control id.
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND hwnd);

namespace lumiro::platform {

// Runs once, before the next window on this thread is created, with that window's handle: its
// procedure, class and styles are set, no message has been sent yet. The framework classes use it
// to attach their object to the window it is making. One hook at a time per thread.
using WindowCreationHook = void (*)(HWND hwnd, void* context);
void SetNextWindowCreationHook(WindowCreationHook hook, void* context);

// Functions that register window classes (the controls, say). They run, each once, the first time
// CreateWindowExW meets a class name that is not registered; the name is then looked up again.
void AddClassRegistrar(void (*registrar)());

}  // namespace lumiro::platform
