// Icons: made from bitmaps or decoded pixels, drawn with alpha, scaled, or as mask or image alone.
#include "platform/gdi/icons.h"

#include "platform/gdi/bitmaps.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/raster.h"

using namespace lumiro::platform::gdi;

namespace lumiro::platform {

HICON CreateIconFromPixels(int width, int height, const std::vector<std::uint32_t>& argb) {
    // The pixel count must equal width times height exactly.
    if (!BitmapSizeAllowed(width, height) || argb.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        return nullptr;
    auto icon = std::make_shared<IconObject>();
    icon->width = width;
    icon->height = height;
    // The icon keeps its own copy of the pixels, so the caller's vector may change afterwards.
    icon->argb = argb;
    return static_cast<HICON>(Insert(std::move(icon)));
}

bool GetIconSize(HICON handle, int* width, int* height) {
    // Fails for a handle that is not an icon as well as for an unknown one.
    auto icon = LookupAs<IconObject>(handle, Kind::Icon);
    if (!icon || width == nullptr || height == nullptr) return false;
    *width = icon->width;
    *height = icon->height;
    return true;
}

}  // namespace lumiro::platform

HICON CreateIconIndirect(ICONINFO* info) {
    if (info == nullptr) return nullptr;
    auto mask = LookupAs<BitmapObject>(info->hbmMask, Kind::Bitmap);
    if (!mask) return nullptr;
    const lumiro::platform::Surface& m = mask->surface;
    // Only the RGB bits decide; the alpha byte of a mask pixel is ignored.
    auto is_white = [](std::uint32_t p) { return (p & 0xFFFFFF) == 0xFFFFFF; };
    std::vector<std::uint32_t> argb;
    if (info->hbmColor != nullptr) {
        auto color = LookupAs<BitmapObject>(info->hbmColor, Kind::Bitmap);
        if (!color) return nullptr;
        const lumiro::platform::Surface& c = color->surface;
        argb.resize(c.pixels.size());
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                // Where the mask bitmap is smaller than the colour bitmap, the pixels it does not
                // cover are opaque. A transparent pixel keeps its colour but gets alpha 0.
                bool transparent = m.Contains(x, y) && is_white(m.At(x, y));
                std::uint32_t p = c.At(x, y) & 0xFFFFFF;
                argb[static_cast<size_t>(y) * static_cast<size_t>(c.width) + static_cast<size_t>(x)] =
                    transparent ? p : (p | 0xFF000000u);
            }
        // The icon takes the colour bitmap's size, not the mask's.
        return lumiro::platform::CreateIconFromPixels(c.width, c.height, argb);
    }
    // A black-and-white icon: the AND mask over the XOR image in one bitmap of double height.
    const int h = m.height / 2;
    // A mask one row high gives h = 0. With an odd height such as 33, h is 16 and the last row is
    // not used.
    if (h <= 0) return nullptr;
    argb.resize(static_cast<size_t>(m.width) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < m.width; ++x) {
            bool and_bit = is_white(m.At(x, y));
            // A white AND bit makes the pixel fully transparent, whatever the XOR bit is. With a
            // black AND bit, a white XOR bit gives opaque white and a black one opaque black.
            bool xor_bit = is_white(m.At(x, y + h));
            argb[static_cast<size_t>(y) * static_cast<size_t>(m.width) + static_cast<size_t>(x)] =
                and_bit ? 0u : (xor_bit ? 0xFFFFFFFFu : 0xFF000000u);
        }
    return lumiro::platform::CreateIconFromPixels(m.width, h, argb);
}

BOOL DestroyIcon(HICON icon) {
    // The kind check stops a handle of another object type from being removed here.
    if (!LookupAs<IconObject>(icon, Kind::Icon)) return FALSE;
    return Remove(icon) ? TRUE : FALSE;
}

BOOL GetIconInfo(HICON handle, ICONINFO* info) {
    auto icon = LookupAs<IconObject>(handle, Kind::Icon);
    if (!icon || info == nullptr) return FALSE;
    std::vector<std::uint32_t> color(icon->argb.size()), mask(icon->argb.size());
    for (size_t i = 0; i < icon->argb.size(); ++i) {
        color[i] = icon->argb[i] & 0xFFFFFF;
        // Alpha below 128 counts as transparent and gives a white mask pixel; 128 and above give
        // black.
        mask[i] = (icon->argb[i] >> 24) < 128 ? 0xFFFFFF : 0;
    }
    *info = ICONINFO{};
    info->fIcon = TRUE;
    // The hot spot is the centre, rounded down: a 33-pixel-wide icon gets x 16.
    info->xHotspot = static_cast<DWORD>(icon->width / 2);
    info->yHotspot = static_cast<DWORD>(icon->height / 2);
    info->hbmColor = lumiro::platform::CreateBitmapFromPixels(icon->width, icon->height, color);
    info->hbmMask = lumiro::platform::CreateBitmapFromPixels(icon->width, icon->height, mask);
    // Either both bitmaps are handed to the caller or neither is.
    if (info->hbmColor == nullptr || info->hbmMask == nullptr) {
        DeleteObject(info->hbmColor);
        DeleteObject(info->hbmMask);
        return FALSE;
    }
    return TRUE;
}

BOOL DrawIconEx(HDC hdc, int x, int y, HICON handle, int cx, int cy, UINT, HBRUSH flicker_free, UINT flags) {
    auto icon = LookupAs<IconObject>(handle, Kind::Icon);
    DcState s;
    if (!icon || !SnapshotDc(hdc, &s)) return FALSE;
    // DI_NORMAL covers both the mask and image bits, so a call with neither bit set draws nothing
    // and fails.
    if ((flags & DI_NORMAL) == 0) return FALSE;
    if (cx == 0) cx = (flags & DI_DEFAULTSIZE) != 0 ? lumiro::platform::SYSTEM_ICON_SIZE : icon->width;
    if (cy == 0) cy = (flags & DI_DEFAULTSIZE) != 0 ? lumiro::platform::SYSTEM_ICON_SIZE : icon->height;
    Target t;
    // A device context with nothing to draw on still reports success.
    if (!ResolveTarget(s, &t)) return TRUE;
    if (flicker_free != nullptr) {
        BrushFill fill = ResolveBrush(flicker_free);
        // The fill covers cx by cy after the zero sizes are replaced, so it matches the drawn
        // area.
        if (fill.valid && !fill.hollow) FillArea(t, RECT{x, y, x + cx, y + cy}, fill.pixel);
    }
    // The flag handling below works on a copy, so the icon's own pixels are never changed.
    std::vector<std::uint32_t> pixels = icon->argb;
    if ((flags & DI_NORMAL) == DI_MASK) {
        // Pixels that become 0 are fully transparent, and the alpha copy leaves those destination
        // pixels as they were.
        for (auto& p : pixels) p = (p >> 24) >= 128 ? 0xFF000000u : 0u;  // opaque parts go black
    } else if ((flags & DI_NORMAL) == DI_IMAGE) {
        for (auto& p : pixels) p |= 0xFF000000u;
    }
    // The whole icon is scaled into cx by cy, blended by each pixel's alpha.
    StretchCopy(t, x, y, cx, cy, PixelSource{pixels.data(), icon->width, icon->height}, 0, 0, icon->width,
                icon->height, CopyMode::Alpha);
    return TRUE;
}

BOOL DrawIcon(HDC hdc, int x, int y, HICON icon) {
    // With both sizes 0 and DI_DEFAULTSIZE, the icon is drawn at 32 by 32 whatever its own size.
    return DrawIconEx(hdc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
}
