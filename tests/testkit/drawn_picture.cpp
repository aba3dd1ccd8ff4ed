// The test's own canvas and the pixel comparison every drawn reference uses.
#include "tests/testkit/drawn_picture.h"

#include <algorithm>
#include <cstdint>

#include "platform/gdi/gdi.h"

namespace testkit {

// The bitmap the DC came with is kept, so the destructor can put it back; GDI does not delete a
// bitmap that is still selected into a DC.
Canvas::Canvas(int width, int height) : m_width(width), m_height(height) {
    m_dc = CreateCompatibleDC(nullptr);
    m_bitmap = CreateCompatibleBitmap(m_dc, width, height);
    m_old = SelectObject(m_dc, m_bitmap);
}

Canvas::~Canvas() {
    // The canvas font is selected out before it is deleted, for the same reason; m_oldFont is set
    // only by the first UseFont.
    if (m_font != nullptr) {
        SelectObject(m_dc, m_oldFont);
        DeleteObject(m_font);
    }
    SelectObject(m_dc, m_old);
    DeleteObject(m_bitmap);
    DeleteDC(m_dc);
}

HFONT Canvas::UseFont(const wchar_t* face, int height, int weight) {
    HFONT font = CreateFontW(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, face);
    HGDIOBJ old = SelectObject(m_dc, font);
    // Only the first call records the DC's own font; a later call deletes the previous canvas
    // font, which the new selection has just displaced.
    if (m_font != nullptr) {
        DeleteObject(m_font);
    } else {
        m_oldFont = old;
    }
    m_font = font;
    SetBkMode(m_dc, TRANSPARENT);
    return font;
}

lumiro::platform::Surface Canvas::Pixels() const {
    lumiro::platform::Surface out(m_width, m_height);
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x) {
            const COLORREF c = GetPixel(m_dc, x, y);
            // COLORREF keeps red in its low byte, so the channels are swapped into 0x00RRGGBB:
            // RGB(0,120,215) becomes 0x000078D7.
            out.At(x, y) = (static_cast<std::uint32_t>(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c);
        }
    return out;
}

Difference Differ(const lumiro::platform::Surface& shown, int left, int top, const lumiro::platform::Surface& want,
                  RECT area) {
    Difference d;
    for (int y = std::max<int>(0, area.top); y < std::min<int>(want.height, area.bottom); ++y)
        for (int x = std::max<int>(0, area.left); x < std::min<int>(want.width, area.right); ++x) {
            // The shown pixel's top byte is masked off; a pixel outside `shown` falls through and
            // counts as different.
            if (shown.Contains(left + x, top + y) && (shown.At(left + x, top + y) & 0xFFFFFF) == want.At(x, y)) continue;
            // The first difference recorded is the first in row order, top row first.
            if (d.count++ == 0) {
                d.x = x;
                d.y = y;
            }
        }
    return d;
}

Difference Differ(const lumiro::platform::Surface& shown, int left, int top, const lumiro::platform::Surface& want) {
    return Differ(shown, left, top, want, RECT{0, 0, want.width, want.height});
}

}  // namespace testkit
