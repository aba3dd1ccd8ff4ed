// Window classes and the window table: creation, destruction, lookup and calls into procedures.
#include "platform/core/window.h"

#include <map>
#include <mutex>
#include <vector>

#include "platform/core/message_queue.h"
#include "platform/core/messages.h"

namespace lumiro::platform {
namespace {

struct WindowClass {
    WNDCLASSW wc;
    std::wstring name;
};

// Guards both tables; window procedures are always called without it held.
std::mutex g_tableMutex;
std::map<std::wstring, WindowClass>& Classes() {
    static auto* classes = new std::map<std::wstring, WindowClass>();
    return *classes;
}
std::map<ULONG_PTR, std::shared_ptr<Window>>& Windows() {
    static auto* windows = new std::map<ULONG_PTR, std::shared_ptr<Window>>();
    return *windows;
}
ULONG_PTR g_nextHandle = 0x10000;

}  // namespace

std::shared_ptr<Window> LookupWindow(HWND hwnd) {
    std::lock_guard lock(g_tableMutex);
    auto it = Windows().find(reinterpret_cast<ULONG_PTR>(hwnd));
    return it == Windows().end() ? nullptr : it->second;
}

LRESULT CallWindowProcedure(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    auto window = LookupWindow(hwnd);
    if (!window || window->proc == nullptr) return 0;
    return window->proc(hwnd, msg, wparam, lparam);
}

}  // namespace lumiro::platform

using lumiro::platform::LookupWindow;
using lumiro::platform::Window;

ATOM RegisterClassW(const WNDCLASSW* wc) {
    if (wc == nullptr || wc->lpszClassName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard lock(lumiro::platform::g_tableMutex);
    auto& classes = lumiro::platform::Classes();
    std::wstring name(wc->lpszClassName);
    if (classes.count(name) != 0) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    lumiro::platform::WindowClass entry{*wc, name};
    entry.wc.lpszClassName = nullptr;
    classes.emplace(name, entry);
    return static_cast<ATOM>(0xC000 + classes.size());
}

BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE) {
    if (class_name == nullptr) return FALSE;
    std::lock_guard lock(lumiro::platform::g_tableMutex);
    return lumiro::platform::Classes().erase(class_name) != 0 ? TRUE : FALSE;
}

HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int, int, int, int,
                     HWND parent, HANDLE, HINSTANCE, LPVOID) {
    if (class_name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto window = std::make_shared<Window>();
    {
        std::lock_guard lock(lumiro::platform::g_tableMutex);
        auto& classes = lumiro::platform::Classes();
        auto it = classes.find(class_name);
        if (it == classes.end()) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        window->handle = reinterpret_cast<HWND>(lumiro::platform::g_nextHandle);
        lumiro::platform::g_nextHandle += 4;
        window->thread_id = GetCurrentThreadId();
        window->class_name = class_name;
        window->text = window_name != nullptr ? window_name : L"";
        window->proc = it->second.wc.lpfnWndProc;
        window->message_only = parent == HWND_MESSAGE;
        window->parent = window->message_only ? nullptr : parent;
        window->style = style;
        window->ex_style = ex_style;
        lumiro::platform::Windows()[reinterpret_cast<ULONG_PTR>(window->handle)] = window;
    }
    lumiro::platform::ThreadQueue::Current();  // the creating thread owns the window's messages
    SendMessageW(window->handle, WM_CREATE, 0, 0);
    return window->handle;
}

BOOL DestroyWindow(HWND hwnd) {
    auto window = LookupWindow(hwnd);
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    SendMessageW(hwnd, WM_DESTROY, 0, 0);
    SendMessageW(hwnd, WM_NCDESTROY, 0, 0);
    std::lock_guard lock(lumiro::platform::g_tableMutex);
    lumiro::platform::Windows().erase(reinterpret_cast<ULONG_PTR>(hwnd));
    return TRUE;
}

BOOL IsWindow(HWND hwnd) { return LookupWindow(hwnd) ? TRUE : FALSE; }

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* process_id) {
    auto window = LookupWindow(hwnd);
    if (!window) return 0;
    if (process_id != nullptr) *process_id = 1;
    return window->thread_id;
}

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM, LPARAM) {
    if (msg == WM_CLOSE) DestroyWindow(hwnd);
    return 0;
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    return proc != nullptr ? proc(hwnd, msg, wparam, lparam) : 0;
}

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    return lumiro::platform::CallWindowProcedure(hwnd, msg, wparam, lparam);
}
