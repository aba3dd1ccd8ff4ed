// The generator's drawing surface: premultiplied RGBA pixels with anti-aliased shapes described by
// signed distance, so that every picture is the same bytes on every run.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/core/surface.h"

namespace lumiro::picgen {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
};

// Mixes two colours: t = 0 gives a, t = 1 gives b.
Rgb Mix(Rgb a, Rgb b, float t);

// A shape: the signed distance in pixels from a point to its edge (negative inside, positive
// outside) and a box that holds it. Pixel (x, y) is sampled at its centre (x + 0.5, y + 0.5).
struct Shape {
    std::function<float(float x, float y)> distance;
    float left = 0, top = 0, right = 0, bottom = 0;
};

Shape RoundRect(float left, float top, float right, float bottom, float radius);
Shape Circle(float cx, float cy, float radius);
Shape Ellipse(float cx, float cy, float rx, float ry);
// A straight stroke with round ends, `width` pixels thick.
Shape Segment(float ax, float ay, float bx, float by, float width);
// Part of a circle's outline, `width` thick, from angle `from` to `to` in degrees (0 = right,
// counting clockwise as y grows downwards); round ends.
Shape Arc(float cx, float cy, float radius, float from, float to, float width);
// A closed polygon given as x, y pairs (convex or not; even-odd rule).
Shape Polygon(std::vector<float> points);
// The area of `a` that is not in `b`, and the area of both.
Shape Minus(Shape a, Shape b);
Shape Union(Shape a, Shape b);

class Canvas {
public:
    Canvas(int width, int height);                 // fully transparent
    Canvas(int width, int height, Rgb background);  // opaque

    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }

    // Paints the shape in a colour, its edge anti-aliased over one pixel; opacity scales it.
    void Fill(const Shape& shape, Rgb color, float opacity = 1.0f);
    // As Fill, with a vertical gradient from `top_color` at y0 to `bottom_color` at y1.
    void FillVertical(const Shape& shape, Rgb top_color, Rgb bottom_color, float y0, float y1,
                      float opacity = 1.0f);
    // Exact pixel rectangles, right and bottom excluded.
    void Rect(int left, int top, int right, int bottom, Rgb color);
    void RectVertical(int left, int top, int right, int bottom, Rgb top_color, Rgb bottom_color);
    void Clear(int left, int top, int right, int bottom);  // fully transparent
    // Another canvas laid over this one with its top-left corner at (x, y).
    void Draw(const Canvas& other, int x, int y, float opacity = 1.0f);
    // Text in one of the system's faces (through the drawing layer); the area under the text must
    // be opaque. `height` is the character height in pixels. Returns the text's width.
    int Text(int x, int y, const wchar_t* text, const wchar_t* face, int height, bool bold, Rgb color);
    static int TextWidth(const wchar_t* text, const wchar_t* face, int height, bool bold);

    // Opaque 0x00RRGGBB pixels; a transparent pixel shows `under`.
    platform::Surface ToSurface(Rgb under = {255, 255, 255}) const;
    // 0xAARRGGBB pixels, not premultiplied (for icons).
    std::vector<std::uint32_t> ToArgb() const;

private:
    struct Pixel {
        float r = 0, g = 0, b = 0, a = 0;  // premultiplied, 0..1
    };
    void Blend(int x, int y, float r, float g, float b, float coverage);
    Pixel& At(int x, int y) { return m_pixels[static_cast<size_t>(y) * static_cast<size_t>(m_nWidth) + x]; }
    const Pixel& At(int x, int y) const {
        return m_pixels[static_cast<size_t>(y) * static_cast<size_t>(m_nWidth) + x];
    }

    int m_nWidth;
    int m_nHeight;
    std::vector<Pixel> m_pixels;
};

}  // namespace lumiro::picgen
