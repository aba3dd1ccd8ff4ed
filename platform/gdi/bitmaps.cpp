// Bitmaps: creation, single pixels, and pixel access for the rest of the layer.
#include "platform/gdi/bitmaps.h"

#include <cstring>

#include "platform/gdi/raster.h"

using namespace lumiro::platform::gdi;

namespace lumiro::platform {

// The area is multiplied in 64 bits so it cannot overflow. A 16384 x 16384 request passes the side
// test, but its 268,435,456 pixels exceed MAX_BITMAP_PIXELS, so it is rejected.
bool BitmapSizeAllowed(int width, int height) {
    return width > 0 && height > 0 && width <= MAX_BITMAP_SIDE && height <= MAX_BITMAP_SIDE &&
           static_cast<std::int64_t>(width) * height <= MAX_BITMAP_PIXELS;
}

HBITMAP CreateBitmapFromPixels(int width, int height, const std::vector<std::uint32_t>& pixels) {
    // The vector must hold exactly width x height values (6 for 3 x 2). Any other count gives
    // null.
    if (!BitmapSizeAllowed(width, height) || pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        return nullptr;
    auto bitmap = std::make_shared<BitmapObject>();
    bitmap->surface.width = width;
    bitmap->surface.height = height;
    bitmap->surface.pixels = pixels;
    // The top byte is cleared so every stored pixel is 0x00RRGGBB, whatever the caller passed.
    for (auto& p : bitmap->surface.pixels) p &= 0xFFFFFF;
    return static_cast<HBITMAP>(Insert(std::move(bitmap)));
}

bool GetBitmapPixels(HBITMAP handle, int* width, int* height, std::vector<std::uint32_t>* pixels) {
    auto bitmap = LookupAs<BitmapObject>(handle, Kind::Bitmap);
    // On an unknown handle the outputs are left untouched. On success the pixels are copied into
    // the caller's vector.
    if (!bitmap) return false;
    *width = bitmap->surface.width;
    *height = bitmap->surface.height;
    *pixels = bitmap->surface.pixels;
    return true;
}

}  // namespace lumiro::platform

// The DC is ignored. A bad size sets ERROR_INVALID_PARAMETER and returns null; otherwise the
// surface is filled with 0, which is black.
HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
    if (!lumiro::platform::BitmapSizeAllowed(width, height)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto bitmap = std::make_shared<BitmapObject>();
    bitmap->surface.Resize(width, height, 0);
    return static_cast<HBITMAP>(Insert(std::move(bitmap)));
}

HBITMAP CreateBitmap(int width, int height, UINT, UINT bits_per_pixel, const void* bits) {
    HBITMAP handle = CreateCompatibleBitmap(nullptr, width, height);
    // The size check happens in CreateCompatibleBitmap. The planes argument is ignored. Only 32
    // bpp bits are copied, width x height x 4 bytes read from `bits`; other depths keep the black
    // fill.
    if (handle == nullptr || bits == nullptr || bits_per_pixel != 32) return handle;
    auto bitmap = LookupAs<BitmapObject>(handle, Kind::Bitmap);
    std::memcpy(bitmap->surface.pixels.data(), bits, bitmap->surface.pixels.size() * sizeof(std::uint32_t));
    for (auto& p : bitmap->surface.pixels) p &= 0xFFFFFF;
    return handle;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
    DcState s;
    Target t;
    // The DC's state is snapshotted, then resolved to the surface it draws on. A DC with no
    // surface behind it gives CLR_INVALID.
    if (!SnapshotDc(hdc, &s) || !ResolveTarget(s, &t)) return CLR_INVALID;
    if (x < t.clip.left || x >= t.clip.right || y < t.clip.top || y >= t.clip.bottom) return CLR_INVALID;
    t.surface->At(x, y) = lumiro::platform::ColorRefToPixel(color);
    // The return value is the requested colour with its top byte cleared, not a pixel read back
    // from the surface.
    return color & 0xFFFFFF;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
    DcState s;
    Target t;
    if (!SnapshotDc(hdc, &s) || !ResolveTarget(s, &t)) return CLR_INVALID;
    // The same clip test as SetPixel, so a point outside the clip box reads as CLR_INVALID even
    // when it is inside the bitmap.
    if (x < t.clip.left || x >= t.clip.right || y < t.clip.top || y >= t.clip.bottom) return CLR_INVALID;
    return lumiro::platform::PixelToColorRef(t.surface->At(x, y));
}
