// Deleting and describing drawing objects.
#include "platform/gdi/gdi_objects.h"

#include <cstring>

#include "platform/gdi/dc_internal.h"

using namespace lumiro::platform::gdi;

// Only bitmaps, brushes, pens and fonts are removed. Any other kind, DCs included, and any unknown
// handle give FALSE.
BOOL DeleteObject(HGDIOBJ handle) {
    auto object = Lookup(handle);
    if (!object) return FALSE;
    switch (object->kind) {
        case Kind::Bitmap:
        case Kind::Brush:
        case Kind::Pen:
        case Kind::Font: return Remove(handle) ? TRUE : FALSE;
        default: return FALSE;
    }
}

// A DC's type comes from its state: a memory DC reports OBJ_MEMDC, any other OBJ_DC, and one whose
// state cannot be read reports 0.
DWORD GetObjectType(HGDIOBJ handle) {
    auto object = Lookup(handle);
    if (!object) return 0;
    switch (object->kind) {
        case Kind::Bitmap: return OBJ_BITMAP;
        case Kind::Brush: return OBJ_BRUSH;
        case Kind::Pen: return OBJ_PEN;
        case Kind::Font: return OBJ_FONT;
        case Kind::Dc: {
            DcState s;
            if (!SnapshotDc(static_cast<HDC>(handle), &s)) return 0;
            return s.kind == DcKind::Memory ? OBJ_MEMDC : OBJ_DC;
        }
        default: return 0;
    }
}

int GetObjectW(HGDIOBJ handle, int size, LPVOID out) {
    auto object = Lookup(handle);
    if (!object || size < 0) return 0;
    // With out null it returns the full size. Otherwise it copies min(size, full size) bytes and
    // returns that count, so a small buffer gets a truncated prefix.
    auto copy = [&](const void* what, int what_size) {
        if (out == nullptr) return what_size;
        int n = size < what_size ? size : what_size;
        std::memcpy(out, what, static_cast<size_t>(n));
        return n;
    };
    if (object->kind == Kind::Bitmap) {
        auto bitmap = std::static_pointer_cast<BitmapObject>(object);
        // Describes the surface as 32 bits per pixel with rows of width * 4 bytes; bmType and
        // bmBits stay zero.
        BITMAP bm{};
        bm.bmWidth = bitmap->surface.width;
        bm.bmHeight = bitmap->surface.height;
        bm.bmWidthBytes = bitmap->surface.width * 4;
        bm.bmPlanes = 1;
        bm.bmBitsPixel = 32;
        return copy(&bm, static_cast<int>(sizeof bm));
    }
    if (object->kind == Kind::Font) {
        auto font = std::static_pointer_cast<FontObject>(object);
        return copy(&font->logfont, static_cast<int>(sizeof font->logfont));
    }
    return 0;
}
