// A window's own pixels: a 32-bit surface that drawing writes into and the display composes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumiro::platform {

// Pixels are 0x00RRGGBB in memory order of a uint32_t (the top byte unused), rows top to bottom.
// Note that this is not COLORREF order (0x00BBGGRR): drawing code converts at the edge.
// A surface is owned by one window (or one bitmap) and touched only by the thread that owns it.
struct Surface {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    Surface() = default;
    Surface(int w, int h, std::uint32_t fill = 0) { Resize(w, h, fill); }

    void Resize(int w, int h, std::uint32_t fill = 0) {
        width = w > 0 ? w : 0;
        height = h > 0 ? h : 0;
        pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), fill);
    }
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    std::uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    std::uint32_t& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
};

}  // namespace lumiro::platform
