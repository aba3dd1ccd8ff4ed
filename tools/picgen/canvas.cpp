// The generator's drawing surface: shapes by signed distance, gradients, text through the drawing
// layer, and the conversions to the pixel forms that the picture files need.
#include "tools/picgen/canvas.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "platform/gdi/gdi.h"

namespace lumiro::picgen {
namespace {

// Converts the degree angles that Arc takes into the radians that cos, sin and atan2 expect.
constexpr float DEGREES = std::numbers::pi_v<float> / 180.0f;

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

float Length(float x, float y) { return std::sqrt(x * x + y * y); }

float ToUnit(std::uint8_t v) { return static_cast<float>(v) / 255.0f; }

// Clamps before scaling, so any overshoot from blending or un-premultiplying lands on 0 or 255;
// lround rounds halves away from zero, so 0.5 gives 127.5 and then 128.
std::uint8_t ToByte(float v) { return static_cast<std::uint8_t>(std::lround(Clamp01(v) * 255.0f)); }

// Distance from a point to the segment a-b.
float SegmentDistance(float px, float py, float ax, float ay, float bx, float by) {
    const float dx = bx - ax, dy = by - ay;
    const float len2 = dx * dx + dy * dy;
    // The point is projected onto the line through a and b, and t is clamped to 0..1, so points
    // beyond either end measure to that endpoint; this gives Segment and Polygon edges their round
    // caps. A zero-length segment measures to a.
    const float t = len2 > 0 ? Clamp01(((px - ax) * dx + (py - ay) * dy) / len2) : 0.0f;
    return Length(px - (ax + t * dx), py - (ay + t * dy));
}

}  // namespace

Rgb Mix(Rgb a, Rgb b, float t) {
    auto one = [t](std::uint8_t x, std::uint8_t y) {
        // t is clamped, so a gradient asked for outside its own rows keeps its end colours; for
        // a.r = 0, b.r = 255 and t = 0.5 the result is 127.5, rounded to 128.
        return static_cast<std::uint8_t>(std::lround(static_cast<float>(x) + (static_cast<float>(y) - x) * Clamp01(t)));
    };
    return {one(a.r, b.r), one(a.g, b.g), one(a.b, b.b)};
}

Shape RoundRect(float left, float top, float right, float bottom, float radius) {
    const float cx = (left + right) / 2, cy = (top + bottom) / 2;
    const float hx = (right - left) / 2, hy = (bottom - top) / 2;
    // The radius is capped at half the shorter side, so a thin bar becomes a pill; the 182 by 6
    // download bar with radius 3 gets r = min(3, 91, 3) = 3.
    const float r = std::min({radius, hx, hy});
    return {[=](float x, float y) {
                const float qx = std::abs(x - cx) - hx + r, qy = std::abs(y - cy) - hy + r;
                // q is the offset from the rectangle shrunk by r. Outside a corner, the length of
                // its positive part minus r gives the rounded edge. Inside, the larger negative
                // component gives the distance to the nearest side.
                return Length(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - r;
            },
            left - 1, top - 1, right + 1, bottom + 1};
}

Shape Circle(float cx, float cy, float radius) {
    return {[=](float x, float y) { return Length(x - cx, y - cy) - radius; }, cx - radius - 1, cy - radius - 1,
            cx + radius + 1, cy + radius + 1};
}

Shape Ellipse(float cx, float cy, float rx, float ry) {
    // Scaled circle distance: exact enough for the one-pixel edge of small, round ellipses.
    const float scale = std::min(rx, ry);
    // The distance in unit-circle terms is scaled by the smaller radius. It is exact for a circle,
    // but along the longer axis of an elongated ellipse the anti-aliased edge gets softer.
    return {[=](float x, float y) { return (Length((x - cx) / rx, (y - cy) / ry) - 1.0f) * scale; }, cx - rx - 1,
            cy - ry - 1, cx + rx + 1, cy + ry + 1};
}

Shape Segment(float ax, float ay, float bx, float by, float width) {
    const float h = width / 2;
    return {[=](float x, float y) { return SegmentDistance(x, y, ax, ay, bx, by) - h; }, std::min(ax, bx) - h - 1,
            std::min(ay, by) - h - 1, std::max(ax, bx) + h + 1, std::max(ay, by) + h + 1};
}

Shape Arc(float cx, float cy, float radius, float from, float to, float width) {
    const float h = width / 2;
    const float a0 = from * DEGREES, a1 = to * DEGREES;
    const float ex0 = cx + radius * std::cos(a0), ey0 = cy + radius * std::sin(a0);
    const float ex1 = cx + radius * std::cos(a1), ey1 = cy + radius * std::sin(a1);
    return {[=](float x, float y) {
                float angle = std::atan2(y - cy, x - cx);
                while (angle < a0) angle += 2 * std::numbers::pi_v<float>;
                if (angle <= a1) return std::abs(Length(x - cx, y - cy) - radius) - h;
                // Outside the sweep the distance is to the nearer end point, which rounds the ends
                // of the stroke.
                return std::min(Length(x - ex0, y - ey0), Length(x - ex1, y - ey1)) - h;
            },
            cx - radius - h - 1, cy - radius - h - 1, cx + radius + h + 1, cy + radius + h + 1};
}

Shape Polygon(std::vector<float> points) {
    float l = 1e9f, t = 1e9f, r = -1e9f, b = -1e9f;
    // Bounds come from x, y pairs; a trailing unpaired value is ignored both here and in the
    // distance function, since n is the size halved.
    for (size_t i = 0; i + 1 < points.size(); i += 2) {
        l = std::min(l, points[i]);
        r = std::max(r, points[i]);
        t = std::min(t, points[i + 1]);
        b = std::max(b, points[i + 1]);
    }
    return {[pts = std::move(points)](float x, float y) {
                const size_t n = pts.size() / 2;
                float best = 1e9f;
                bool inside = false;
                // j trails i by one vertex and starts at the last, so the closing edge from the
                // last point back to the first is included.
                for (size_t i = 0, j = n - 1; i < n; j = i++) {
                    const float xi = pts[2 * i], yi = pts[2 * i + 1], xj = pts[2 * j], yj = pts[2 * j + 1];
                    best = std::min(best, SegmentDistance(x, y, xi, yi, xj, yj));
                    // Even-odd test with a ray to the right: an edge counts when its ends lie on
                    // opposite sides of y, which also keeps yj - yi from being zero in the
                    // division.
                    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
                }
                return inside ? -best : best;
            },
            l - 1, t - 1, r + 1, b + 1};
}

Shape Minus(Shape a, Shape b) {
    const float l = a.left, t = a.top, r = a.right, bt = a.bottom;
    return {[a = std::move(a.distance), b = std::move(b.distance)](float x, float y) {
                // max(a, -b) is negative only where the point is inside a and outside b; the
                // result lies within a, so a's box is kept.
                return std::max(a(x, y), -b(x, y));
            },
            l, t, r, bt};
}

Shape Union(Shape a, Shape b) {
    const float l = std::min(a.left, b.left), t = std::min(a.top, b.top);
    const float r = std::max(a.right, b.right), bt = std::max(a.bottom, b.bottom);
    return {[a = std::move(a.distance), b = std::move(b.distance)](float x, float y) {
                // The min of the two distances is negative inside either shape, and the box covers
                // both.
                return std::min(a(x, y), b(x, y));
            },
            l, t, r, bt};
}

Canvas::Canvas(int width, int height)
    : m_nWidth(width), m_nHeight(height), m_pixels(static_cast<size_t>(width) * static_cast<size_t>(height)) {}

Canvas::Canvas(int width, int height, Rgb background) : Canvas(width, height) {
    // Rect writes alpha 1 everywhere, which makes the whole canvas opaque.
    Rect(0, 0, width, height, background);
}

void Canvas::Blend(int x, int y, float r, float g, float b, float coverage) {
    // Pixels outside the canvas and zero coverage are dropped, so callers can draw partly off the
    // canvas.
    if (x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight || coverage <= 0) return;
    Pixel& p = At(x, y);
    const float keep = 1.0f - coverage;
    // Premultiplied "over": the new colour weighted by coverage plus the old one weighted by 1 -
    // coverage. Coverage 0.5 of red over opaque white gives r = 1, g = b = 0.5 and a = 1.
    p.r = r * coverage + p.r * keep;
    p.g = g * coverage + p.g * keep;
    p.b = b * coverage + p.b * keep;
    p.a = coverage + p.a * keep;
}

void Canvas::Fill(const Shape& shape, Rgb color, float opacity) {
    // Both ends of the gradient are the same colour, so the y0 = 0, y1 = 1 span has no effect.
    FillVertical(shape, color, color, 0, 1, opacity);
}

void Canvas::FillVertical(const Shape& shape, Rgb top_color, Rgb bottom_color, float y0, float y1, float opacity) {
    const int x0 = std::max(0, static_cast<int>(std::floor(shape.left)));
    // ceil gives the last column the shape can touch; +1 is needed because the loop excludes its
    // end.
    const int x1 = std::min(m_nWidth, static_cast<int>(std::ceil(shape.right)) + 1);
    const int ty = std::max(0, static_cast<int>(std::floor(shape.top)));
    const int by = std::min(m_nHeight, static_cast<int>(std::ceil(shape.bottom)) + 1);
    for (int y = ty; y < by; ++y) {
        const float fy = static_cast<float>(y) + 0.5f;
        // The gradient is sampled at the row centre; for the cloud's 20..58 span, row 39 (centre
        // 39.5) gets t = 0.51. If y1 is not above y0, the top colour is used.
        const Rgb c = Mix(top_color, bottom_color, y1 > y0 ? (fy - y0) / (y1 - y0) : 0.0f);
        for (int x = x0; x < x1; ++x) {
            const float d = shape.distance(static_cast<float>(x) + 0.5f, fy);
            // Full coverage for d ≤ -0.5, none for d ≥ 0.5, linear between; d = 0.2 gives 0.3,
            // before opacity scales it.
            const float coverage = Clamp01(0.5f - d) * opacity;
            Blend(x, y, ToUnit(c.r), ToUnit(c.g), ToUnit(c.b), coverage);
        }
    }
}

void Canvas::Rect(int left, int top, int right, int bottom, Rgb color) {
    RectVertical(left, top, right, bottom, color, color);
}

void Canvas::RectVertical(int left, int top, int right, int bottom, Rgb top_color, Rgb bottom_color) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, m_nWidth);
    bottom = std::min(bottom, m_nHeight);
    for (int y = top; y < bottom; ++y) {
        // t runs from the first to the last row inclusive, so the bottom row gets bottom_color
        // exactly; a one-row rectangle uses top_color. Pixels are overwritten, not blended.
        const float t = bottom - top > 1 ? static_cast<float>(y - top) / static_cast<float>(bottom - top - 1) : 0.0f;
        const Rgb c = Mix(top_color, bottom_color, t);
        for (int x = left; x < right; ++x) At(x, y) = {ToUnit(c.r), ToUnit(c.g), ToUnit(c.b), 1.0f};
    }
}

void Canvas::Clear(int left, int top, int right, int bottom) {
    for (int y = std::max(top, 0); y < std::min(bottom, m_nHeight); ++y)
        for (int x = std::max(left, 0); x < std::min(right, m_nWidth); ++x) At(x, y) = {};
}

void Canvas::Draw(const Canvas& other, int x, int y, float opacity) {
    for (int sy = 0; sy < other.m_nHeight; ++sy) {
        for (int sx = 0; sx < other.m_nWidth; ++sx) {
            const Pixel& s = other.At(sx, sy);
            if (s.a <= 0) continue;
            const int dx = x + sx, dy = y + sy;
            if (dx < 0 || dy < 0 || dx >= m_nWidth || dy >= m_nHeight) continue;
            // The source is premultiplied: un-premultiply and blend by its alpha.
            Blend(dx, dy, s.r / s.a, s.g / s.a, s.b / s.a, s.a * opacity);
        }
    }
}

namespace {

HFONT MakeFont(const wchar_t* face, int height, bool bold) {
    // The negative height asks GDI for that character height in pixels instead of cell height; the
    // remaining zeros leave width, weight details and quality to the defaults.
    return CreateFontW(-height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, face);
}

}  // namespace

int Canvas::TextWidth(const wchar_t* text, const wchar_t* face, int height, bool bold) {
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = MakeFont(face, height, bold);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text, static_cast<int>(std::wcslen(text)), &size);
    // The old font is selected back first because a GDI object cannot be deleted while selected
    // into a DC.
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    return size.cx;
}

int Canvas::Text(int x, int y, const wchar_t* text, const wchar_t* face, int height, bool bold, Rgb color) {
    // The text is drawn into a bitmap of the area it covers, taken from the canvas and put back.
    const int count = static_cast<int>(std::wcslen(text));
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = MakeFont(face, height, bold);
    HGDIOBJ old_font = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text, count, &size);
    const int margin = height;  // room for glyphs that reach beyond their advance
    // The area is clipped to the canvas, so text near an edge only copies what exists.
    const int left = std::max(0, x - margin), top = std::max(0, y - margin);
    const int right = std::min(m_nWidth, x + size.cx + margin), bottom = std::min(m_nHeight, y + size.cy + margin);
    // Text entirely off the canvas draws nothing, but its measured width is still returned.
    if (right > left && bottom > top) {
        const int w = right - left, h = bottom - top;
        std::vector<std::uint32_t> area(static_cast<size_t>(w) * static_cast<size_t>(h));
        for (int yy = 0; yy < h; ++yy) {
            for (int xx = 0; xx < w; ++xx) {
                const Pixel& p = At(left + xx, top + yy);
                // Alpha is dropped when packing to 0x00RRGGBB, which is why the area must already
                // be opaque.
                area[static_cast<size_t>(yy) * w + xx] =
                    (static_cast<std::uint32_t>(ToByte(p.r)) << 16) | (static_cast<std::uint32_t>(ToByte(p.g)) << 8) |
                    ToByte(p.b);
            }
        }
        HBITMAP bitmap = platform::CreateBitmapFromPixels(w, h, area);
        HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
        // The background is left as the copied canvas pixels, so the glyph edges are blended
        // against the real colours underneath.
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(color.r, color.g, color.b));
        // Coordinates are relative to the copied area, whose origin is (left, top).
        TextOutW(dc, x - left, y - top, text, count);
        // The bitmap is deselected before its pixels are read back.
        SelectObject(dc, old_bitmap);
        int bw = 0, bh = 0;
        // Pixels are written back only when the read succeeds with the same size; otherwise the
        // canvas keeps its pixels.
        if (platform::GetBitmapPixels(bitmap, &bw, &bh, &area) && bw == w && bh == h) {
            for (int yy = 0; yy < h; ++yy) {
                for (int xx = 0; xx < w; ++xx) {
                    const std::uint32_t v = area[static_cast<size_t>(yy) * w + xx];
                    At(left + xx, top + yy) = {ToUnit(static_cast<std::uint8_t>(v >> 16)),
                                               ToUnit(static_cast<std::uint8_t>(v >> 8)),
                                               ToUnit(static_cast<std::uint8_t>(v)), 1.0f};
                }
            }
        }
        DeleteObject(bitmap);
    }
    SelectObject(dc, old_font);
    DeleteObject(font);
    DeleteDC(dc);
    return size.cx;
}

// Composites the premultiplied pixel over `under`: colour plus under × (1 - a), so a pixel with a
// = 0 shows `under` exactly.
platform::Surface Canvas::ToSurface(Rgb under) const {
    platform::Surface out(m_nWidth, m_nHeight);
    for (int y = 0; y < m_nHeight; ++y) {
        for (int x = 0; x < m_nWidth; ++x) {
            const Pixel& p = At(x, y);
            const float keep = 1.0f - p.a;
            const std::uint32_t r = ToByte(p.r + ToUnit(under.r) * keep);
            const std::uint32_t g = ToByte(p.g + ToUnit(under.g) * keep);
            const std::uint32_t b = ToByte(p.b + ToUnit(under.b) * keep);
            out.At(x, y) = (r << 16) | (g << 8) | b;
        }
    }
    return out;
}

std::vector<std::uint32_t> Canvas::ToArgb() const {
    std::vector<std::uint32_t> out(m_pixels.size());
    for (size_t i = 0; i < m_pixels.size(); ++i) {
        const Pixel& p = m_pixels[i];
        const std::uint32_t a = ToByte(p.a);
        // Pixels whose alpha rounds to 0 (below about 0.002) stay 0, so the division by a tiny
        // alpha is skipped.
        if (a == 0) continue;
        const float inv = 1.0f / p.a;
        out[i] = (a << 24) | (static_cast<std::uint32_t>(ToByte(p.r * inv)) << 16) |
                 (static_cast<std::uint32_t>(ToByte(p.g * inv)) << 8) | ToByte(p.b * inv);
    }
    return out;
}

}  // namespace lumiro::picgen
