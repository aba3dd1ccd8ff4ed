// One way to paint a page: the whole page is drawn into a memory DC over its background and then
// copied to the window at once, so the window never shows half a page; and drawing objects are
// selected for a scope and put back at its end.
//
//     void CSomePage::OnPaint() {
//         CPaintDC dc(this);
//         PagePainter page(dc, IDB_PAGE_BACKGROUND);
//         DrawTitleButtons(page);
//         const SelectedObject font(page, m_hFont);
//         TextOutW(page, ...);
//     }  // font put back, then the page copied to the window and its DC and bitmap released
//
// Every object here lives on the stack of one paint handler, on the window's own thread.
#pragma once

#include "platform/gdi/gdi.h"

// A bitmap selected into a memory DC of its own; both are released at the end of the scope. The
// bitmap is one of the program's bitmap resources, or a blank canvas of a given size.
// Ownership (every class here): a scope's own object, on the stack of one OnPaint; what it makes it
// deletes at the scope's end, what it is given (a window's DC, a selected object) stays the caller's.
// Threading: the thread painting the window, as the DC it draws on.
class MemoryBitmap {
public:
    MemoryBitmap(HDC compatible_with, UINT bitmap_resource);
    MemoryBitmap(HDC compatible_with, SIZE size);
    ~MemoryBitmap();
    MemoryBitmap(const MemoryBitmap&) = delete;
    MemoryBitmap& operator=(const MemoryBitmap&) = delete;

    operator HDC() const { return m_hDC; }

private:
    HDC m_hDC = nullptr;
    HBITMAP m_hBitmap = nullptr;
    HGDIOBJ m_hDisplaced = nullptr;
};

// A page being painted. Its DC (the object itself converts to it) draws on the page's background;
// when the painter goes out of scope the page's pixels from (0, 0) go to the window's DC.
class PagePainter {
public:
    // The background is bitmap `background` of the program's resources, drawn on as it is; the
    // window gets PAGE_WIDTH x PAGE_HEIGHT pixels.
    PagePainter(HDC window_dc, UINT background);
    // The background is `fill` over `size` (a window without a picture of its own); the window gets
    // `size`.
    PagePainter(HDC window_dc, COLORREF fill, SIZE size);
    ~PagePainter();
    PagePainter(const PagePainter&) = delete;
    PagePainter& operator=(const PagePainter&) = delete;

    operator HDC() const { return m_canvas; }

private:
    HDC m_hWindowDC;
    SIZE m_size;
    MemoryBitmap m_canvas;
};

// A drawing object (font, pen, brush, bitmap) selected into a DC for one scope; the object it
// displaced is selected again at the end. The object itself stays the caller's.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) : m_hDC(dc), m_hDisplaced(SelectObject(dc, object)) {}
    ~SelectedObject() { SelectObject(m_hDC, m_hDisplaced); }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

private:
    HDC m_hDC;
    HGDIOBJ m_hDisplaced;
};

// A drawing object made for one scope (a pen or brush of a paint) and deleted at its end. Declare it
// before the SelectedObject that selects it, so it is put back before it is deleted.
class ScopedObject {
public:
    explicit ScopedObject(HGDIOBJ object) : m_hObject(object) {}
    ~ScopedObject() {
        if (m_hObject != nullptr) DeleteObject(m_hObject);
    }
    ScopedObject(const ScopedObject&) = delete;
    ScopedObject& operator=(const ScopedObject&) = delete;

    operator HGDIOBJ() const { return m_hObject; }

private:
    HGDIOBJ m_hObject;
};
