// Image lists with mask colours and mask bitmaps, icons drawn with their transparency, and bitmaps
// and icons loaded from the resource table.
#include <gtest/gtest.h>

#include "res/resource_table.h"
#include "tests/platform/test_gdi_support.h"

namespace {

using gdi_test::Canvas;
using gdi_test::PictureIs;

// Two 2 x 2 images side by side; white is the mask colour.
const std::vector<std::string> kStrip = {
    "r.gg",
    ".rg.",
};

TEST(GdiImageListTest, MaskColourPixelsAreLeftAsTheyWere) {
    Canvas strip(kStrip);
    // A 2 x 2 image size turns the 4 x 2 strip into two images.
    HIMAGELIST list = ImageList_Create(2, 2, ILC_COLOR24 | ILC_MASK, 0, 0);
    ASSERT_NE(nullptr, list);
    // AddMasked returns the index of the first image it added; the strip supplies two.
    EXPECT_EQ(0, ImageList_AddMasked(list, strip.bitmap(), RGB(255, 255, 255)));
    EXPECT_EQ(2, ImageList_GetImageCount(list));
    int cx = 0, cy = 0;
    EXPECT_TRUE(ImageList_GetIconSize(list, &cx, &cy));
    EXPECT_EQ(2, cx);

    Canvas canvas(5, 3, RGB(0, 255, 255));
    EXPECT_TRUE(ImageList_Draw(list, 1, canvas.dc(), 1, 1, ILD_NORMAL));
    EXPECT_TRUE(ImageList_Draw(list, 0, canvas.dc(), 4, 0, ILD_NORMAL));  // clipped at the right edge
    // Image 1 (columns 2 and 3 of the strip) at (1, 1) leaves its white pixel (1, 1) cyan. Image 0
    // at (4, 0) keeps only its left column: "r" at (4, 0), and the masked white at (4, 1) stays
    // cyan.
    EXPECT_TRUE(PictureIs(canvas, {"ccccr", "cggcc", "cgccc"}));

    // With a background colour, ILD_NORMAL paints the masked pixels with it; ILD_TRANSPARENT does not.
    EXPECT_EQ(CLR_NONE, ImageList_SetBkColor(list, RGB(0, 0, 0)));
    Canvas normal(2, 2, RGB(0, 255, 255)), transparent(2, 2, RGB(0, 255, 255)), mask(2, 2, RGB(0, 255, 255));
    ImageList_Draw(list, 0, normal.dc(), 0, 0, ILD_NORMAL);
    ImageList_Draw(list, 0, transparent.dc(), 0, 0, ILD_TRANSPARENT);
    ImageList_Draw(list, 0, mask.dc(), 0, 0, ILD_MASK);
    EXPECT_TRUE(PictureIs(normal, {"r#", "#r"}));
    EXPECT_TRUE(PictureIs(transparent, {"rc", "cr"}));
    // ILD_MASK draws the mask itself: black where the image shows, white where it is masked.
    EXPECT_TRUE(PictureIs(mask, {"#.", ".#"}));

    // Indices 2 and -1 are out of range for a list of two images.
    EXPECT_FALSE(ImageList_Draw(list, 2, canvas.dc(), 0, 0, ILD_NORMAL));
    EXPECT_FALSE(ImageList_Draw(list, -1, canvas.dc(), 0, 0, ILD_NORMAL));
    EXPECT_TRUE(ImageList_Destroy(list));
    // After Destroy the handle is unknown, so drawing and a second Destroy both fail.
    EXPECT_FALSE(ImageList_Draw(list, 0, canvas.dc(), 0, 0, ILD_NORMAL));
    EXPECT_FALSE(ImageList_Destroy(list));
}

TEST(GdiImageListTest, MaskBitmapsAndListsWithoutMask) {
    Canvas strip(kStrip);
    // The mask is given explicitly here, so image colours play no part in transparency. Image 0
    // hides its top row and shows its bottom row, white included; image 1 is the other way round.
    Canvas mask({"..##", "##.."});  // white: transparent
    HIMAGELIST masked = ImageList_Create(2, 2, ILC_COLOR24 | ILC_MASK, 0, 0);
    HIMAGELIST plain = ImageList_Create(2, 2, ILC_COLOR24, 0, 0);
    EXPECT_EQ(0, ImageList_Add(masked, strip.bitmap(), mask.bitmap()));
    EXPECT_EQ(0, ImageList_AddMasked(plain, strip.bitmap(), RGB(255, 255, 255)));
    Canvas a(4, 2, RGB(0, 255, 255)), b(2, 2, RGB(0, 255, 255));
    ImageList_Draw(masked, 0, a.dc(), 0, 0, ILD_NORMAL);
    ImageList_Draw(masked, 1, a.dc(), 2, 0, ILD_NORMAL);
    ImageList_Draw(plain, 0, b.dc(), 0, 0, ILD_NORMAL);
    EXPECT_TRUE(PictureIs(a, {"ccgg", ".rcc"}));
    // The plain list ignores the mask colour passed to AddMasked.
    EXPECT_TRUE(PictureIs(b, {"r.", ".r"})) << "without ILC_MASK every pixel is drawn";
    Canvas narrow(1, 2);
    // A 1-pixel-wide bitmap cannot hold even one 2 x 2 image, so nothing is added and -1 comes
    // back.
    EXPECT_EQ(-1, ImageList_AddMasked(masked, narrow.bitmap(), RGB(255, 255, 255))) << "narrower than one image";
    ImageList_Destroy(masked);
    ImageList_Destroy(plain);
}

TEST(GdiIconTest, IconsDrawWithTheirMaskScaledOrAlone) {
    Canvas color({"rg", "by"});
    // The white pixel (1, 0) of the mask makes that icon pixel transparent.
    Canvas mask({"#.", "##"});
    ICONINFO info{TRUE, 0, 0, mask.bitmap(), color.bitmap()};
    HICON icon = CreateIconIndirect(&info);
    ASSERT_NE(nullptr, icon);
    int w = 0, h = 0;
    EXPECT_TRUE(lumiro::platform::GetIconSize(icon, &w, &h));
    EXPECT_EQ(2, w);

    Canvas canvas(4, 2, RGB(0, 255, 255));
    EXPECT_TRUE(DrawIconEx(canvas.dc(), 1, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_TRUE(PictureIs(canvas, {"crcc", "cbyc"}));

    Canvas scaled(4, 4, RGB(0, 255, 255));
    EXPECT_TRUE(DrawIconEx(scaled.dc(), 0, 0, icon, 4, 4, 0, nullptr, DI_NORMAL));
    // Scaling to 4 x 4 turns each pixel, the transparent one included, into a 2 x 2 block.
    EXPECT_TRUE(PictureIs(scaled, {"rrcc", "rrcc", "bbyy", "bbyy"}));

    Canvas parts(4, 2, RGB(0, 255, 255));
    EXPECT_TRUE(DrawIconEx(parts.dc(), 0, 0, icon, 0, 0, 0, nullptr, DI_MASK));
    EXPECT_TRUE(DrawIconEx(parts.dc(), 2, 0, icon, 0, 0, 0, nullptr, DI_IMAGE));
    // DI_MASK alone leaves the destination unchanged where the mask is white, so (1, 0) stays
    // cyan. DI_IMAGE alone ignores the mask and draws all four colour pixels.
    EXPECT_TRUE(PictureIs(parts, {"#crg", "##by"}));

    Canvas flicker(3, 2, RGB(0, 255, 255));  // a flicker-free brush fills the icon's box first
    EXPECT_TRUE(DrawIconEx(flicker.dc(), 0, 0, icon, 0, 0, 0, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)),
                           DI_NORMAL));
    // The black brush first fills the icon's 2 x 2 box, so the transparent pixel shows black;
    // column 2, outside the box, stays cyan.
    EXPECT_TRUE(PictureIs(flicker, {"r#c", "byc"}));

    ICONINFO back{};
    ASSERT_TRUE(GetIconInfo(icon, &back));
    Canvas roundtrip_mask(2, 2);
    HGDIOBJ old = SelectObject(roundtrip_mask.dc(), back.hbmMask);
    EXPECT_EQ(RGB(255, 255, 255), GetPixel(roundtrip_mask.dc(), 1, 0));
    EXPECT_EQ(RGB(0, 0, 0), GetPixel(roundtrip_mask.dc(), 0, 0));
    SelectObject(roundtrip_mask.dc(), old);
    // The caller owns the bitmaps GetIconInfo hands back and deletes both.
    DeleteObject(back.hbmMask);
    DeleteObject(back.hbmColor);

    EXPECT_TRUE(DestroyIcon(icon));
    EXPECT_FALSE(DrawIconEx(canvas.dc(), 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
}

TEST(GdiIconTest, AlphaBlendsPartlyTransparentPixels) {
    HICON icon = lumiro::platform::CreateIconFromPixels(2, 1, {0x80FF0000u, 0x00FF0000u});
    Canvas canvas(2, 1, RGB(0, 0, 255));
    EXPECT_TRUE(DrawIconEx(canvas.dc(), 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
    // The first pixel carries alpha 128 over blue: red 255 x 128 / 255 gives 128, and blue 255 x
    // 127 / 255 gives 127. The second pixel has alpha 0 and leaves the blue unchanged.
    EXPECT_EQ(RGB(128, 0, 127), canvas.At(0, 0));
    EXPECT_EQ(RGB(0, 0, 255), canvas.At(1, 0));
    DestroyIcon(icon);
}

// ---- resources -----------------------------------------------------------------------------

// A 2 x 2 icon image: info header (height counts both halves), 24-bit XOR rows bottom first, then
// the AND mask rows (1 = transparent): top row red + transparent, bottom row green + blue.
const unsigned char kIconImage[] = {
    40, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                            //
    0, 255, 0, 255, 0, 0, 0, 0,                                                // bottom: green, blue
    0, 0, 255, 9, 9, 9, 0, 0,                                                  // top: red, (masked)
    0x00, 0, 0, 0,                                                             // AND bottom: opaque
    0x40, 0, 0, 0,                                                             // AND top: second pixel
};
// Icon group 128: one 2 x 2, 24-bit image, RT_ICON id 1.
const unsigned char kIconGroup[] = {0, 0, 1, 0, 1, 0, 2, 2, 0, 0, 1, 0, 24, 0, sizeof kIconImage, 0, 0, 0, 1, 0};
// Group 129 claims three images but describes one.
const unsigned char kShortGroup[] = {0, 0, 1, 0, 3, 0, 2, 2, 0, 0, 1, 0, 24, 0, sizeof kIconImage, 0, 0, 0, 1, 0};
// Bitmap 210: a packed DIB (no file header), 2 x 1, 24-bit: orange, black.
const unsigned char kBitmap[] = {40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                 0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 128, 255, 0, 0, 0, 0, 0};

// The type numbers are the standard resource types: 3 is RT_ICON, 14 is RT_GROUP_ICON and 2 is
// RT_BITMAP. The ids are 1, 128, 129 and 210, which the group data and the test refer to.
const lumiro::res::ResourceEntry kEntries[] = {
    {3, nullptr, 1, nullptr, kIconImage, sizeof kIconImage},
    {14, nullptr, 128, nullptr, kIconGroup, sizeof kIconGroup},
    {14, nullptr, 129, nullptr, kShortGroup, sizeof kShortGroup},
    {2, nullptr, 210, nullptr, kBitmap, sizeof kBitmap},
};
const lumiro::res::ResourceModule kModule = {kEntries, sizeof kEntries / sizeof kEntries[0], nullptr, 0};
// Registration runs during static initialisation, before any test; the test asserts its result
// instead of registering again.
const bool kRegistered = lumiro::res::RegisterResourceModule(&kModule);

TEST(GdiResourceTest, BitmapsAndIconsComeFromTheResourceTable) {
    ASSERT_TRUE(kRegistered);
    HBITMAP bitmap = LoadBitmapW(nullptr, MAKEINTRESOURCEW(210));
    ASSERT_NE(nullptr, bitmap);
    Canvas canvas(2, 1);
    HDC source = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(source, bitmap);
    BitBlt(canvas.dc(), 0, 0, 2, 1, source, 0, 0, SRCCOPY);
    EXPECT_TRUE(PictureIs(canvas, {"o#"}));
    SelectObject(source, old);
    DeleteDC(source);
    DeleteObject(bitmap);
    EXPECT_EQ(nullptr, LoadBitmapW(nullptr, MAKEINTRESOURCEW(211)));

    // Sizes 0, 0 keep the image's own 2 x 2, a 16 x 16 request yields 16, and LoadIconW yields 32
    // x 32.
    HICON own = static_cast<HICON>(LoadImageW(nullptr, MAKEINTRESOURCEW(128), IMAGE_ICON, 0, 0, 0));
    HICON small = static_cast<HICON>(LoadImageW(nullptr, MAKEINTRESOURCEW(128), IMAGE_ICON, 16, 16, 0));
    HICON large = LoadIconW(nullptr, MAKEINTRESOURCEW(128));
    int w = 0, h = 0;
    ASSERT_TRUE(lumiro::platform::GetIconSize(own, &w, &h));
    EXPECT_EQ(2, w);
    ASSERT_TRUE(lumiro::platform::GetIconSize(small, &w, &h));
    EXPECT_EQ(16, w);
    ASSERT_TRUE(lumiro::platform::GetIconSize(large, &w, &h));
    EXPECT_EQ(32, h);
    Canvas icon(2, 2, RGB(0, 255, 255));
    DrawIconEx(icon.dc(), 0, 0, own, 0, 0, 0, nullptr, DI_NORMAL);
    EXPECT_TRUE(PictureIs(icon, {"rc", "gb"}));
    Canvas big(32, 32, RGB(0, 255, 255));
    DrawIcon(big.dc(), 0, 0, large);
    // Stretched to 32 x 32, each source pixel covers 16 x 16. So (15, 15) is still the red pixel,
    // (16, 15) falls in the masked one and stays cyan, and (31, 31) is the blue one.
    EXPECT_EQ(RGB(255, 0, 0), big.At(15, 15));
    EXPECT_EQ(RGB(0, 255, 255), big.At(16, 15));
    EXPECT_EQ(RGB(0, 0, 255), big.At(31, 31));
    DestroyIcon(own);
    DestroyIcon(small);
    DestroyIcon(large);

    // Group 129 claims three images but its data holds only one entry, so it is refused. Id 130 is
    // not in the table at all.
    EXPECT_EQ(nullptr, LoadIconW(nullptr, MAKEINTRESOURCEW(129))) << "group shorter than its count";
    EXPECT_EQ(nullptr, LoadIconW(nullptr, MAKEINTRESOURCEW(130)));
    HICON system = LoadIconW(nullptr, IDI_APPLICATION);
    EXPECT_NE(nullptr, system);
    DestroyIcon(system);
}

}  // namespace
