// Registration of the control classes, offered to the window system when the library is linked.
#include <mutex>

#include "platform/controls/controls.h"
#include "platform/core/window.h"
#include "platform/gdi/gdi_types.h"

namespace lumiro::controls {

bool RegisterControlClasses() {
    static std::once_flag once;
    static bool registered = false;
    std::call_once(once, [] {
        struct Class {
            LPCWSTR name;
            WNDPROC proc;
        } classes[] = {
            {L"Static", StaticWindowProc()},
            {L"Button", ButtonWindowProc()},
            {L"Edit", EditWindowProc()},
            {L"ListBox", ListBoxWindowProc()},
        };
        registered = true;
        for (const Class& c : classes) {
            WNDCLASSW wc{};
            wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
            wc.lpfnWndProc = c.proc;
            wc.lpszClassName = c.name;
            wc.hbrBackground = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
            if (RegisterClassW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) registered = false;
        }
    });
    return registered;
}

}  // namespace lumiro::controls

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
    if (init == nullptr || init->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
    return lumiro::controls::RegisterControlClasses() ? TRUE : FALSE;
}

void InitCommonControls() { lumiro::controls::RegisterControlClasses(); }

// Linking the library is enough: this object is always pulled in (see CMakeLists.txt) and hands
// the registrar to the window system, which runs it when a control class is first needed.
extern "C" {
extern const int lumiro_controls_autoregister;
const int lumiro_controls_autoregister = [] {
    lumiro::platform::AddClassRegistrar([] { lumiro::controls::RegisterControlClasses(); });
    return 1;
}();
}
