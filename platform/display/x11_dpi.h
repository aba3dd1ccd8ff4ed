// The desktop's scaling setting on an X display.
#pragma once

namespace lumiro::display {

// Reads the resource Xft.dpi of the X display the session has (GNOME and KDE set it when scaling
// is on) and hands it to the drawing layer's screen resolution. Without it nothing changes.
void ReadDesktopDpi();

}  // namespace lumiro::display
