// Xft.dpi from the X server's resource database (kept apart: Xlib's macros clash with our names).
#include "platform/display/x11_dpi.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

#include "platform/gdi/screen_dpi.h"

namespace lumiro::display {

void ReadDesktopDpi() {
    Display* x = XOpenDisplay(nullptr);
    if (x == nullptr) return;
    if (const char* resources = XResourceManagerString(x)) {
        const std::string text(resources);
        const std::string key = "Xft.dpi:";
        for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
            if (at != 0 && text[at - 1] != '\n') continue;  // a longer name that ends the same way
            const double dpi = std::strtod(text.c_str() + at + key.size(), nullptr);
            if (dpi > 0 && dpi < 10000) gdi::SetDesktopLogicalDpi(static_cast<int>(dpi + 0.5));
            break;
        }
    }
    XCloseDisplay(x);
}

}  // namespace lumiro::display
