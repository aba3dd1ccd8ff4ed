// Where a window's new picture differs from the one on the screen, as a few rectangles, so that a
// backend sends the display server only what changed.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/core/surface.h"
#include "platform/core/types.h"

namespace lumiro::display {

// The most rectangles ChangedRects hands back; more bands than this become their bounding box,
// since each rectangle costs the server a request of its own.
inline constexpr std::size_t DAMAGE_RECT_LIMIT = 16;

// The rectangles (right and bottom exclusive) that together cover every pixel in which `after`
// differs from `before`: each run of changed rows is one band as wide as the changes in it. Empty
// when the pictures are equal. Surfaces of different sizes differ everywhere: the whole of `after`.
std::vector<RECT> ChangedRects(const platform::Surface& before, const platform::Surface& after,
                               std::size_t limit = DAMAGE_RECT_LIMIT);

}  // namespace lumiro::display
