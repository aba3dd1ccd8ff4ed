// Brushes, pens, stock objects and the system colour table.
#pragma once

#include "platform/gdi/gdi_types.h"

HBRUSH CreateSolidBrush(COLORREF color);
// PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_NULL or PS_INSIDEFRAME; width 0 means 1.
HPEN CreatePen(int style, int width, COLORREF color);
// Stock brushes, pens and fonts (DEFAULT_GUI_FONT and SYSTEM_FONT: "MS Shell Dlg", 11 pixels).
HGDIOBJ GetStockObject(int index);

// The system colours (COLOR_*), a fixed light theme:
//   scroll bar C8C8C8, desktop 000000, active caption 99B4D1, inactive caption BFCDDB,
//   menu F0F0F0, window FFFFFF, window frame 646464, menu text 000000, window text 000000,
//   caption text 000000, active border B4B4B4, inactive border F4F7FC, app workspace ABABAB,
//   highlight 0078D7, highlight text FFFFFF, button face F0F0F0, button shadow A0A0A0,
//   grey text 6D6D6D, button text 000000, inactive caption text 000000, button highlight FFFFFF,
//   3D dark shadow 696969, 3D light E3E3E3, info text 000000, info background FFFFE1,
//   hot light 0066CC, gradient active caption B9D1EA, gradient inactive caption D7E4F2,
//   menu highlight 3399FF, menu bar F0F0F0 (all written as RRGGBB). Unknown indexes give 0.
DWORD GetSysColor(int index);
// A stock brush of that system colour (never deleted), null for an unknown index. Wherever a
// brush is taken, the value COLOR_x + 1 given as an HBRUSH stands for the same colour.
HBRUSH GetSysColorBrush(int index);
