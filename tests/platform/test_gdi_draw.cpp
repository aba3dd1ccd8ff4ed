// Drawing onto tiny bitmaps, checked pixel by pixel: copies with clipping, scaling, fills,
// rectangles with pens and brushes, lines, and the lifetime of drawing objects.
#include <gtest/gtest.h>

#include "tests/platform/test_gdi_support.h"

namespace {

using gdi_test::Canvas;
using gdi_test::PictureIs;

// Each letter is one pixel's colour, rows top first, so this is a 3 x 2 picture; the destination
// pictures below use the same letters, with "." for white.
const std::vector<std::string> kSource = {
    "rgb",
    "myc",
};

struct BlitCase {
    const char* name;
    // The destination rectangle's corner and size, then the source corner it reads from; both
    // sides share width and height.
    int x, y, width, height, src_x, src_y;
    std::vector<std::string> want;  // the 5 x 4 destination, white at first
};

TEST(GdiBlitTest, BitBltCopiesAndClipsAtEveryEdge) {
    // Pixels that fall outside either bitmap are simply skipped, and the rest keep their offsets.
    // For "past the left and top edges", destination (-1, -1) maps to source (0, 0), so only
    // destination (0, 0) and (1, 0) survive, reading source (1, 1) "y" and (2, 1) "c". For "source
    // starting left of and above its bitmap", destination (1, 0) maps to source (-1, -1), so
    // source (0, 0) "r" lands at (2, 1), and destination column 1 and row 0 stay white.
    const BlitCase cases[] = {
        {"inside", 1, 1, 3, 2, 0, 0, {".....", ".rgb.", ".myc.", "....."}},
        {"past the left and top edges", -1, -1, 3, 2, 0, 0, {"yc...", ".....", ".....", "....."}},
        {"past the right and bottom edges", 3, 3, 3, 2, 0, 0, {".....", ".....", ".....", "...rg"}},
        {"source partly outside its bitmap", 0, 0, 3, 2, 1, 1, {"yc...", ".....", ".....", "....."}},
        {"source starting left of and above its bitmap", 1, 0, 3, 3, -1, -1, {".....", "..rg.", "..my.", "....."}},
        {"wholly outside the destination", 6, 0, 3, 2, 0, 0, {".....", ".....", ".....", "....."}},
        {"zero size", 0, 0, 0, 2, 0, 0, {".....", ".....", ".....", "....."}},
    };
    Canvas source(kSource);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh white destination for each case, so one case's pixels cannot leak into the next;
        // the source canvas is shared because it is only read.
        Canvas dest(5, 4);
        // BitBlt still returns true when nothing lands, as in the zero-size and wholly-outside
        // cases.
        EXPECT_TRUE(BitBlt(dest.dc(), c.x, c.y, c.width, c.height, source.dc(), c.src_x, c.src_y, SRCCOPY));
        EXPECT_TRUE(PictureIs(dest, c.want));
    }
}

TEST(GdiBlitTest, OverlappingCopyWithinOneBitmapReadsTheOriginalPixels) {
    Canvas canvas({"rgb..", "myc.."});
    // Source and destination overlap, shifted one column right. The result "rrgb." shows every
    // pixel was read before any was written; copying left to right in place would give "rrrr.".
    ASSERT_TRUE(BitBlt(canvas.dc(), 1, 0, 3, 2, canvas.dc(), 0, 0, SRCCOPY));
    EXPECT_TRUE(PictureIs(canvas, {"rrgb.", "mmyc."}));
}

TEST(GdiBlitTest, StretchBltScalesByNearestPixelAndMirrorsOnNegativeSizes) {
    Canvas source(kSource);
    {
        Canvas dest(6, 4);
        // Doubling: each source pixel becomes a 2 x 2 block.
        ASSERT_TRUE(StretchBlt(dest.dc(), 0, 0, 6, 4, source.dc(), 0, 0, 3, 2, SRCCOPY));
        EXPECT_TRUE(PictureIs(dest, {"rrggbb", "rrggbb", "mmyycc", "mmyycc"}));
    }
    {
        Canvas wide({"rrggbb", "rrggbb", "mmyycc", "mmyycc"});
        Canvas dest(3, 2);
        // Halving picks one pixel from each 2 x 2 block, so scaling up and back down returns the
        // original.
        ASSERT_TRUE(StretchBlt(dest.dc(), 0, 0, 3, 2, wide.dc(), 0, 0, 6, 4, SRCCOPY));
        EXPECT_TRUE(PictureIs(dest, kSource));
    }
    {
        Canvas dest(3, 2);
        // A width of -3 at x = 2 covers columns 2 down to 0, so source column 0 lands at column 2
        // and each row is mirrored.
        ASSERT_TRUE(StretchBlt(dest.dc(), 2, 0, -3, 2, source.dc(), 0, 0, 3, 2, SRCCOPY));
        EXPECT_TRUE(PictureIs(dest, {"bgr", "cym"}));
    }
    {
        Canvas dest(3, 2);  // clipped while scaling: the visible part keeps its place
        // The 1-row source is scaled 2x in both directions over destination columns -2 to 3.
        // Columns -2 and -1 get "r", 0 and 1 get "g", and 2 and 3 get "b", so the visible columns
        // 0 to 2 read "ggb".
        ASSERT_TRUE(StretchBlt(dest.dc(), -2, 0, 6, 2, source.dc(), 0, 0, 3, 1, SRCCOPY));
        EXPECT_TRUE(PictureIs(dest, {"ggb", "ggb"}));
    }
}

TEST(GdiBlitTest, RasterOperationsWithoutSourceAndUnsupportedOnes) {
    // A 4 x 1 red strip; each call below paints one pixel, so the final picture shows which
    // operations ran.
    Canvas dest(4, 1, RGB(255, 0, 0));
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    HGDIOBJ old = SelectObject(dest.dc(), blue);
    // PATCOPY, BLACKNESS and WHITENESS read no source, so a null source DC is accepted; PATCOPY
    // paints with the selected blue brush.
    EXPECT_TRUE(BitBlt(dest.dc(), 0, 0, 1, 1, nullptr, 0, 0, PATCOPY));
    EXPECT_TRUE(BitBlt(dest.dc(), 1, 0, 1, 1, nullptr, 0, 0, BLACKNESS));
    EXPECT_TRUE(BitBlt(dest.dc(), 2, 0, 1, 1, nullptr, 0, 0, WHITENESS));
    const DWORD srcand = 0x008800C6;
    // The operation named srcand is refused and returns false, leaving pixel 3 red.
    EXPECT_FALSE(BitBlt(dest.dc(), 3, 0, 1, 1, dest.dc(), 0, 0, srcand));
    EXPECT_TRUE(PictureIs(dest, {"b#.r"}));
    SelectObject(dest.dc(), old);
    DeleteObject(blue);
}

TEST(GdiFillTest, FillRectTakesBrushesSystemColoursAndRefusesStaleBrushes) {
    Canvas canvas(4, 2);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT left{0, 0, 2, 2};
    EXPECT_EQ(1, FillRect(canvas.dc(), &left, red));
    RECT menu{2, 0, 4, 1};
    // A brush value of a system colour index plus one paints in that system colour; "s" in the
    // picture marks the menu colour.
    EXPECT_EQ(1, FillRect(canvas.dc(), &menu, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_MENU + 1))));
    RECT hollow{2, 1, 4, 2};
    // The hollow brush paints nothing but FillRect still reports success, so the bottom-right pair
    // stays white.
    EXPECT_EQ(1, FillRect(canvas.dc(), &hollow, static_cast<HBRUSH>(GetStockObject(HOLLOW_BRUSH))));
    EXPECT_TRUE(PictureIs(canvas, {"rrss", "rr.."}));

    ASSERT_TRUE(DeleteObject(red));
    RECT all{0, 0, 4, 2};
    // Once deleted, the brush handle makes FillRect return 0 and leave every pixel unchanged.
    EXPECT_EQ(0, FillRect(canvas.dc(), &all, red));  // the handle is unknown now
    EXPECT_TRUE(PictureIs(canvas, {"rrss", "rr.."}));
    EXPECT_EQ(GetSysColor(COLOR_MENU), canvas.At(2, 0));
    EXPECT_EQ(GetSysColor(COLOR_MENU), RGB(240, 240, 240));
}

TEST(GdiFillTest, RectangleOutlinesWithThePenAndFillsWithTheBrush) {
    struct Case {
        const char* name;
        int pen_style;
        int brush;  // stock brush index
        std::vector<std::string> want;
    };
    // Rectangle(1, 1, 6, 4) excludes its right and bottom edges. With a pen, the outline covers
    // columns 1 to 5 and rows 1 to 3, and the brush fills only the single interior row. With
    // PS_NULL nothing is outlined and the fill covers columns 1 to 4 and rows 1 to 2, one pixel
    // short on both far sides.
    const Case cases[] = {
        {"solid pen, white brush", PS_SOLID, WHITE_BRUSH, {"ccccccc", "crrrrrc", "cr...rc", "crrrrrc", "ccccccc"}},
        {"solid pen, hollow brush", PS_SOLID, HOLLOW_BRUSH, {"ccccccc", "crrrrrc", "crcccrc", "crrrrrc", "ccccccc"}},
        {"null pen: fill stops one short", PS_NULL, BLACK_BRUSH, {"ccccccc", "c####cc", "c####cc", "ccccccc", "ccccccc"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(7, 5, RGB(0, 255, 255));
        HPEN pen = CreatePen(c.pen_style, 1, RGB(255, 0, 0));
        HGDIOBJ old_pen = SelectObject(canvas.dc(), pen);
        HGDIOBJ old_brush = SelectObject(canvas.dc(), GetStockObject(c.brush));
        EXPECT_TRUE(Rectangle(canvas.dc(), 1, 1, 6, 4));
        EXPECT_TRUE(PictureIs(canvas, c.want));
        SelectObject(canvas.dc(), old_brush);
        SelectObject(canvas.dc(), old_pen);
        DeleteObject(pen);
    }
}

TEST(GdiFillTest, LinesLeaveOutTheirEndPointWhichTheNextLineStartsAt) {
    Canvas canvas(5, 3);
    HGDIOBJ old = SelectObject(canvas.dc(), GetStockObject(BLACK_PEN));
    POINT previous{};
    EXPECT_TRUE(MoveToEx(canvas.dc(), 0, 0, &previous));
    // The first line paints (0, 0) to (3, 0) but not (4, 0). The second line starts there and
    // paints (4, 0) and (4, 1) but not (4, 2), which is why row 2 stays white.
    EXPECT_TRUE(LineTo(canvas.dc(), 4, 0));
    EXPECT_TRUE(LineTo(canvas.dc(), 4, 2));
    EXPECT_TRUE(PictureIs(canvas, {"#####", "....#", "....."}));
    SelectObject(canvas.dc(), old);
}

TEST(GdiObjectTest, SelectedObjectsOutliveTheirHandlesAndBitmapsSitInOneDcAtATime) {
    HDC first = CreateCompatibleDC(nullptr);
    HDC second = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(first, 2, 1);
    // Selecting returns the object it replaced: a fresh memory DC's default bitmap, which is not
    // null.
    HGDIOBJ stock = SelectObject(first, bitmap);
    ASSERT_NE(nullptr, stock);
    EXPECT_EQ(static_cast<DWORD>(OBJ_BITMAP), GetObjectType(stock));
    EXPECT_EQ(nullptr, SelectObject(second, bitmap)) << "a bitmap in one DC cannot enter another";

    HBRUSH brush = CreateSolidBrush(RGB(0, 255, 0));
    HGDIOBJ old_brush = SelectObject(first, brush);
    // A fresh DC starts with the stock white brush.
    EXPECT_EQ(GetStockObject(WHITE_BRUSH), old_brush);
    EXPECT_EQ(static_cast<HGDIOBJ>(brush), GetCurrentObject(first, OBJ_BRUSH));
    // Deleting what is selected: the handles die at once, the DC keeps drawing with the objects.
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_EQ(0u, GetObjectType(bitmap));
    EXPECT_EQ(0u, GetObjectType(brush));
    // Both handles are dead, yet PATCOPY still paints green into the deleted bitmap with the
    // deleted brush; both objects live on while selected.
    EXPECT_TRUE(PatBlt(first, 0, 0, 1, 1, PATCOPY));
    EXPECT_EQ(RGB(0, 255, 0), GetPixel(first, 0, 0));
    // The deleted bitmap still cannot be selected into the second DC.
    EXPECT_EQ(nullptr, SelectObject(second, bitmap));

    EXPECT_TRUE(DeleteDC(first));
    // A second DeleteDC on the same handle fails, and the pixel read and blit through the dead
    // handle fail too.
    EXPECT_FALSE(DeleteDC(first));
    EXPECT_EQ(CLR_INVALID, GetPixel(first, 0, 0));
    EXPECT_FALSE(BitBlt(second, 0, 0, 1, 1, first, 0, 0, SRCCOPY));
    // Deleting a stock object reports success but leaves the object usable.
    EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH))) << "stock objects ignore deletion";
    EXPECT_EQ(static_cast<DWORD>(OBJ_BRUSH), GetObjectType(GetStockObject(WHITE_BRUSH)));
    DeleteDC(second);
}

TEST(GdiObjectTest, DeviceCapsAndBitmapDescription) {
    HDC screen = GetDC(nullptr);
    // These expect 96 because the desktop DPI is at its default and no LUMIRO_DPI override is set.
    EXPECT_EQ(96, GetDeviceCaps(screen, LOGPIXELSX));
    EXPECT_EQ(96, GetDeviceCaps(screen, LOGPIXELSY));
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 527, 347);
    BITMAP bm{};
    ASSERT_EQ(static_cast<int>(sizeof bm), GetObjectW(bitmap, sizeof bm, &bm));
    EXPECT_EQ(527, bm.bmWidth);
    EXPECT_EQ(347, bm.bmHeight);
    // A zero dimension and a 100000 x 100000 request both yield no bitmap.
    EXPECT_EQ(nullptr, CreateCompatibleBitmap(screen, 0, 10));
    EXPECT_EQ(nullptr, CreateCompatibleBitmap(screen, 100000, 100000));
    DeleteObject(bitmap);
    EXPECT_EQ(1, ReleaseDC(nullptr, screen));
}

}  // namespace
