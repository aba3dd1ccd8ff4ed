// Reading an X server's whole screen, kept apart so that Xlib's macros meet no other header.
#pragma once

#include <string>

#include "platform/core/surface.h"

class X11Screen {
public:
    X11Screen() = default;
    ~X11Screen();
    X11Screen(const X11Screen&) = delete;
    X11Screen& operator=(const X11Screen&) = delete;

    bool Open(const std::string& display_name);
    // The root window's pixels as 0x00RRGGBB.
    bool Capture(lumiro::platform::Surface* out);
    // Whether a window manager has taken the screen: one that follows the desktop conventions
    // (openbox does) names its check window in the root window's _NET_SUPPORTING_WM_CHECK.
    bool HasWindowManager();

private:
    void* m_display = nullptr;
};
