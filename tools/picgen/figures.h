// The figures the pictures are made of: the printer, the Lumiro box, the PC, radio waves, round
// badges. Each is drawn in a 32 x 32 design square placed at (x, y) and scaled by s (s = 1 draws
// it 32 pixels wide).
#pragma once

#include "tools/picgen/canvas.h"

namespace lumiro::picgen {

void DrawPrinter(Canvas& c, float x, float y, float s);
// The box (router or NAS): a flat case with a row of lamps; `lit` of its four lamps glow green.
void DrawBox(Canvas& c, float x, float y, float s, int lit = 4);
void DrawPC(Canvas& c, float x, float y, float s);
// An Ethernet cable leaving the box's bottom edge and ending in a plug.
void DrawCable(Canvas& c, float x, float y, float s);

// Radio waves: `count` arcs opening upwards around (cx, cy), the first at radius `step`, each
// with its own opacity (waves[i]) so that animations can light them one after another.
void DrawWaves(Canvas& c, float cx, float cy, float step, float width, Rgb color, const float* opacity, int count);

enum class BadgeMark { Check, ArrowUp, ArrowDown, Exclamation, Cross };
// A round badge of radius r in a colour with a white mark, ringed by `ring` pixels of `ring_color`.
void DrawBadge(Canvas& c, float cx, float cy, float r, Rgb color, BadgeMark mark, float ring = 0,
               Rgb ring_color = {255, 255, 255});

// A soft shadow ellipse under a figure.
void DrawShadow(Canvas& c, float cx, float cy, float rx, float ry, float opacity = 0.18f);

}  // namespace lumiro::picgen
