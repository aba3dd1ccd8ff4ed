// Pixel-level drawing: brush resolution, clipped fills and nearest-pixel scaled copies.
#include "platform/gdi/raster.h"

#include <algorithm>
#include <cstdlib>

#include "platform/gdi/brushes.h"

namespace lumiro::platform::gdi {

BrushFill ResolveBrush(HBRUSH brush) {
    BrushFill fill;
    auto value = reinterpret_cast<std::uintptr_t>(brush);
    // Handle values 1 to 31 are not objects but a system colour index plus one; e.g. handle 6
    // reads GetSysColor(5).
    if (value >= 1 && value <= 31) {  // COLOR_x + 1
        fill.valid = true;
        fill.pixel = ColorRefToPixel(GetSysColor(static_cast<int>(value) - 1));
        return fill;
    }
    // Any other handle must name a brush object; otherwise valid stays false.
    auto object = LookupAs<BrushObject>(brush, Kind::Brush);
    if (!object) return fill;
    fill.valid = true;
    fill.hollow = object->hollow;
    fill.pixel = ColorRefToPixel(object->color);
    return fill;
}

// Reads the brush already copied into the DC snapshot, so no handle lookup is made; a DC without a
// brush gives an invalid fill.
BrushFill BrushOf(const DcState& state) {
    BrushFill fill;
    if (!state.brush) return fill;
    fill.valid = true;
    fill.hollow = state.brush->hollow;
    fill.pixel = ColorRefToPixel(state.brush->color);
    return fill;
}

void FillArea(const Target& target, RECT area, std::uint32_t pixel) {
    // Only the part inside the target's clip is written; an area outside it returns without
    // touching the surface.
    RECT r = Intersect(area, target.clip);
    if (RectEmpty(r)) return;
    Surface& s = *target.surface;
    for (int y = r.top; y < r.bottom; ++y) {
        std::uint32_t* row = &s.pixels[static_cast<size_t>(y) * static_cast<size_t>(s.width)];
        // The top byte is cleared because surface pixels hold colour only.
        std::fill(row + r.left, row + r.right, pixel & 0xFFFFFF);
    }
}

namespace {

// One axis of a scaled copy: destination start and length (positive) and the source start,
// length and direction, all normalised from possibly negative sizes.
struct Axis {
    int dst_start = 0;
    int dst_len = 0;
    int src_start = 0;
    int src_len = 0;
    bool flip = false;
};

// Normalises a possibly negative length to a start and positive length; e.g. d 10, dl -4 gives
// dst_start 7, dst_len 4, covering 7 to 10. flip is set only when exactly one length is negative,
// so two negatives cancel.
Axis MakeAxis(int d, int dl, int s, int sl) {
    Axis a;
    a.flip = (dl < 0) != (sl < 0);
    if (dl < 0) {
        a.dst_start = d + dl + 1;
        a.dst_len = -dl;
    } else {
        a.dst_start = d;
        a.dst_len = dl;
    }
    if (sl < 0) {
        a.src_start = s + sl + 1;
        a.src_len = -sl;
    } else {
        a.src_start = s;
        a.src_len = sl;
    }
    return a;
}

// The source index for destination offset i (0 <= i < dst_len): the pixel whose centre is nearest.
int SourceIndex(const Axis& a, int i) {
    // Destination centre (i + 0.5) / dst_len maps to source floor((2i + 1) * src_len / (2 *
    // dst_len)), in 64 bits so the product cannot overflow; e.g. src_len 3, dst_len 2 gives 0 for
    // i 0 and 2 for i 1.
    long long u = ((2LL * i + 1) * a.src_len) / (2LL * a.dst_len);
    // Mirroring counts from the far end, so u 0 becomes src_len - 1.
    if (a.flip) u = a.src_len - 1 - u;
    return a.src_start + static_cast<int>(u);
}

// A copy at its own size, the common case (pictures, icons, animation frames): destination x reads
// source x + (src_start - dst_start), with no division per pixel. The same pixels as the scaled
// path gives for equal lengths.
void CopyUnscaled(Surface& s, RECT r, const Axis& ax, const Axis& ay, const PixelSource& source, CopyMode mode) {
    const int shift_x = ax.src_start - ax.dst_start;
    const int shift_y = ay.src_start - ay.dst_start;
    // Clamps the columns to those whose source x lies in 0 to source.width; e.g. shift_x -5 and
    // source width 10 keep columns 5 to 14 of the clipped span.
    const int left = std::max<int>(r.left, -shift_x);
    const int right = std::min<int>(r.right, source.width - shift_x);
    if (left >= right) return;
    const std::size_t count = static_cast<std::size_t>(right - left);
    for (int y = r.top; y < r.bottom; ++y) {
        const int v = y + shift_y;
        // Rows whose source row lies outside the source keep their destination pixels.
        if (v < 0 || v >= source.height) continue;
        const std::uint32_t* src = source.pixels + static_cast<size_t>(v) * static_cast<size_t>(source.width) +
                                   static_cast<size_t>(left + shift_x);
        std::uint32_t* dst = &s.pixels[static_cast<size_t>(y) * static_cast<size_t>(s.width) + static_cast<size_t>(left)];
        if (mode == CopyMode::Opaque) {
            for (std::size_t i = 0; i < count; ++i) dst[i] = src[i] & 0xFFFFFF;
        } else {
            // Alpha mode blends with each source pixel's own top byte.
            for (std::size_t i = 0; i < count; ++i) dst[i] = Blend(dst[i], src[i], src[i] >> 24);
        }
    }
}

}  // namespace

void StretchCopy(const Target& target, int dx, int dy, int dw, int dh, const PixelSource& source, int sx, int sy,
                 int sw, int sh, CopyMode mode) {
    // A zero size on either axis, or no source pixels, draws nothing.
    if (dw == 0 || dh == 0 || sw == 0 || sh == 0 || source.pixels == nullptr) return;
    Axis ax = MakeAxis(dx, dw, sx, sw);
    Axis ay = MakeAxis(dy, dh, sy, sh);
    RECT dest{ax.dst_start, ay.dst_start, ax.dst_start + ax.dst_len, ay.dst_start + ay.dst_len};
    RECT r = Intersect(dest, target.clip);
    if (RectEmpty(r)) return;
    Surface& s = *target.surface;
    // Only equal lengths without mirroring take the shifted-row path; a mirrored copy at its own
    // size still goes through SourceIndex per pixel.
    if (ax.src_len == ax.dst_len && ay.src_len == ay.dst_len && !ax.flip && !ay.flip) {
        CopyUnscaled(s, r, ax, ay, source, mode);
        return;
    }
    for (int y = r.top; y < r.bottom; ++y) {
        int v = SourceIndex(ay, y - ay.dst_start);
        // Destination rows mapping outside the source are left as they were, and so are columns at
        // the check below.
        if (v < 0 || v >= source.height) continue;
        const std::uint32_t* src_row = source.pixels + static_cast<size_t>(v) * static_cast<size_t>(source.width);
        std::uint32_t* dst_row = &s.pixels[static_cast<size_t>(y) * static_cast<size_t>(s.width)];
        for (int x = r.left; x < r.right; ++x) {
            int u = SourceIndex(ax, x - ax.dst_start);
            if (u < 0 || u >= source.width) continue;
            std::uint32_t p = src_row[u];
            if (mode == CopyMode::Opaque)
                dst_row[x] = p & 0xFFFFFF;
            else
                dst_row[x] = Blend(dst_row[x], p, p >> 24);
        }
    }
}

}  // namespace lumiro::platform::gdi
