// The X error handler that lets SDL's questions and wake-ups to vanished windows pass (kept apart: Xlib's macros clash with our names).
#include "platform/display/x11_errors.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

namespace lumiro::display {
namespace {

XErrorHandler g_former = nullptr;  // set once, before the handler can run

bool LooksOrWakes(unsigned char request) {
    switch (request) {
        case X_SendEvent:
        case X_QueryTree:
        case X_TranslateCoords:
        case X_GetWindowAttributes:
        case X_GetGeometry:
            return true;
        default:
            return false;
    }
}

int HandleXError(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow && LooksOrWakes(error->request_code)) return 0;
    return g_former != nullptr ? g_former(display, error) : 0;
}

}  // namespace

void TolerateVanishedWindowErrors() {
    static const bool installed = [] {
        g_former = XSetErrorHandler(HandleXError);
        return true;
    }();
    (void)installed;
}

}  // namespace lumiro::display
