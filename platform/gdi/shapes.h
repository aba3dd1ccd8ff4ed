// Filled and outlined shapes: rectangles with the selected pen and brush, lines, frames.
#pragma once

#include "platform/gdi/gdi_types.h"

// Fills [left, right) x [top, bottom) with the brush (or COLOR_x + 1 as a brush); no pen.
int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
// A one-pixel frame along the inside of the rectangle with the brush.
int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush);
// Outline with the selected pen along the rectangle's inside edge (right and bottom excluded),
// inside filled with the selected brush (not with a hollow brush). With a null pen the fill
// covers [left, right - 1) x [top, bottom - 1), as on Windows.
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
// Lines with the selected pen; the end point is not drawn.
BOOL MoveToEx(HDC hdc, int x, int y, POINT* previous);
BOOL LineTo(HDC hdc, int x, int y);
// Inverts every pixel of the rectangle (colour XOR white).
BOOL InvertRect(HDC hdc, const RECT* rect);
// A dotted one-pixel frame drawn by inversion; a second call removes it.
BOOL DrawFocusRect(HDC hdc, const RECT* rect);

// Rectangle helpers.
BOOL SetRect(RECT* rect, int left, int top, int right, int bottom);
BOOL SetRectEmpty(RECT* rect);
BOOL IsRectEmpty(const RECT* rect);
BOOL PtInRect(const RECT* rect, POINT point);
BOOL InflateRect(RECT* rect, int dx, int dy);
BOOL OffsetRect(RECT* rect, int dx, int dy);
BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b);
BOOL UnionRect(RECT* out, const RECT* a, const RECT* b);
BOOL EqualRect(const RECT* a, const RECT* b);
BOOL CopyRect(RECT* out, const RECT* in);
