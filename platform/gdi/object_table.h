// The drawing layer's own table of objects behind GDI handles (bitmaps, brushes, pens, fonts, DCs,
// image lists, icons). Internal to platform/gdi.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/core/surface.h"
#include "platform/gdi/gdi_types.h"

namespace lumiro::platform::gdi {

enum class Kind { Bitmap, Brush, Pen, Font, Dc, ImageList, Icon };

struct Object {
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    const Kind kind;
    bool stock = false;  // never deleted; a stock bitmap may sit in many DCs at once
};

// Pixels are 0x00RRGGBB. A bitmap sits in at most one DC (`selected_in`, guarded by the table lock).
struct BitmapObject : Object {
    BitmapObject() : Object(Kind::Bitmap) {}
    Surface surface;
    HDC selected_in = nullptr;
};

struct BrushObject : Object {
    BrushObject() : Object(Kind::Brush) {}
    bool hollow = false;
    COLORREF color = 0;
};

struct PenObject : Object {
    PenObject() : Object(Kind::Pen) {}
    int style = PS_SOLID;
    int width = 1;
    COLORREF color = 0;
};

struct FontObject : Object {
    FontObject() : Object(Kind::Font) {}
    LOGFONTW logfont{};
};

// Icons and image lists keep 0xAARRGGBB pixels (alpha 0 transparent, 255 opaque).
struct IconObject : Object {
    IconObject() : Object(Kind::Icon) {}
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;
};

struct ImageListObject : Object {
    ImageListObject() : Object(Kind::ImageList) {}
    int cx = 0;
    int cy = 0;
    UINT flags = 0;
    COLORREF background = CLR_NONE;
    std::vector<std::vector<std::uint32_t>> images;  // each cx * cy, ARGB
};

// Adds an object and returns its new handle value (never 0, never reused, never below 0x10000 so
// that COLOR_x + 1 brush values stay distinct). Null when the table is full (2^32 handles made).
void* Insert(std::shared_ptr<Object> object);
// The object behind a handle, or null for an unknown handle or one of another kind.
std::shared_ptr<Object> Lookup(const void* handle);
template <class T>
std::shared_ptr<T> LookupAs(const void* handle, Kind kind) {
    auto object = Lookup(handle);
    if (!object || object->kind != kind) return nullptr;
    return std::static_pointer_cast<T>(object);
}
// Takes the object out of the table (stock objects stay); false for an unknown handle.
bool Remove(const void* handle);

// The lock over the table and over `BitmapObject::selected_in`. Never held while drawing.
std::mutex& TableMutex();

// Looks up a stock object made on first use: index as GetStockObject takes it, or
// SYS_COLOR_BRUSH_BASE + COLOR_x for the system colour brushes, STOCK_BITMAP for the 1 x 1 bitmap.
inline constexpr int SYS_COLOR_BRUSH_BASE = 64;
inline constexpr int STOCK_BITMAP = 128;
void* StockHandle(int index);

}  // namespace lumiro::platform::gdi
