// Window classes and window objects: registration, creation, destruction, handle lookup, procedures.
#pragma once

#include <memory>
#include <string>

#include "platform/core/types.h"

struct WNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HANDLE hIcon;
    HANDLE hCursor;
    HANDLE hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
};

// Parent of a message-only window: it is never shown and only receives messages.
#define HWND_MESSAGE (reinterpret_cast<HWND>(static_cast<LONG_PTR>(-3)))

ATOM RegisterClassW(const WNDCLASSW* wc);
BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE instance);
HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x, int y,
                     int width, int height, HWND parent, HANDLE menu, HINSTANCE instance, LPVOID param);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
// The id of the thread that created the window (0 for an unknown handle).
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* process_id);
LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
// Calls the window procedure on the calling thread, as a same-thread SendMessageW does.
LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

namespace lumiro::platform {

// One window. The table holds it by handle value; handles are never reused within a process,
// so a destroyed window's handle stays unknown for ever.
struct Window {
    HWND handle = nullptr;
    DWORD thread_id = 0;
    std::wstring class_name;
    std::wstring text;
    WNDPROC proc = nullptr;
    HWND parent = nullptr;
    DWORD style = 0;
    DWORD ex_style = 0;
    LONG_PTR user_data = 0;
    bool message_only = false;
};

std::shared_ptr<Window> LookupWindow(HWND hwnd);
LRESULT CallWindowProcedure(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

}  // namespace lumiro::platform
