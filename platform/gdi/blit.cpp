// BitBlt and StretchBlt between DCs.
#include "platform/gdi/blit.h"

#include <utility>
#include <vector>

#include "platform/gdi/raster.h"

using namespace lumiro::platform::gdi;

namespace {

// Shared by all three public calls. If the destination resolves to no surface, the screen DC
// reports success with nothing drawn, and any other DC fails.
BOOL Blit(HDC dest, int x, int y, int width, int height, HDC source, int src_x, int src_y, int src_width,
          int src_height, DWORD rop) {
    DcState ds;
    if (!SnapshotDc(dest, &ds)) return FALSE;
    Target target;
    if (!ResolveTarget(ds, &target)) return ds.kind == DcKind::Screen ? TRUE : FALSE;
    RECT area{x, y, x + width, y + height};
    // A negative size extends leftward from x, inclusive of x. For example, x = 10 and width = -3
    // give columns 8, 9 and 10.
    if (width < 0) area = RECT{x + width + 1, area.top, x + 1, area.bottom};
    if (height < 0) area = RECT{area.left, y + height + 1, area.right, y + 1};
    // The source-free operations finish here, before the source DC is ever looked at.
    switch (rop) {
        case BLACKNESS: FillArea(target, area, 0x000000); return TRUE;
        case WHITENESS: FillArea(target, area, 0xFFFFFF); return TRUE;
        case PATCOPY: {
            BrushFill brush = BrushOf(ds);
            // An invalid or hollow brush draws nothing but still reports success.
            if (brush.valid && !brush.hollow) FillArea(target, area, brush.pixel);
            return TRUE;
        }
        case DSTINVERT: {
            RECT r = Intersect(area, target.clip);
            for (int yy = r.top; yy < r.bottom; ++yy)
                for (int xx = r.left; xx < r.right; ++xx) target.surface->At(xx, yy) ^= 0xFFFFFF;
            return TRUE;
        }
        case SRCCOPY: break;
        // Any other raster operation fails before the source is read.
        default: SetLastError(ERROR_NOT_SUPPORTED); return FALSE;
    }
    DcState ss;
    if (!SnapshotDc(source, &ss)) return FALSE;
    Target src;
    // A source that resolves to no surface copies nothing and still succeeds.
    if (!ResolveTarget(ss, &src)) return TRUE;  // the screen DC has nothing to copy
    PixelSource pixels{src.surface->pixels.data(), src.surface->width, src.surface->height};
    // Copying within one surface: read from a copy, so overlapping areas come out right.
    std::vector<std::uint32_t> copy;
    if (src.surface == target.surface) {
        copy = src.surface->pixels;
        pixels.pixels = copy.data();
    }
    // The raw signed sizes are passed on, not the normalised `area`, so StretchCopy sees the signs
    // of both rectangles.
    StretchCopy(target, x, y, width, height, pixels, src_x, src_y, src_width, src_height, CopyMode::Opaque);
    return TRUE;
}

}  // namespace

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int src_x, int src_y, DWORD rop) {
    // BitBlt is StretchBlt with the source size equal to the destination size.
    return Blit(dest, x, y, width, height, source, src_x, src_y, width, height, rop);
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int src_x, int src_y, int src_width,
                int src_height, DWORD rop) {
    return Blit(dest, x, y, width, height, source, src_x, src_y, src_width, src_height, rop);
}

BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop) {
    // SRCCOPY needs a source, so it is refused here. Every other operation returns before the null
    // source would be read.
    if (rop == SRCCOPY) return FALSE;
    return Blit(hdc, x, y, width, height, nullptr, 0, 0, width, height, rop);
}

int SetStretchBltMode(HDC hdc, int mode) {
    // Values outside 1 to 4 return 0 and change nothing. `previous` is set only inside the update,
    // so it stays 0 unless UpdateDc runs the lambda.
    if (mode < BLACKONWHITE || mode > HALFTONE) return 0;
    int previous = 0;
    UpdateDc(hdc, [&](DcState& s) { previous = std::exchange(s.stretch_mode, mode); });
    return previous;
}
