// Filled and outlined shapes, lines with styled pens, inversion, and the rectangle helpers.
#include "platform/gdi/shapes.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "platform/gdi/raster.h"

using namespace lumiro::platform::gdi;

namespace {

// Dash patterns of one-pixel pens, in pixels on, off, on, off, ...
struct Dashes {
    // Run lengths alternate ink and gap; count says how many are used, and 0 means a solid pen.
    std::array<int, 6> runs{};
    int count = 0;
};
Dashes DashesOf(int style) {
    switch (style) {
        // PS_DASH draws 18 pixels, skips 6, so its period is 24.
        case PS_DASH: return Dashes{{18, 6}, 2};
        case PS_DOT: return Dashes{{3, 3}, 2};
        case PS_DASHDOT: return Dashes{{9, 6, 3, 6}, 4};
        case PS_DASHDOTDOT: return Dashes{{9, 3, 3, 3, 3, 3}, 6};
        default: return Dashes{};
    }
}

// Strokes a line from (x0, y0) towards (x1, y1), the end point excluded, with the DC's pen. Gaps of a
// styled pen take the background colour in OPAQUE mode, as on Windows.
void StrokeLine(const Target& t, const DcState& s, int x0, int y0, int x1, int y1) {
    if (!s.pen || s.pen->style == PS_NULL) return;
    const std::uint32_t ink = lumiro::platform::ColorRefToPixel(s.pen->color);
    const std::uint32_t gap = lumiro::platform::ColorRefToPixel(s.bk_color);
    const Dashes dashes = DashesOf(s.pen->style);
    // Styled pens are always one pixel wide; solid pens use their own width.
    const int width = dashes.count > 0 ? 1 : s.pen->width;
    // Bresenham's line: err tracks dx + dy with dy negative; each step moves x when 2 * err >= dy
    // and y when 2 * err <= dx, both on a diagonal.
    int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    int step = 0;
    // The loop stops on reaching the end point, so the end is never drawn and a zero-length line
    // draws nothing.
    while (x0 != x1 || y0 != y1) {
        bool on = true;
        if (dashes.count > 0) {
            int period = 0;
            for (int i = 0; i < dashes.count; ++i) period += dashes.runs[static_cast<size_t>(i)];
            // step counts pixels from this line's start, so the pattern restarts on each call.
            // E.g. PS_DASHDOT (9, 6, 3, 6) at step 17: 17 passes 9, 8 passes 6, 2 falls in run 2,
            // which is ink.
            int at = step % period;
            for (int i = 0; i < dashes.count; ++i) {
                if (at < dashes.runs[static_cast<size_t>(i)]) {
                    // Even-index runs are ink, odd ones are gaps.
                    on = i % 2 == 0;
                    break;
                }
                at -= dashes.runs[static_cast<size_t>(i)];
            }
        }
        // Gaps are painted only in OPAQUE mode; otherwise they are left as they were.
        if (on || s.bk_mode == OPAQUE) {
            // A square of the pen's width around the point; width 3 gives half 1 and covers x0 - 1
            // to x0 + 1, width 4 also gives half 1, so the extra pixel falls to the right and
            // below.
            int half = (width - 1) / 2;
            FillArea(t, RECT{x0 - half, y0 - half, x0 - half + width, y0 - half + width}, on ? ink : gap);
        }
        ++step;
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

// Swaps corners so left <= right and top <= bottom whatever order they came in.
RECT Normalized(int left, int top, int right, int bottom) {
    return RECT{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

}  // namespace

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    if (rect == nullptr) return 0;
    BrushFill fill = ResolveBrush(brush);
    DcState s;
    Target t;
    // An unknown brush or DC gives 0; a DC with no target or a hollow brush still returns 1
    // without drawing.
    if (!fill.valid || !SnapshotDc(hdc, &s)) return 0;
    if (ResolveTarget(s, &t) && !fill.hollow) FillArea(t, *rect, fill.pixel);
    return 1;
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    if (rect == nullptr) return 0;
    BrushFill fill = ResolveBrush(brush);
    DcState s;
    Target t;
    if (!fill.valid || !SnapshotDc(hdc, &s)) return 0;
    // An empty rectangle or hollow brush succeeds without drawing.
    if (!ResolveTarget(s, &t) || fill.hollow || RectEmpty(*rect)) return 1;
    const RECT& r = *rect;
    // Four one-pixel strips along the inside edges; corners are covered twice with the same
    // colour.
    FillArea(t, RECT{r.left, r.top, r.right, r.top + 1}, fill.pixel);
    FillArea(t, RECT{r.left, r.bottom - 1, r.right, r.bottom}, fill.pixel);
    FillArea(t, RECT{r.left, r.top, r.left + 1, r.bottom}, fill.pixel);
    FillArea(t, RECT{r.right - 1, r.top, r.right, r.bottom}, fill.pixel);
    return 1;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    DcState s;
    Target t;
    if (!SnapshotDc(hdc, &s)) return FALSE;
    if (!ResolveTarget(s, &t)) return TRUE;
    const RECT r = Normalized(left, top, right, bottom);
    const BrushFill brush = BrushOf(s);
    const bool no_pen = !s.pen || s.pen->style == PS_NULL;
    if (no_pen) {
        // Without a pen the fill leaves out the last row and column; e.g. (0, 0, 10, 10) fills 0
        // to 8.
        if (brush.valid && !brush.hollow) FillArea(t, RECT{r.left, r.top, r.right - 1, r.bottom - 1}, brush.pixel);
        return TRUE;
    }
    // With a pen the fill lies inside the outline, 1 to 8 for (0, 0, 10, 10), and the pen drawn
    // afterwards covers its edges.
    if (brush.valid && !brush.hollow) FillArea(t, RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, brush.pixel);
    // A zero width or height draws no outline.
    if (r.right - r.left < 1 || r.bottom - r.top < 1) return TRUE;
    if (DashesOf(s.pen->style).count > 0) {
        // Four strokes run corner to corner; each leaves out its end point, where the next one
        // starts, so each corner is drawn once.
        StrokeLine(t, s, r.left, r.top, r.right - 1, r.top);
        StrokeLine(t, s, r.right - 1, r.top, r.right - 1, r.bottom - 1);
        StrokeLine(t, s, r.right - 1, r.bottom - 1, r.left, r.bottom - 1);
        StrokeLine(t, s, r.left, r.bottom - 1, r.left, r.top);
        // In a 1 x 1 rectangle all four strokes are zero length, so one extra stroke draws its
        // single pixel.
        if (r.right - r.left == 1 && r.bottom - r.top == 1) StrokeLine(t, s, r.left, r.top, r.left + 1, r.top);
        return TRUE;
    }
    // Solid pens: bands of the pen's width centred on the outline (inside it for PS_INSIDEFRAME).
    const int w = s.pen->width;
    // Bands start lead pixels before the outline; e.g. width 3 on (0, 0, 10, 10) gives lead 1, so
    // the top band covers x -1 to 10 and y -1 to 1.
    const int lead = s.pen->style == PS_INSIDEFRAME ? 0 : w / 2;
    const std::uint32_t ink = lumiro::platform::ColorRefToPixel(s.pen->color);
    const int l = r.left - lead, tp = r.top - lead;
    const int rr = (r.right - 1) - lead, bb = (r.bottom - 1) - lead;
    FillArea(t, RECT{l, tp, rr + w, tp + w}, ink);
    FillArea(t, RECT{l, bb, rr + w, bb + w}, ink);
    FillArea(t, RECT{l, tp, l + w, bb + w}, ink);
    FillArea(t, RECT{rr, tp, rr + w, bb + w}, ink);
    return TRUE;
}

BOOL MoveToEx(HDC hdc, int x, int y, POINT* previous) {
    // previous receives the old position before it is overwritten; FALSE when UpdateDc rejects the
    // DC.
    return UpdateDc(hdc, [&](DcState& s) {
               if (previous != nullptr) *previous = s.position;
               s.position = POINT{x, y};
           })
               ? TRUE
               : FALSE;
}

BOOL LineTo(HDC hdc, int x, int y) {
    DcState s;
    if (!SnapshotDc(hdc, &s)) return FALSE;
    Target t;
    // Strokes from the position stored in the snapshot, so the old position is used even though it
    // is replaced next.
    if (ResolveTarget(s, &t)) StrokeLine(t, s, s.position.x, s.position.y, x, y);
    // The position moves even when there is no target, so the next LineTo continues from here.
    UpdateDc(hdc, [&](DcState& state) { state.position = POINT{x, y}; });
    return TRUE;
}

BOOL InvertRect(HDC hdc, const RECT* rect) {
    DcState s;
    Target t;
    if (rect == nullptr || !SnapshotDc(hdc, &s)) return FALSE;
    if (!ResolveTarget(s, &t)) return TRUE;
    // XOR with white leaves the top byte alone and a second call restores the pixels.
    RECT r = Intersect(*rect, t.clip);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) t.surface->At(x, y) ^= 0xFFFFFF;
    return TRUE;
}

BOOL DrawFocusRect(HDC hdc, const RECT* rect) {
    DcState s;
    Target t;
    if (rect == nullptr || !SnapshotDc(hdc, &s)) return FALSE;
    if (!ResolveTarget(s, &t) || RectEmpty(*rect)) return TRUE;
    // Every other pixel along the frame, counted from the top-left corner.
    const RECT& r = *rect;
    // Each flipped pixel is clip-checked on its own because the dots are scattered along the
    // frame.
    auto flip = [&](int x, int y) {
        if (x >= t.clip.left && x < t.clip.right && y >= t.clip.top && y < t.clip.bottom)
            t.surface->At(x, y) ^= 0xFFFFFF;
    };
    for (int x = r.left; x < r.right; x += 2) {
        flip(x, r.top);
        // The bottom row is flipped only when it differs from the top row, so a one-row rectangle
        // is not flipped twice back to its old colours.
        if (r.bottom - 1 > r.top) flip(x, r.bottom - 1);
    }
    // Side columns start at top + 2 and stop before bottom - 1, keeping the parity from the
    // top-left corner and never flipping a corner already done by the rows.
    for (int y = r.top + 2; y < r.bottom - 1; y += 2) {
        flip(r.left, y);
        if (r.right - 1 > r.left) flip(r.right - 1, y);
    }
    return TRUE;
}

BOOL SetRect(RECT* rect, int left, int top, int right, int bottom) {
    if (rect == nullptr) return FALSE;
    *rect = RECT{left, top, right, bottom};
    return TRUE;
}

BOOL SetRectEmpty(RECT* rect) { return SetRect(rect, 0, 0, 0, 0); }

// A null rectangle counts as empty.
BOOL IsRectEmpty(const RECT* rect) { return rect == nullptr || RectEmpty(*rect) ? TRUE : FALSE; }

BOOL PtInRect(const RECT* rect, POINT p) {
    // Right and bottom edges are excluded.
    return rect != nullptr && p.x >= rect->left && p.x < rect->right && p.y >= rect->top && p.y < rect->bottom;
}

// Negative dx or dy shrink the rectangle.
BOOL InflateRect(RECT* rect, int dx, int dy) {
    if (rect == nullptr) return FALSE;
    rect->left -= dx;
    rect->top -= dy;
    rect->right += dx;
    rect->bottom += dy;
    return TRUE;
}

BOOL OffsetRect(RECT* rect, int dx, int dy) {
    if (rect == nullptr) return FALSE;
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
    return TRUE;
}

BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b) {
    if (out == nullptr || a == nullptr || b == nullptr) return FALSE;
    *out = Intersect(*a, *b);
    // out receives the intersection even when it is empty and FALSE is returned.
    return RectEmpty(*out) ? FALSE : TRUE;
}

BOOL UnionRect(RECT* out, const RECT* a, const RECT* b) {
    if (out == nullptr || a == nullptr || b == nullptr) return FALSE;
    // An empty rectangle contributes nothing; two empty ones give all zeros and FALSE.
    if (RectEmpty(*a)) {
        *out = RectEmpty(*b) ? RECT{0, 0, 0, 0} : *b;
    } else if (RectEmpty(*b)) {
        *out = *a;
    } else {
        *out = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                    std::max(a->bottom, b->bottom)};
    }
    return RectEmpty(*out) ? FALSE : TRUE;
}

BOOL EqualRect(const RECT* a, const RECT* b) {
    return a != nullptr && b != nullptr && a->left == b->left && a->top == b->top && a->right == b->right &&
           a->bottom == b->bottom;
}

BOOL CopyRect(RECT* out, const RECT* in) {
    if (out == nullptr || in == nullptr) return FALSE;
    *out = *in;
    return TRUE;
}
