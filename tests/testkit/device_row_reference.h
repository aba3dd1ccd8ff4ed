// A row of the device list as the wizard is meant to draw it, made by the test itself: the row's colour,
// the adapter's icon at (16, 12), and the three lines at (67, 5), (67, 19) and (67, 33) in the list's
// font ("MS Shell Dlg" 8 at 96 DPI), black on the selected row and grey on the others. A line wider
// than the row ends in "…" with 4 pixels to spare. Pages and whole-program tests compare what the
// wizard shows with it pixel by pixel.
#pragma once

#include <string>

#include "platform/core/surface.h"
#include "platform/core/types.h"
#include "platform/gdi/gdi_types.h"

namespace testkit {

struct DeviceRowExpectation {
    int width = 0;  // the row's width in pixels (the list's client width)
    int index = 0;  // the item's index: odd and even rows differ in colour
    bool selected = false;
    HICON icon = nullptr;  // the adapter's icon (resource 213 wired, 214 wireless), 32 x 32
    std::wstring lines[3];
};

inline constexpr int DEVICE_ROW_HEIGHT = 53;

// The row as it should look.
lumiro::platform::Surface DrawDeviceRow(const DeviceRowExpectation& row);

// Empty when `shown`, read at (left, top), is the expected row pixel for pixel; else what differs.
std::string CompareDeviceRow(const lumiro::platform::Surface& shown, int left, int top, const DeviceRowExpectation& row);

}  // namespace testkit
