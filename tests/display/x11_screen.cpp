// Screenshots of an X server through XGetImage on the root window.
#include "x11_screen.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

// Closes the connection only when Open succeeded; a failed Open leaves m_display null and nothing
// to close.
X11Screen::~X11Screen() {
    if (m_display != nullptr) XCloseDisplay(static_cast<Display*>(m_display));
}

// The connection is kept as void* so that the header needs no Xlib types; false when the named
// display cannot be reached.
bool X11Screen::Open(const std::string& display_name) {
    m_display = XOpenDisplay(display_name.c_str());
    return m_display != nullptr;
}

bool X11Screen::Capture(lumiro::platform::Surface* out) {
    auto* display = static_cast<Display*>(m_display);
    if (display == nullptr) return false;
    // The root window's size is read on every capture, so the surface follows the screen: 1024 x
    // 768 for the display StartXvfb makes.
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, root, &attributes);
    XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    out->Resize(attributes.width, attributes.height);
    for (int y = 0; y < out->height; ++y) {
        for (int x = 0; x < out->width; ++x) {
            // Only the low 24 bits are kept, which makes each pixel comparable with 0x00RRGGBB
            // constants on the 24-bit screen StartXvfb asks for.
            out->At(x, y) = static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF;
        }
    }
    XDestroyImage(image);
    return true;
}

bool X11Screen::HasWindowManager() {
    auto* display = static_cast<Display*>(m_display);
    if (display == nullptr) return false;
    // With only_if_exists set to True, no atom is created: None means no client ever named it, so
    // no window manager.
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    // Asks for one 32-bit item of type WINDOW; found only when exactly one came back.
    const bool found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                          &format, &items, &left, &data) == Success &&
                       items == 1;
    if (data != nullptr) XFree(data);
    return found;
}
