// Pixel-level drawing shared by the drawing calls: brush resolution, fills, scaled copies with
// or without alpha. Internal to platform/gdi. Every routine clips to the target's clip rectangle.
#pragma once

#include <cstdint>

#include "platform/gdi/dc_internal.h"

namespace lumiro::platform::gdi {

// A brush handle as the drawing calls take it: a brush object, or COLOR_x + 1 for a system colour.
struct BrushFill {
    bool valid = false;
    bool hollow = false;
    std::uint32_t pixel = 0;  // 0x00RRGGBB
};
BrushFill ResolveBrush(HBRUSH brush);
BrushFill BrushOf(const DcState& state);

void FillArea(const Target& target, RECT area, std::uint32_t pixel);

// dst := (dst * (255 - alpha) + src * alpha) / 255 per channel, rounded to nearest.
inline std::uint32_t Blend(std::uint32_t dst, std::uint32_t src, unsigned alpha) {
    if (alpha >= 255) return src & 0xFFFFFF;
    if (alpha == 0) return dst & 0xFFFFFF;
    std::uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        std::uint32_t d = (dst >> shift) & 0xFF;
        std::uint32_t s = (src >> shift) & 0xFF;
        out |= ((d * (255 - alpha) + s * alpha + 127) / 255) << shift;
    }
    return out;
}

// A source of pixels for a scaled copy: `pixels` rows of `width` values.
struct PixelSource {
    const std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
};

enum class CopyMode {
    Opaque,  // copy the colour, ignore the top byte
    Alpha,   // the top byte is alpha: 0 leaves the destination, 255 replaces it, between blends
};

// Nearest-pixel copy of the source rectangle (sx, sy, sw, sh) onto the destination rectangle
// (dx, dy, dw, dh). Negative sizes mirror, as StretchBlt does. Destination pixels whose source lies
// outside the source are left as they were.
void StretchCopy(const Target& target, int dx, int dy, int dw, int dh, const PixelSource& source, int sx, int sy,
                 int sw, int sh, CopyMode mode);

}  // namespace lumiro::platform::gdi
