// Image lists: images cut from bitmap strips, transparency from a mask bitmap or a mask colour.
#include "platform/gdi/image_list.h"

#include "platform/gdi/bitmaps.h"
#include "platform/gdi/raster.h"

using namespace lumiro::platform::gdi;

namespace {

// Null for an unknown handle and for a handle of another kind alike.
std::shared_ptr<ImageListObject> ListOf(HIMAGELIST list) {
    return LookupAs<ImageListObject>(list, Kind::ImageList);
}

// None leaves every pixel opaque. Bitmap makes a pixel transparent where the mask bitmap is white.
// Color makes every pixel equal to one colour transparent.
enum class MaskRule { None, Bitmap, Color };

// Cuts width / cx images out of the bitmap; a pixel is transparent where the rule says so.
int AddImages(HIMAGELIST list, HBITMAP image, MaskRule rule, HBITMAP mask, COLORREF mask_color) {
    auto il = ListOf(list);
    auto bitmap = LookupAs<BitmapObject>(image, Kind::Bitmap);
    if (!il || !bitmap) return -1;
    std::shared_ptr<BitmapObject> mask_bitmap;
    if (rule == MaskRule::Bitmap) {
        mask_bitmap = LookupAs<BitmapObject>(mask, Kind::Bitmap);
        // An unknown mask handle does not fail the add: the images go in with no transparency.
        if (!mask_bitmap) rule = MaskRule::None;
    }
    // A list created without ILC_MASK ignores any mask or mask colour it is given.
    if ((il->flags & ILC_MASK) == 0) rule = MaskRule::None;
    const lumiro::platform::Surface& src = bitmap->surface;
    // Columns beyond the last whole image are dropped. For example, a bitmap 100 wide with cx 16
    // gives 6 images, and the last 4 columns are never read. A bitmap narrower than cx adds
    // nothing and returns -1.
    const int count = src.width / il->cx;
    if (count <= 0) return -1;
    const std::uint32_t key = lumiro::platform::ColorRefToPixel(mask_color);
    std::vector<std::vector<std::uint32_t>> added;
    for (int n = 0; n < count; ++n) {
        std::vector<std::uint32_t> cell(static_cast<size_t>(il->cx) * static_cast<size_t>(il->cy), 0);
        // When the bitmap is shorter than cy, the rows below it stay 0, which is alpha 0.
        for (int y = 0; y < il->cy && y < src.height; ++y) {
            for (int x = 0; x < il->cx; ++x) {
                const int sx = n * il->cx + x;
                // Bitmap pixels carry no alpha, so the top byte is cleared. A transparent pixel
                // keeps its colour with alpha 0; an opaque pixel gets alpha 0xFF.
                std::uint32_t p = src.At(sx, y) & 0xFFFFFF;
                bool transparent = false;
                if (rule == MaskRule::Color) transparent = p == key;
                if (rule == MaskRule::Bitmap)
                    transparent = mask_bitmap->surface.Contains(sx, y) &&
                                  (mask_bitmap->surface.At(sx, y) & 0xFFFFFF) == 0xFFFFFF;
                cell[static_cast<size_t>(y) * static_cast<size_t>(il->cx) + static_cast<size_t>(x)] =
                    transparent ? p : (p | 0xFF000000u);
            }
        }
        // The cells are built without the lock and appended together under it, so a reader sees
        // either none or all of the new images.
        added.push_back(std::move(cell));
    }
    // Image lists are used from one thread at a time (the one that draws the page); the table
    // lock keeps the list itself consistent when that is not so.
    std::lock_guard lock(TableMutex());
    // The index of the first new image is the image count before this add.
    const int first = static_cast<int>(il->images.size());
    for (auto& cell : added) il->images.push_back(std::move(cell));
    return first;
}

}  // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int, int) {
    // cx and cy must pass the same size check as bitmaps. The flags are stored as given.
    if (!lumiro::platform::BitmapSizeAllowed(cx, cy)) return nullptr;
    auto il = std::make_shared<ImageListObject>();
    il->cx = cx;
    il->cy = cy;
    il->flags = flags;
    return static_cast<HIMAGELIST>(Insert(std::move(il)));
}

BOOL ImageList_Destroy(HIMAGELIST list) {
    // ListOf runs first so that a handle of another kind is never removed.
    if (!ListOf(list)) return FALSE;
    return Remove(list) ? TRUE : FALSE;
}

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) {
    return AddImages(list, image, mask != nullptr ? MaskRule::Bitmap : MaskRule::None, mask, 0);
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask_color) {
    return AddImages(list, image, MaskRule::Color, nullptr, mask_color);
}

BOOL ImageList_Draw(HIMAGELIST list, int index, HDC hdc, int x, int y, UINT style) {
    auto il = ListOf(list);
    DcState s;
    if (!il || !SnapshotDc(hdc, &s)) return FALSE;
    std::vector<std::uint32_t> cell;
    COLORREF background;
    {
        std::lock_guard lock(TableMutex());
        if (index < 0 || index >= static_cast<int>(il->images.size())) return FALSE;
        // The cell is copied under the lock, so the drawing below runs without holding the table
        // lock.
        cell = il->images[static_cast<size_t>(index)];
        background = il->background;
    }
    Target t;
    // With no drawable target the call still reports success, having drawn nothing.
    if (!ResolveTarget(s, &t)) return TRUE;
    const bool masked = (il->flags & ILC_MASK) != 0;
    for (auto& p : cell) {
        // A pixel counts as opaque when its alpha is non-zero, and every pixel counts as opaque in
        // a list without ILC_MASK.
        const bool opaque = (p >> 24) != 0 || !masked;
        // ILD_MASK is tested first and wins over the other flags. ILD_IMAGE makes every pixel
        // opaque. Otherwise a transparent pixel takes the background colour only when
        // ILD_TRANSPARENT is clear and a background is set. In every other case its alpha is left
        // at 0, so the Alpha copy leaves the destination pixel as it was.
        if ((style & ILD_MASK) != 0)
            p = opaque ? 0xFF000000u : 0xFFFFFFFFu;
        else if ((style & ILD_IMAGE) != 0 || opaque)
            p |= 0xFF000000u;
        else if ((style & ILD_TRANSPARENT) == 0 && background != CLR_NONE)
            p = lumiro::platform::ColorRefToPixel(background) | 0xFF000000u;
        else
            p &= 0xFFFFFF;
    }
    // The image is drawn at its own cx x cy size, one source pixel to one destination pixel.
    StretchCopy(t, x, y, il->cx, il->cy, PixelSource{cell.data(), il->cx, il->cy}, 0, 0, il->cx, il->cy,
                CopyMode::Alpha);
    return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST list) {
    auto il = ListOf(list);
    if (!il) return 0;
    std::lock_guard lock(TableMutex());
    return static_cast<int>(il->images.size());
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
    auto il = ListOf(list);
    if (!il || cx == nullptr || cy == nullptr) return FALSE;
    *cx = il->cx;
    *cy = il->cy;
    return TRUE;
}

COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF color) {
    auto il = ListOf(list);
    if (!il) return CLR_NONE;
    std::lock_guard lock(TableMutex());
    COLORREF previous = il->background;
    // Any colour other than CLR_NONE is stored with its top byte cleared. The old value is
    // returned.
    il->background = color == CLR_NONE ? CLR_NONE : (color & 0xFFFFFF);
    return previous;
}

COLORREF ImageList_GetBkColor(HIMAGELIST list) {
    auto il = ListOf(list);
    if (!il) return CLR_NONE;
    std::lock_guard lock(TableMutex());
    return il->background;
}
