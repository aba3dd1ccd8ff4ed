// The desktop's logical resolution as Windows means it (its scaling setting, 96 at 100 %), which
// every DC reports for LOGPIXELSX and LOGPIXELSY.
#pragma once

namespace lumiro::gdi {

// LUMIRO_DPI when it holds a number from 48 to 480 (tests), else what the display backend found
// the desktop asking for (SetDesktopLogicalDpi), else 96. The physical resolution an X server
// reports is never used: Xvfb says 100 × 100, which would rescale every page.
int ScreenLogicalDpi();

// Called by the display backend once it knows the desktop's setting (X resource Xft.dpi); values
// outside 48–480 are ignored. Thread-safe.
void SetDesktopLogicalDpi(int dpi);

}  // namespace lumiro::gdi
