// The X error handler that lets SDL's lost wake-ups pass (kept apart: Xlib's macros clash with our names).
#include "platform/display/x11_errors.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

namespace lumiro::display {
namespace {

XErrorHandler g_former = nullptr;  // set once, before the handler can run

int HandleXError(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
    return g_former != nullptr ? g_former(display, error) : 0;
}

}  // namespace

void TolerateSdlWakeupErrors() {
    static const bool installed = [] {
        g_former = XSetErrorHandler(HandleXError);
        return true;
    }();
    (void)installed;
}

}  // namespace lumiro::display
