// Standard cursor handles and the per-thread current cursor.
#include "platform/core/cursor.h"

#include <array>

namespace {

constexpr std::array<WORD, 8> STANDARD_CURSORS = {32512, 32513, 32514, 32515, 32646, 32648, 32649, 32650};

// A standard cursor's handle is its id moved above the range of resource ids: stable, never null,
// and distinct from every other kind of handle the layer gives out (those are table entries).
constexpr ULONG_PTR CURSOR_HANDLE_BASE = 0x7C000000;

thread_local HCURSOR t_current = nullptr;  // on Windows the cursor belongs to the thread's input state

}  // namespace

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
    if (instance == nullptr && name != nullptr && IS_INTRESOURCE(name)) {
        const auto id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
        for (const WORD known : STANDARD_CURSORS) {
            if (known == id) return reinterpret_cast<HCURSOR>(CURSOR_HANDLE_BASE + id);
        }
    }
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
    const HCURSOR previous = t_current;
    t_current = cursor;
    return previous;
}

HCURSOR GetCursor() { return t_current; }
