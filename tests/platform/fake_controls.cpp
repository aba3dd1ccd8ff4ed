// The stand-in control classes of the window-system tests.
#include "tests/platform/fake_controls.h"

#include <mutex>

#include "platform/core/dialog.h"
#include "platform/core/window.h"
#include "tests/platform/message_log.h"
#include "tests/testkit/probe_window.h"

namespace lumiro::test {
namespace {

LRESULT CALLBACK FakeButtonProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    // Each message is logged before it is handled, so tests can check what the dialog manager sent
    // to the control, WM_GETDLGCODE included.
    MessageLog::Get().Add(hwnd, msg, wparam, lparam);
    switch (msg) {
        case WM_GETDLGCODE:
            // Only the low four style bits pick the button kind; value 1 means the default push
            // button, so a style of 0x50000001 answers DLGC_DEFPUSHBUTTON.
            return DLGC_BUTTON | (((GetWindowLongW(hwnd, GWL_STYLE) & 0xF) == 1) ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
        case WM_LBUTTONUP:
            // The notification code is 0 (a click), the id comes from the control's own id, and
            // SendMessageW returns only after the parent has handled it.
            SendMessageW(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(hwnd)), 0),
                         reinterpret_cast<LPARAM>(hwnd));
            return 0;
        default:
            return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
}

LRESULT CALLBACK FakeEditProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    MessageLog::Get().Add(hwnd, msg, wparam, lparam);
    if (msg == WM_GETDLGCODE) {
        LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        // Style bit 0x1000 is the want-return style, which makes the edit ask for every key.
        if (GetWindowLongW(hwnd, GWL_STYLE) & 0x1000) code |= DLGC_WANTALLKEYS;
        return code;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

LRESULT CALLBACK FakeStaticProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    MessageLog::Get().Add(hwnd, msg, wparam, lparam);
    if (msg == WM_GETDLGCODE) return DLGC_STATIC;
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

}  // namespace

void RegisterFakeControls() {
    static std::once_flag once;
    // call_once keeps repeated calls from registering the classes twice.
    std::call_once(once, [] {
        const struct {
            LPCWSTR name;
            WNDPROC proc;
        } classes[] = {{L"Button", FakeButtonProc}, {L"Edit", FakeEditProc}, {L"Static", FakeStaticProc}};
        for (const auto& c : classes) testkit::RegisterTestClass(c.name, c.proc, CS_DBLCLKS);
    });
}

}  // namespace lumiro::test
