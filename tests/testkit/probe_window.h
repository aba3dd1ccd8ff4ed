// The window classes tests register for windows of their own (a procedure that records or answers
// what it is sent), and the message-only windows most of those are.
#pragma once

#include "platform/core/window.h"

namespace testkit {

// Registers the class `name` with `proc` and class `style`, unless a class of that name is there
// already (then it stays as it was, procedure and all); true when the class is there. Tests register
// from their main thread.
inline bool RegisterTestClass(LPCWSTR name, WNDPROC proc, UINT style = 0) {
    WNDCLASSW wc{};
    if (GetClassInfoW(nullptr, name, &wc)) return true;
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    return RegisterClassW(&wc) != 0;
}

// A message-only window of the class `name` (registered with `proc` as above): it gets the
// messages sent and posted to it and nothing else. Null when the class cannot be registered.
inline HWND MakeMessageWindow(LPCWSTR name, WNDPROC proc = DefWindowProcW) {
    if (!RegisterTestClass(name, proc)) return nullptr;
    return CreateWindowExW(0, name, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
}

}  // namespace testkit
