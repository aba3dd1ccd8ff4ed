// Changed rectangles between two pictures of a window, row band by row band.
#include "platform/display/damage.h"

#include <algorithm>
#include <cstring>

namespace lumiro::display {

std::vector<RECT> ChangedRects(const platform::Surface& before, const platform::Surface& after, std::size_t limit) {
    std::vector<RECT> rects;
    // An empty `after` yields no rectangles.
    if (after.width <= 0 || after.height <= 0) return rects;
    if (before.width != after.width || before.height != after.height) {
        rects.push_back(RECT{0, 0, after.width, after.height});
        return rects;
    }
    const int w = after.width;
    const std::size_t row_bytes = static_cast<std::size_t>(w) * sizeof(std::uint32_t);
    bool in_band = false;
    for (int y = 0; y < after.height; ++y) {
        const std::uint32_t* old_row = before.pixels.data() + static_cast<std::size_t>(y) * w;
        const std::uint32_t* new_row = after.pixels.data() + static_cast<std::size_t>(y) * w;
        // An unchanged row ends the current band, so the next changed row starts a new rectangle.
        if (std::memcmp(old_row, new_row, row_bytes) == 0) {
            in_band = false;
            continue;
        }
        // The row is known to differ, so both scans stop inside it. left is the first differing
        // column and right is one past the last.
        int left = 0;
        while (old_row[left] == new_row[left]) ++left;
        int right = w;
        while (old_row[right - 1] == new_row[right - 1]) --right;
        // Consecutive changed rows share one rectangle, widened to cover them all. Example: row 3
        // changing in columns 2..5 and row 4 in columns 4..9 give {2, 3, 9, 5}.
        if (in_band) {
            RECT& band = rects.back();
            band.left = std::min<LONG>(band.left, left);
            band.right = std::max<LONG>(band.right, right);
            band.bottom = y + 1;
        } else {
            rects.push_back(RECT{left, y, right, y + 1});
            in_band = true;
        }
    }
    // A limit of 0 is treated as 1. Bands come in row order, so the first band's top is already
    // the smallest.
    if (rects.size() > std::max<std::size_t>(limit, 1)) {
        RECT all = rects.front();
        for (const RECT& r : rects) {
            all.left = std::min(all.left, r.left);
            all.right = std::max(all.right, r.right);
            all.bottom = std::max(all.bottom, r.bottom);
        }
        rects.assign(1, all);
    }
    return rects;
}

}  // namespace lumiro::display
