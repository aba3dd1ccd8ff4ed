// The rectangles a backend sends the display server: every changed pixel covered, unchanged rows left out.
#include <gtest/gtest.h>

#include <vector>

#include "platform/display/damage.h"

namespace {

using lumiro::display::ChangedRects;
using lumiro::platform::Surface;

// One pixel to change, in surface coordinates.
struct Change {
    int x, y;
};

// Rectangles are end-exclusive on the right and at the bottom, as the expected rectangles below
// also are.
bool Covered(const std::vector<RECT>& rects, int x, int y) {
    for (const RECT& r : rects) {
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
    }
    return false;
}

// The surfaces are 20 by 10. Rows 2 and 3 touch, so they form one band, and its rectangle spans
// columns 0 through 19 as {0,2,20,4}. Rows 1 and 8 have unchanged rows between them, so they stay
// two rectangles, each as narrow as its own changes.
TEST(DamageTest, RectanglesCoverEveryChangeAndOnlyTheChangedBands) {
    struct Case {
        const char* what;
        std::vector<Change> changes;
        std::vector<RECT> expected;
    } cases[] = {
        {"nothing changed", {}, {}},
        {"one pixel", {{5, 3}}, {{5, 3, 6, 4}}},
        {"corners of one band", {{0, 2}, {19, 3}}, {{0, 2, 20, 4}}},
        {"two bands apart", {{1, 1}, {2, 1}, {7, 8}}, {{1, 1, 3, 2}, {7, 8, 8, 9}}},
        {"last row, last column", {{19, 9}}, {{19, 9, 20, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every change writes white over a different base colour, so each listed pixel really
        // differs.
        Surface before(20, 10, 0x123456);
        Surface after = before;
        for (const Change& ch : c.changes) after.At(ch.x, ch.y) = 0xFFFFFF;
        const std::vector<RECT> rects = ChangedRects(before, after);
        ASSERT_EQ(rects.size(), c.expected.size());
        for (std::size_t i = 0; i < rects.size(); ++i) {
            EXPECT_EQ(rects[i].left, c.expected[i].left) << i;
            EXPECT_EQ(rects[i].top, c.expected[i].top) << i;
            EXPECT_EQ(rects[i].right, c.expected[i].right) << i;
            EXPECT_EQ(rects[i].bottom, c.expected[i].bottom) << i;
        }
    }
}

// Every odd row changes and every even row does not, so no two changes share a band and there are
// 20 bands.
TEST(DamageTest, ManyBandsBecomeTheirBoundingBoxAndANewSizeIsWhole) {
    Surface before(30, 40, 0);
    Surface after = before;
    for (int y = 1; y < 40; y += 2) after.At(3 + y % 7, y) = 1;  // 20 bands, one row each
    // With a limit of 4, the 20 bands collapse into one bounding rectangle that still covers each
    // changed pixel.
    const std::vector<RECT> limited = ChangedRects(before, after, 4);
    ASSERT_EQ(limited.size(), 1u);
    for (int y = 1; y < 40; y += 2) EXPECT_TRUE(Covered(limited, 3 + y % 7, y)) << y;
    EXPECT_EQ(ChangedRects(before, after).size(), 1u) << "more than DAMAGE_RECT_LIMIT bands";

    // A surface one column wider is reported as a single rectangle covering the whole new size
    // rather than as compared bands.
    const Surface bigger(31, 40, 0);
    const std::vector<RECT> whole = ChangedRects(before, bigger);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].right, 31);
    EXPECT_EQ(whole[0].bottom, 40);
    EXPECT_TRUE(ChangedRects(before, Surface()).empty()) << "nothing to show";
}

}  // namespace
