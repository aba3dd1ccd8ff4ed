// The page painter: the memory DC over the page's background, and its copy to the window.
#include "pagekit/page_painter.h"

#include "appkit/wizard_messages.h"
#include "platform/mfc/win_app.h"

// Members are built in declaration order, so the DC and the bitmap exist before SelectObject puts
// the bitmap in; m_hDisplaced keeps the DC's original bitmap for the destructor.
MemoryBitmap::MemoryBitmap(HDC compatible_with, UINT bitmap_resource)
    : m_hDC(CreateCompatibleDC(compatible_with)),
      m_hBitmap(LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(bitmap_resource))),
      m_hDisplaced(SelectObject(m_hDC, m_hBitmap)) {}

MemoryBitmap::MemoryBitmap(HDC compatible_with, SIZE size)
    : m_hDC(CreateCompatibleDC(compatible_with)),
      m_hBitmap(CreateCompatibleBitmap(compatible_with, size.cx, size.cy)),
      m_hDisplaced(SelectObject(m_hDC, m_hBitmap)) {}

MemoryBitmap::~MemoryBitmap() {
    // The original bitmap goes back first because a bitmap still selected into a DC cannot be
    // deleted; the DC is deleted last.
    SelectObject(m_hDC, m_hDisplaced);
    if (m_hBitmap != nullptr) DeleteObject(m_hBitmap);
    DeleteDC(m_hDC);
}

PagePainter::PagePainter(HDC window_dc, UINT background)
    : m_hWindowDC(window_dc), m_size{PAGE_WIDTH, PAGE_HEIGHT}, m_canvas(window_dc, background) {}

PagePainter::PagePainter(HDC window_dc, COLORREF fill, SIZE size)
    : m_hWindowDC(window_dc), m_size(size), m_canvas(window_dc, size) {
    const RECT all{0, 0, size.cx, size.cy};
    HBRUSH brush = CreateSolidBrush(fill);
    FillRect(m_canvas, &all, brush);
    DeleteObject(brush);
}

// This runs before m_canvas, the last member, is destroyed, so the canvas is still whole when it
// is copied.
PagePainter::~PagePainter() { BitBlt(m_hWindowDC, 0, 0, m_size.cx, m_size.cy, m_canvas, 0, 0, SRCCOPY); }
