// A picture a test draws itself with the window system's GDI (a memory canvas), read back as
// 0x00RRGGBB pixels, and compared with what a window or the screen shows.
#pragma once

#include "platform/core/surface.h"
#include "platform/core/types.h"
#include "platform/gdi/gdi_types.h"

namespace testkit {

// Ownership: owns its memory DC and bitmap, freed with it; what the caller selects into Dc() the
// caller selects out again. Threading: the creating thread.
class Canvas {
public:
    Canvas(int width, int height);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC Dc() const { return m_dc; }
    // Draws text from now on in `face` of `height` (as CreateFont takes it) and `weight`, on a
    // transparent background; the canvas keeps the font until it goes. The font, to select again.
    HFONT UseFont(const wchar_t* face, int height, int weight = FW_NORMAL);
    // The canvas as drawn so far.
    lumiro::platform::Surface Pixels() const;

private:
    int m_width;
    int m_height;
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
    HFONT m_font = nullptr;
    HGDIOBJ m_oldFont = nullptr;
};

struct Difference {
    int count = 0;        // pixels that differ
    int x = -1, y = -1;   // the first of them, in `want`'s coordinates
};

// The pixels of `area` (in `want`'s coordinates, cut to it) that differ between `want` and
// `shown` read with want's corner at (left, top); a pixel outside `shown` differs.
Difference Differ(const lumiro::platform::Surface& shown, int left, int top, const lumiro::platform::Surface& want,
                  RECT area);

// All of `want`.
Difference Differ(const lumiro::platform::Surface& shown, int left, int top, const lumiro::platform::Surface& want);

}  // namespace testkit
