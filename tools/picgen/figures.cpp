// The figures the pictures are made of, in a 32 x 32 design square: outline first, then the face
// inset by one design unit's fraction, so that they read at 16 pixels as well as at 120.
#include "tools/picgen/figures.h"

#include <algorithm>

#include "tools/picgen/palette.h"

namespace lumiro::picgen {
namespace {

// Design units to pixels.
struct Place {
    float x, y, s;
    float X(float u) const { return x + u * s; }
    float Y(float u) const { return y + u * s; }
    float L(float u) const { return u * s; }
};

// A rounded rectangle with a one-pixel (at least) outline and a vertical gradient face.
void Panel(Canvas& c, const Place& p, float l, float t, float r, float b, float radius, Rgb edge, Rgb top, Rgb bottom) {
    const float e = std::max(1.0f, p.L(0.9f));
    c.Fill(RoundRect(p.X(l), p.Y(t), p.X(r), p.Y(b), p.L(radius)), edge);
    c.FillVertical(RoundRect(p.X(l) + e, p.Y(t) + e, p.X(r) - e, p.Y(b) - e, std::max(0.0f, p.L(radius) - e)), top,
                   bottom, p.Y(t), p.Y(b));
}

}  // namespace

void DrawPrinter(Canvas& c, float x, float y, float s) {
    namespace pal = palette;
    const Place p{x, y, s};
    // Paper standing in the feeder at the back.
    Panel(c, p, 8, 1.5f, 24, 13, 0.8f, pal::CASE_EDGE, pal::PAPER, pal::PAPER);
    // The body.
    Panel(c, p, 2, 10, 30, 25, 3, pal::CASE_EDGE, pal::CASE_LIGHT, pal::CASE_SHADE);
    // Top face lighter than the front.
    c.Fill(RoundRect(p.X(3.2f), p.Y(11.2f), p.X(28.8f), p.Y(15.5f), p.L(2)), pal::CASE_LIGHT);
    // The output slot and the printed sheet coming out of it.
    c.Fill(RoundRect(p.X(7), p.Y(18.5f), p.X(25), p.Y(21), p.L(0.8f)), pal::SLOT);
    Panel(c, p, 9, 19.5f, 23, 30.5f, 0.6f, pal::CASE_EDGE, pal::PAPER, pal::PAPER);
    if (s >= 0.9f) {
        for (float line : {23.5f, 26.0f}) c.Fill(RoundRect(p.X(11), p.Y(line), p.X(21), p.Y(line + 0.9f), 0), pal::CASE_SHADE);
    }
    // Power lamp.
    c.Fill(Circle(p.X(26), p.Y(13.6f), std::max(0.9f, p.L(1.2f))), pal::ACCENT);
}

void DrawBox(Canvas& c, float x, float y, float s, int lit) {
    namespace pal = palette;
    const Place p{x, y, s};
    Panel(c, p, 1.5f, 10, 30.5f, 23, 3, pal::CASE_EDGE, pal::CASE_LIGHT, pal::CASE_SHADE);
    // A darker front strip that carries the lamps.
    c.FillVertical(RoundRect(p.X(3), p.Y(17.5f), p.X(29), p.Y(21.5f), p.L(1.2f)), {88, 92, 98}, {64, 67, 72},
                   p.Y(17.5f), p.Y(21.5f));
    for (int i = 0; i < 4; ++i) {
        const Rgb lamp = i < lit ? Rgb{150, 214, 70} : Rgb{110, 114, 118};
        c.Fill(Circle(p.X(6.5f + 3.2f * static_cast<float>(i)), p.Y(19.5f), std::max(0.7f, p.L(0.95f))), lamp);
    }
    // The maker's mark on the top face: a short olive bar.
    c.Fill(RoundRect(p.X(20), p.Y(12.5f), p.X(27), p.Y(14.3f), p.L(0.9f)), pal::ACCENT);
}

void DrawPC(Canvas& c, float x, float y, float s) {
    namespace pal = palette;
    const Place p{x, y, s};
    // Stand and foot first, the monitor over them.
    c.FillVertical(RoundRect(p.X(13.5f), p.Y(20), p.X(18.5f), p.Y(27), 0), pal::CASE_SHADE, pal::CASE_EDGE, p.Y(20),
                   p.Y(27));
    Panel(c, p, 8, 26, 24, 29.5f, 1.5f, pal::CASE_EDGE, pal::CASE_LIGHT, pal::CASE_SHADE);
    Panel(c, p, 1, 2, 31, 22, 2, {84, 88, 94}, {104, 108, 114}, {70, 73, 78});
    c.FillVertical(RoundRect(p.X(3), p.Y(4), p.X(29), p.Y(19.5f), p.L(0.6f)), pal::SCREEN_TOP, pal::SCREEN_BOTTOM,
                   p.Y(4), p.Y(19.5f));
    // A soft reflection across the glass.
    c.Fill(Polygon({p.X(3), p.Y(4), p.X(20), p.Y(4), p.X(9), p.Y(19.5f), p.X(3), p.Y(19.5f)}), pal::WHITE, 0.12f);
}

void DrawCable(Canvas& c, float x, float y, float s) {
    namespace pal = palette;
    const Place p{x, y, s};
    c.Fill(Segment(p.X(16), p.Y(22), p.X(16), p.Y(26), p.L(2.2f)), {90, 94, 100});
    Panel(c, p, 12.5f, 25, 19.5f, 31, 1, {60, 63, 68}, {110, 114, 120}, {80, 84, 90});
    if (s >= 0.9f) {
        for (int i = 0; i < 3; ++i) {
            const float cx = 14.3f + 1.7f * static_cast<float>(i);
            c.Fill(RoundRect(p.X(cx), p.Y(27.5f), p.X(cx + 0.9f), p.Y(30), 0), {214, 178, 84});
        }
    }
}

void DrawWaves(Canvas& c, float cx, float cy, float step, float width, Rgb color, const float* opacity, int count) {
    for (int i = 0; i < count; ++i) {
        if (opacity[i] <= 0) continue;
        c.Fill(Arc(cx, cy, step * static_cast<float>(i + 1), -135, -45, width), color, opacity[i]);
    }
}

void DrawBadge(Canvas& c, float cx, float cy, float r, Rgb color, BadgeMark mark, float ring, Rgb ring_color) {
    if (ring > 0) c.Fill(Circle(cx, cy, r + ring), ring_color);
    c.FillVertical(Circle(cx, cy, r), Mix(color, palette::WHITE, 0.18f), color, cy - r, cy + r);
    const Rgb w = palette::NEAR_WHITE;
    const float k = r / 10.0f;  // the marks are drawn for a badge of radius 10
    const float t = std::max(1.4f, 2.4f * k);
    switch (mark) {
        case BadgeMark::Check:
            c.Fill(Segment(cx - 4.5f * k, cy + 0.2f * k, cx - 1.2f * k, cy + 3.6f * k, t), w);
            c.Fill(Segment(cx - 1.2f * k, cy + 3.6f * k, cx + 5 * k, cy - 3.8f * k, t), w);
            break;
        case BadgeMark::ArrowUp:
        case BadgeMark::ArrowDown: {
            const float d = mark == BadgeMark::ArrowUp ? 1.0f : -1.0f;
            c.Fill(Segment(cx, cy + 5 * k * d, cx, cy - 4.5f * k * d, t), w);
            c.Fill(Segment(cx, cy - 5 * k * d, cx - 4.2f * k, cy - 0.8f * k * d, t), w);
            c.Fill(Segment(cx, cy - 5 * k * d, cx + 4.2f * k, cy - 0.8f * k * d, t), w);
            break;
        }
        case BadgeMark::Exclamation:
            c.Fill(Segment(cx, cy - 5.2f * k, cx, cy + 1.2f * k, t), w);
            c.Fill(Circle(cx, cy + 4.6f * k, t * 0.62f), w);
            break;
        case BadgeMark::Cross:
            c.Fill(Segment(cx - 3.8f * k, cy - 3.8f * k, cx + 3.8f * k, cy + 3.8f * k, t), w);
            c.Fill(Segment(cx + 3.8f * k, cy - 3.8f * k, cx - 3.8f * k, cy + 3.8f * k, t), w);
            break;
    }
}

void DrawShadow(Canvas& c, float cx, float cy, float rx, float ry, float opacity) {
    // Three widening ellipses give a soft edge.
    for (int i = 0; i < 3; ++i) {
        const float grow = 1.0f + 0.18f * static_cast<float>(i);
        c.Fill(Ellipse(cx, cy, rx * grow, ry * grow), {0, 0, 0}, opacity / 3.0f);
    }
}

}  // namespace lumiro::picgen
